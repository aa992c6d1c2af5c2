// A stand-in procedural-macro shared object that counts the host requests
// of every invocation of another one (the target), and times them, for the
// benchmark only.
//
// It carries the target's `.rustc` metadata and exports a declarations table
// under the target's own name, so rustc loads it in the target's place. Its
// one entry opens the target, forwards each invocation to the target's run
// entry, and passes every request through a counter on its way to the host.
// Each invocation is timed on the thread's CPU clock (what the preemption of
// a busy machine does not inflate) and on the monotonic clock, and so is
// each request's round trip, in all and per method. At exit it writes the
// counts and the summed times as JSON to $TAVRIN_BENCH_REQUESTS_OUT.
//
// Built by the benchmark script with:
//   -DTARGET_PATH="..."     the target shared object
//   -DDECLS_SYMBOL="..."    its declarations table's symbol name
//   -DMETADATA_FILE="..."   its `.rustc` section, dumped by objcopy
//   -I<source>/src           for the bridge's layouts of the buffer and the run entry
#include <dlfcn.h>
#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

// The host's buffer, run-entry and declarations-table layouts, as the
// library declares them.
#include "bridge/run_entry.h"
#include "lib/declarations_table.h"

#if !defined(TARGET_PATH) || !defined(DECLS_SYMBOL) || !defined(METADATA_FILE)
#error "TARGET_PATH, DECLS_SYMBOL and METADATA_FILE must be defined"
#endif

asm(".section .rustc,\"\",@progbits\n"
    ".incbin \"" METADATA_FILE "\"\n"
    ".previous\n");

using tavrin::Buffer;
using tavrin::BridgeConfig;
using tavrin::DispatchFn;

namespace {

using tavrin::HandleCounters;
using tavrin::ProcMacroDecls;
using tavrin::ProcMacroEntry;

// Requests per invocation above this are counted in the last bucket.
constexpr size_t kMaxCounted = 255;
// A method tag is the request's first byte on the hosts this runs with.
constexpr size_t kTags = 256;

struct Invocation {
  DispatchFn host_dispatch;
  void* host_env;
  uint64_t requests;
  uint64_t host_ns;
  uint64_t by_tag[kTags];
  uint64_t host_ns_by_tag[kTags];
};

uint64_t now_ns(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

struct Totals {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  uint64_t invocations = 0;
  uint64_t per_invocation[kMaxCounted + 1] = {};
  uint64_t by_tag[kTags] = {};
  uint64_t host_ns_by_tag[kTags] = {};
  uint64_t run_cpu_ns = 0;
  uint64_t run_wall_ns = 0;
  uint64_t host_wall_ns = 0;
};
Totals totals;

pthread_once_t target_once = PTHREAD_ONCE_INIT;
Buffer (*target_run)(BridgeConfig) noexcept = nullptr;

void open_target() {
  void* handle = dlopen(TARGET_PATH, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "counting shim: cannot open %s: %s\n", TARGET_PATH, dlerror());
    std::abort();
  }
  const auto* decls = static_cast<const ProcMacroDecls*>(dlsym(handle, DECLS_SYMBOL));
  if (decls == nullptr || decls->count != 1 || decls->entries[0].kind != tavrin::kAttributeMacroKind) {
    std::fprintf(stderr, "counting shim: %s has no one-attribute table %s\n", TARGET_PATH, DECLS_SYMBOL);
    std::abort();
  }
  target_run = decls->entries[0].run;
}

Buffer counting_dispatch(void* env, Buffer request) {
  auto* invocation = static_cast<Invocation*>(env);
  invocation->requests += 1;
  const uint8_t tag = request.len > 0 ? request.data[0] : 0;
  invocation->by_tag[tag] += 1;
  const uint64_t start = now_ns(CLOCK_MONOTONIC);
  const Buffer reply = invocation->host_dispatch(invocation->host_env, request);
  const uint64_t elapsed = now_ns(CLOCK_MONOTONIC) - start;
  invocation->host_ns += elapsed;
  invocation->host_ns_by_tag[tag] += elapsed;
  return reply;
}

Buffer counting_run(BridgeConfig config) noexcept {
  pthread_once(&target_once, open_target);
  Invocation invocation{config.dispatch, config.env, 0, 0, {}, {}};
  config.dispatch = &counting_dispatch;
  config.env = &invocation;
  const uint64_t cpu_start = now_ns(CLOCK_THREAD_CPUTIME_ID);
  const uint64_t wall_start = now_ns(CLOCK_MONOTONIC);
  const Buffer result = target_run(config);
  const uint64_t wall = now_ns(CLOCK_MONOTONIC) - wall_start;
  const uint64_t cpu = now_ns(CLOCK_THREAD_CPUTIME_ID) - cpu_start;

  pthread_mutex_lock(&totals.lock);
  totals.invocations += 1;
  totals.per_invocation[invocation.requests < kMaxCounted ? invocation.requests : kMaxCounted] += 1;
  for (size_t tag = 0; tag < kTags; ++tag) {
    totals.by_tag[tag] += invocation.by_tag[tag];
    totals.host_ns_by_tag[tag] += invocation.host_ns_by_tag[tag];
  }
  totals.run_cpu_ns += cpu;
  totals.run_wall_ns += wall;
  totals.host_wall_ns += invocation.host_ns;
  pthread_mutex_unlock(&totals.lock);
  return result;
}

__attribute__((destructor)) void write_counts() {
  const char* path = std::getenv("TAVRIN_BENCH_REQUESTS_OUT");
  if (path == nullptr) return;
  FILE* out = std::fopen(path, "w");
  if (out == nullptr) return;
  std::fprintf(out, "{\"invocations\": %llu, \"per_invocation\": {", static_cast<unsigned long long>(totals.invocations));
  const char* sep = "";
  for (size_t n = 0; n <= kMaxCounted; ++n) {
    if (totals.per_invocation[n] == 0) continue;
    std::fprintf(out, "%s\"%zu\": %llu", sep, n, static_cast<unsigned long long>(totals.per_invocation[n]));
    sep = ", ";
  }
  std::fprintf(out, "}, \"by_tag\": {");
  sep = "";
  for (size_t tag = 0; tag < kTags; ++tag) {
    if (totals.by_tag[tag] == 0) continue;
    std::fprintf(out, "%s\"%zu\": %llu", sep, tag, static_cast<unsigned long long>(totals.by_tag[tag]));
    sep = ", ";
  }
  std::fprintf(out, "}, \"host_ns_by_tag\": {");
  sep = "";
  for (size_t tag = 0; tag < kTags; ++tag) {
    if (totals.by_tag[tag] == 0) continue;
    std::fprintf(out, "%s\"%zu\": %llu", sep, tag, static_cast<unsigned long long>(totals.host_ns_by_tag[tag]));
    sep = ", ";
  }
  std::fprintf(out, "}, \"run_cpu_ns\": %llu, \"run_wall_ns\": %llu, \"host_wall_ns\": %llu}\n",
               static_cast<unsigned long long>(totals.run_cpu_ns), static_cast<unsigned long long>(totals.run_wall_ns),
               static_cast<unsigned long long>(totals.host_wall_ns));
  std::fclose(out);
}

// The host advances two or four of these words, by generation; four ones
// serve both.
HandleCounters counters = {{1, 1, 1, 1}};

constexpr char kName[] = {'c', 'o', 'r', 'r', 'e', 's', 'p', 'o', 'n', 'd', 's'};
const ProcMacroEntry kEntries[] = {
    {tavrin::kAttributeMacroKind, 0, kName, sizeof kName, &counters, &counting_run, {0, 0}}};

}  // namespace

extern "C" __attribute__((visibility("default"))) const ProcMacroDecls shim_decls asm(DECLS_SYMBOL);
extern "C" const ProcMacroDecls shim_decls = {kEntries, 1};
