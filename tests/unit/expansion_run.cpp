// The expansion harness: one invocation of `corresponds` through a fake host.
#include "expansion_run.h"

#include "bridge/run_entry.h"
#include "lib/corresponds.h"

namespace tavrin::testing {
namespace {

// What the expansion run inside the invocation needs, which a plain
// function reaches only through the thread's globals.
thread_local FakeHost* t_host = nullptr;
thread_local InputStep t_before = nullptr;
thread_local size_t t_requests_before = 0;

std::optional<StreamHandle> after_input_step(StreamHandle args, StreamHandle item) {
  const auto [expansion_args, expansion_item] = t_before(args, item);
  t_requests_before = t_host->requests().size();
  return corresponds(expansion_args, expansion_item);
}

Expansion run(FakeHost& host, StreamHandle a, StreamHandle item, InputStep before) {
  host.clear_requests();
  t_host = &host;
  t_before = before;
  t_requests_before = 0;
  Expansion e;
  e.result = take_result(run_attr_invocation(host.config(a, item), before ? &after_input_step : &corresponds));
  const auto& all = host.requests();
  e.requests.assign(all.begin() + static_cast<std::ptrdiff_t>(t_requests_before), all.end());
  e.live_streams = host.live_streams();
  if (e.result.stream) e.trees = host.trees(*e.result.stream);
  t_host = nullptr;
  t_before = nullptr;
  return e;
}

}  // namespace

Expansion expand(FakeHost& host, std::string_view args, std::string_view item, InputStep before) {
  const StreamHandle a = host.add_stream(args);
  return run(host, a, host.add_stream(item), before);
}

Expansion expand(FakeHost& host, std::string_view args, StreamHandle item, InputStep before) {
  return run(host, host.add_stream(args), item, before);
}

}  // namespace tavrin::testing
