// A parse message's pieces put together.
#include "host/message_text.h"

namespace tavrin::syntax {

std::string message_text(const ParseFailure& failure) {
  std::string text;
  for (const std::string_view part : MessageParts(failure).parts()) text.append(part);
  return text;
}

}  // namespace tavrin::syntax
