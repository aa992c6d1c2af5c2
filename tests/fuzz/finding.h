// What a fuzz check reports: nothing for a sound run, or the fault it saw.
#pragma once

#include <optional>
#include <string>

namespace tavrin::fuzz {

// A fault of the library that one input showed, in words; empty when the
// run was sound or the input was no invocation that rustc could make.
using Finding = std::optional<std::string>;

}  // namespace tavrin::fuzz

namespace tavrin::fuzz {

// Prints the finding and aborts, for a fuzz target; does nothing for none.
void stop_on(const Finding& finding);

}  // namespace tavrin::fuzz
