// Making a parse error from a failed step.
#include "diagnostics/parse_error.h"

namespace tavrin::diagnostics {

ParseError ParseError::from(syntax::ParseFailure failure) {
  ParseError e;
  e.messages.push_back(
      ParseMessage{std::move(failure.text), failure.span, failure.span, std::this_thread::get_id()});
  return e;
}

}  // namespace tavrin::diagnostics
