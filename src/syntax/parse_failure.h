// A failed parse step: which message, where, and on which thread. Steps
// return std::optional<ParseFailure>, empty on success; TAVRIN_TRY passes a
// failure up, since the first failure decides.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "model/token_model.h"

namespace tavrin::syntax {

enum class Message {
#define MESSAGE(kind, text) kind,
#include "syntax/messages.def"
#undef MESSAGE
};

struct ParseFailure {
  Message message = Message::unexpected_token;
  // What a message with `{}` names there: a word of the library's own
  // tables (a keyword), so the view is of static text.
  std::string_view argument;
  // Where the message points; a start and an end, which are always the
  // same span.
  Span span;
  // Placed at the end of a level by the position rule: the text gets the
  // "unexpected end of input, " form.
  bool at_end = false;
  // A span handle is only good on the thread of its invocation.
  std::thread::id thread = std::this_thread::get_id();
};

// The message as the user reads it.
std::string message_text(const ParseFailure& failure);

}  // namespace tavrin::syntax

#define TAVRIN_TRY(expr)                                      \
  do {                                                        \
    if (auto tavrin_failure_ = (expr)) return tavrin_failure_; \
  } while (0)
