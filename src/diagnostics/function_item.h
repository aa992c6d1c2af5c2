// The top of the function-item parse: the item's top-level trees read in
// order (attributes, visibility, qualifiers, `fn`, the name, the signature's
// runs and groups, the body), no visible group entered.
//
// The recognizers (this item parse, the identifier parse, the signature
// runs) live here in diagnostics/, beside the compile-error conversion; the
// cursor they walk with and the messages they name live in syntax/.
#pragma once

#include <optional>
#include <vector>

#include "model/views.h"
#include "syntax/cursor.h"

namespace tavrin::diagnostics {

// The function's parts, as views of the trees it was read from: the reprint
// gives back those very trees.
struct FunctionItem {
  // The outer attributes, one run per level: those of the top level, then
  // those inside each invisible group of an `$i:item` fragment that held
  // the rest of the item.
  std::vector<ArrayRef<const TokenTree>> attributes;
  // From the visibility to the body, at the innermost of those levels.
  ArrayRef<const TokenTree> rest;
  Ident name;
};

std::optional<syntax::ParseFailure> parse_function_item(syntax::Cursor& c, FunctionItem& out);

}  // namespace tavrin::diagnostics
