// The library's own share of one expansion: each case is served once by the
// fake host and then replayed (see replay_host.h), so the timings leave out
// the fake host's lexing and token store. What a request costs inside rustc
// is measured by rustc_bench.py.
#include <benchmark/benchmark.h>

#include <string>

#include "lib/corresponds.h"
#include "replay_host.h"

namespace {

using tavrin::bench::ReplayHost;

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

std::string many_parameters(int count) {
  std::string params;
  for (int i = 0; i < count; ++i) params += "p" + std::to_string(i) + ": (u8, [u16; 2]), ";
  return "pub fn f(" + params + ") {}";
}

std::string nested_fn_pointers(int depth) {
  std::string type = "u8";
  for (int i = 0; i < depth; ++i) type = "fn(A::<" + type + ">)";
  return "pub fn f(_: " + type + ") {}";
}

// One invocation, its result record released through its own function.
void run_once(ReplayHost& host, bool verify) {
  tavrin::Buffer result = tavrin::run_attr_invocation(host.config(verify), &tavrin::corresponds);
  benchmark::DoNotOptimize(result.data);
  result.drop(result);
}

void run_replayed(benchmark::State& state, const std::string& item) {
  ReplayHost host("Pool_create", item);
  // One verified replay first: the library must send the recorded requests.
  run_once(host, true);
  if (!host.faithful()) {
    state.SkipWithError("the replay did not match the recorded invocation");
    return;
  }
  for (auto _ : state) run_once(host, false);
  state.counters["requests"] = static_cast<double>(host.requests());
}

void BM_SmallFunction(benchmark::State& state) {
  run_replayed(state, "/// Makes a pool.\npub fn create(size: usize) -> Pool { Pool::new(size) }");
}
void BM_LargeBody(benchmark::State& state) { run_replayed(state, "pub fn create(size: usize) -> Pool " + large_body()); }
void BM_LargeSignature(benchmark::State& state) { run_replayed(state, large_signature()); }
void BM_MalformedItem(benchmark::State& state) { run_replayed(state, "pub struct Pool { size: usize }"); }
void BM_Parameters(benchmark::State& state) {
  run_replayed(state, many_parameters(static_cast<int>(state.range(0))));
  state.SetComplexityN(state.range(0));
}
void BM_NestedFnPointers(benchmark::State& state) {
  run_replayed(state, nested_fn_pointers(static_cast<int>(state.range(0))));
  state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_SmallFunction);
BENCHMARK(BM_LargeBody);
BENCHMARK(BM_LargeSignature);
BENCHMARK(BM_MalformedItem);
BENCHMARK(BM_Parameters)->RangeMultiplier(4)->Range(16, 4096)->Complexity();
BENCHMARK(BM_NestedFnPointers)->DenseRange(4, 16, 4)->Complexity();

}  // namespace

BENCHMARK_MAIN();
