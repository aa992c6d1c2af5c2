// The recursion depth of the signature grammar, per thread.
#include "syntax/nesting_limit.h"

namespace tavrin::syntax {
namespace {

constinit thread_local int t_depth = 0;

}  // namespace

NestingGuard::NestingGuard() { ++t_depth; }
NestingGuard::~NestingGuard() { --t_depth; }
bool NestingGuard::too_deep() const { return t_depth > kMaxNesting; }

ParseFailure too_deeply_nested(const Cursor& c) {
  const Span at = c.at_end() ? c.end_span() : leading_span(*c.peek());
  return ParseFailure{std::string(message_text(Message::nested_too_deeply)), at};
}

}  // namespace tavrin::syntax
