// The whole-stream frame around a parse step: the value, then the leftover
// check, then the trailing-token check.
#pragma once

#include <optional>

#include "syntax/cursor.h"

namespace tavrin::diagnostics {

// Runs `parse_value` from the first token of the input's top level.
//
// Leftover check: the first token that a successful part of the parse left
// unparsed inside a group it entered (kept in the cursor, so an abandoned
// look-ahead's groups do not count). Trailing-token check: the first token
// after the value, looking into invisible groups depth first; a visible
// group is reported by its whole span. Both say "unexpected token".
template <class ParseValue>
std::optional<syntax::ParseFailure> parse_whole_stream(syntax::ParseInput& input, ParseValue&& parse_value) {
  syntax::Cursor c(input, syntax::ParseInput::kTop);
  TAVRIN_TRY(parse_value(c));
  std::optional<Span> unexpected = c.leftover();
  if (!unexpected) unexpected = c.first_remaining_token();
  if (!unexpected) return std::nullopt;
  // case: tests/rustc/fail/arguments.rs "unexpected token"
  return syntax::ParseFailure{syntax::Message::unexpected_token, {}, *unexpected};
}

}  // namespace tavrin::diagnostics
