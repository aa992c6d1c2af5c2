// libFuzzer target: whole invocations from bytes, through the run entry.
#include "invocation_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tavrin::fuzz::stop_on(tavrin::fuzz::check_invocation(data, size).finding);
  return 0;
}
