// The message texts, from the one list.
#include "syntax/parse_failure.h"

namespace tavrin::syntax {

std::string_view message_text(Message m) {
  static constexpr std::string_view kTexts[] = {
#define MESSAGE(kind, text) text,
#include "syntax/messages.def"
#undef MESSAGE
  };
  return kTexts[static_cast<size_t>(m)];
}

std::string expected_word(std::string_view word) {
  std::string out(message_text(Message::expected_word_prefix));
  out += word;
  out += message_text(Message::expected_word_suffix);
  return out;
}

}  // namespace tavrin::syntax
