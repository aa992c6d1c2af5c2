// A limit on how deep the signature grammar recurses: a type or pattern
// nested without end must get a message, not exhaust the compiler's stack
// (an invocation may run on a thread with a small stack).
#pragma once

#include "syntax/cursor.h"

namespace tavrin::syntax {

// Far beyond any real signature, and far within a small thread stack.
inline constexpr int kMaxNesting = 256;

class NestingGuard {
 public:
  NestingGuard();
  ~NestingGuard();
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;

  bool too_deep() const;
};

// The failure for a production entered past the limit, at where `c` stands.
ParseFailure too_deeply_nested(const Cursor& c);

}  // namespace tavrin::syntax
