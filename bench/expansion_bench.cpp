// The cost of one expansion through the fake host: the library's own work
// plus the wire round trips, for a small function, a function with a large
// signature, one with a large body (which must cost no more requests), and
// a malformed item.
#include <benchmark/benchmark.h>

#include <string>

#include "fake_host.h"
#include "lib/corresponds.h"

namespace {

using tavrin::testing::FakeHost;

std::string large_body() {
  std::string body = "{";
  for (int i = 0; i < 2000; ++i) body += " let v" + std::to_string(i) + " = [(1, 2), (3, 4)];";
  return body + " }";
}

std::string large_signature() {
  std::string params;
  for (int i = 0; i < 40; ++i) params += "p" + std::to_string(i) + ": &mut [(u8, Vec<Option<&'a str>>); 4], ";
  return "pub unsafe extern \"C\" fn f<'a, T: Clone + 'a, const N: usize>(" + params +
         ") -> Result<(), Box<dyn std::error::Error + Send>> where T: Send { 0 }";
}

void run_expansion(benchmark::State& state, const std::string& item) {
  FakeHost host;
  size_t requests = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const auto args = host.add_stream("Pool_create");
    const auto items = host.add_stream(item);
    host.clear_requests();
    state.ResumeTiming();
    auto result = tavrin::testing::take_result(tavrin::run_attr_invocation(host.config(args, items), &tavrin::corresponds));
    benchmark::DoNotOptimize(result);
    requests = host.requests().size();
  }
  state.counters["requests"] = static_cast<double>(requests);
}

void BM_SmallFunction(benchmark::State& state) {
  run_expansion(state, "/// Makes a pool.\npub fn create(size: usize) -> Pool { Pool::new(size) }");
}
void BM_LargeBody(benchmark::State& state) { run_expansion(state, "pub fn create(size: usize) -> Pool " + large_body()); }
void BM_LargeSignature(benchmark::State& state) { run_expansion(state, large_signature()); }
void BM_MalformedItem(benchmark::State& state) { run_expansion(state, "pub struct Pool { size: usize }"); }

BENCHMARK(BM_SmallFunction);
BENCHMARK(BM_LargeBody);
BENCHMARK(BM_LargeSignature);
BENCHMARK(BM_MalformedItem);

}  // namespace

BENCHMARK_MAIN();
