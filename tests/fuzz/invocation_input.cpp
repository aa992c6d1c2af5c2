// Splitting a fuzz input into the argument text and the item text.
#include "invocation_input.h"

namespace tavrin::fuzz {

InvocationText split_invocation(const uint8_t* data, size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const size_t nul = all.find('\0');
  if (nul == std::string_view::npos) return {kDefaultArgument, all};
  return {all.substr(0, nul), all.substr(nul + 1)};
}

}  // namespace tavrin::fuzz
