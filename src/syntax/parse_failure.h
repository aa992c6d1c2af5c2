// A failed parse step: one message and the span it points at. Steps return
// a Status; TAVRIN_TRY passes a failure up, as the first failure decides.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "model/token_model.h"

namespace tavrin::syntax {

enum class Message {
#define MESSAGE(kind, text) kind,
#include "syntax/messages.def"
#undef MESSAGE
};

std::string_view message_text(Message m);

// "expected `WORD`", for a missing keyword or punctuation.
std::string expected_word(std::string_view word);

struct ParseFailure {
  std::string text;
  Span span;
};

class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(ParseFailure f) : failure_(std::move(f)) {}
  static Status ok() { return {}; }

  bool failed() const { return failure_.has_value(); }
  explicit operator bool() const { return !failed(); }
  const ParseFailure& failure() const { return *failure_; }
  ParseFailure take_failure() { return std::move(*failure_); }

 private:
  std::optional<ParseFailure> failure_;
};

}  // namespace tavrin::syntax

#define TAVRIN_TRY(expr)                              \
  do {                                                \
    if (::tavrin::syntax::Status tavrin_status_ = (expr); \
        tavrin_status_.failed())                      \
      return tavrin_status_;                          \
  } while (0)
