// A failed parse step: which message and where. Steps
// return std::optional<ParseFailure>, empty on success; TAVRIN_TRY passes a
// failure up, since the first failure decides.
#pragma once

#include <cstddef>
#include <optional>

#include "model/token_model.h"
#include "model/views.h"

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
  StringRef argument;
  // Where the message points: the span of the offending token.
  Span span;
  // Placed at the end of a level by the position rule: the text gets the
  // "unexpected end of input, " form.
  bool at_end = false;
};

// The message as the user reads it, as the pieces of static text that make
// it one after the other: the parse only hands it on to be interned, so it
// is never put together here (the tests put it together to read it).
class MessageParts {
 public:
  explicit MessageParts(const ParseFailure& failure);
  ArrayRef<const StringRef> parts() const { return {parts_, count_}; }

 private:
  void add(StringRef part);
  // A format's two sides around its argument, the at-end form's two around
  // the step's own text: five at most.
  StringRef parts_[5];
  size_t count_ = 0;
};

}  // namespace tavrin::syntax

#define TAVRIN_TRY(expr)                                      \
  do {                                                        \
    if (auto tavrin_failure_ = (expr)) return tavrin_failure_; \
  } while (0)
