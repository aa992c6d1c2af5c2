// Message texts from the one table, with their arguments put in.
#include "syntax/parse_failure.h"

#include <array>

namespace tavrin::syntax {
namespace {

constexpr std::array kFormats = {
#define MESSAGE(kind, text) std::string_view(text),
#include "syntax/messages.def"
#undef MESSAGE
};

std::string format(Message m, std::string_view argument) {
  const std::string_view text = kFormats[static_cast<size_t>(m)];
  std::string out(text);
  if (const size_t slot = text.find("{}"); slot != std::string_view::npos) out.replace(slot, 2, argument);
  return out;
}

}  // namespace

std::string message_text(const ParseFailure& failure) {
  std::string text = format(failure.message, failure.argument);
  // case: tests/rustc/fail/arguments.rs "unexpected end of input, expected identifier"
  if (failure.at_end) text = format(Message::at_end_of_input, text);
  return text;
}

}  // namespace tavrin::syntax
