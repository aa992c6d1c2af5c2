// libFuzzer target: the codec and the bridge against a hostile host.
#include "wire_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tavrin::fuzz::stop_on(tavrin::fuzz::check_wire(data, size));
  return 0;
}
