// The whole-stream frame around a parse step: the value, then the leftover
// check, then the trailing-token check.
#pragma once

#include "syntax/cursor.h"

namespace tavrin::diagnostics {

// Runs `parse_value` from the first token of the buffer's top level.
//
// Leftover check: the first token that a successful part of the parse left
// unparsed inside a group it entered (kept in the cursor, so an abandoned
// look-ahead's groups do not count). Trailing-token check: the first token
// after the value, looking into invisible groups depth first; a visible
// group is reported by its whole span. Both say "unexpected token".
template <class ParseValue>
syntax::Status parse_whole_stream(syntax::TokenBuffer& buffer, ParseValue&& parse_value) {
  syntax::Cursor c(buffer, syntax::TokenBuffer::kTop);
  TAVRIN_TRY(parse_value(c));
  const auto unexpected = [](Span at) {
    return syntax::ParseFailure{std::string(syntax::message_text(syntax::Message::unexpected_token)), at};
  };
  if (c.leftover()) return unexpected(*c.leftover());
  if (auto trailing = c.first_remaining_token()) return unexpected(*trailing);
  return syntax::Status::ok();
}

}  // namespace tavrin::diagnostics
