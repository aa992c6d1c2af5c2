// libFuzzer target: whole invocations judged by their step count, so that
// work beyond linear in the input is a finding long before any timeout.
#include "invocation_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tavrin::fuzz::stop_on(tavrin::fuzz::check_invocation_steps(data, size).finding);
  return 0;
}
