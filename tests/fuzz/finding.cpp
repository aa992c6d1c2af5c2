// The fuzz targets' end for a finding: the fault printed, then a crash that
// libFuzzer keeps as an artifact.
#include "finding.h"

#include <cstdio>
#include <cstdlib>

namespace tavrin::fuzz {

void stop_on(const Finding& finding) {
  if (!finding) return;
  std::fprintf(stderr, "\n==== finding: %s\n", finding->c_str());
  std::abort();
}

}  // namespace tavrin::fuzz
