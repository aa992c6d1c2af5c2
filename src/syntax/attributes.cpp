// Outer attributes: `#` and a bracket group, left unentered.
#include "syntax/grammar.h"

namespace tavrin::syntax {

//   #[inline] #[doc = "..."] pub fn f() {}
//   ^
Status parse_outer_attributes(Cursor& c) {
  while (c.eat_punct('#')) {
    // An attribute's contents are never looked at: the reprint gives the
    // bracket group back as it came.
    TAVRIN_TRY(skip_group(c, Delimiter::Bracket));
  }
  return Status::ok();
}

}  // namespace tavrin::syntax
