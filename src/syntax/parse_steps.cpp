// The per-thread step count of the parse.
#include "syntax/parse_steps.h"

namespace tavrin::syntax::detail {

constinit thread_local uint64_t parse_step_count = 0;

}  // namespace tavrin::syntax::detail
