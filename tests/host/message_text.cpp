// A parse message's pieces put together.
#include "host/message_text.h"

namespace tavrin::syntax {

std::string message_text(const ParseFailure& failure) {
  std::string text;
  // Named, not a temporary in the loop's range: the parts point into it, and a temporary would end
  // before the loop reads them.
  const MessageParts pieces(failure);
  for (const std::string_view part : pieces.parts()) text.append(part);
  return text;
}

}  // namespace tavrin::syntax
