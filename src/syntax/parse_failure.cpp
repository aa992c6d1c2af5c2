// Message texts from the one table, with their arguments put in.
#include "syntax/parse_failure.h"

namespace tavrin::syntax {
namespace {

constexpr StringRef kFormats[] = {
#define MESSAGE(kind, text) StringRef(text),
#include "syntax/messages.def"
#undef MESSAGE
};

constexpr StringRef kSlot = "{}";

}  // namespace

void MessageParts::add(StringRef part) {
  if (!part.empty()) parts_[count_++] = part;
}

MessageParts::MessageParts(const ParseFailure& failure) {
  const StringRef text = kFormats[static_cast<size_t>(failure.message)];
  const size_t slot = text.find(kSlot);
  // case: tests/rustc/fail/arguments.rs "unexpected end of input, expected identifier"
  const StringRef at_end = kFormats[static_cast<size_t>(Message::at_end_of_input)];
  const size_t outer_slot = at_end.find(kSlot);
  if (failure.at_end) add(at_end.substr(0, outer_slot));
  if (slot == StringRef::npos) {
    add(text);
  } else {
    add(text.substr(0, slot));
    add(failure.argument);
    add(text.substr(slot + kSlot.size()));
  }
  if (failure.at_end) add(at_end.substr(outer_slot + kSlot.size()));
}

}  // namespace tavrin::syntax
