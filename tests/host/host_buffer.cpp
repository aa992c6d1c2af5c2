// Host-made buffers: each block carries a tag in front of its data, so the
// host's release function refuses a block it did not make, and the
// library's free() of a host block aborts in the allocator.
#include "host/host_buffer.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/fake_host.h"

namespace tavrin::testing {
namespace {

constexpr uint64_t kTag = 0x74736f48656b6146;  // "FakeHost"
// Twice the 8 bytes the tag needs, so data keeps 16-byte alignment wherever malloc provides it.
constexpr size_t kHeader = 16;

std::atomic<size_t> g_made{0};
std::atomic<size_t> g_released{0};

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "fake host: %s\n", what);
  std::abort();
}

uint8_t* block_alloc(size_t capacity) {
  auto* p = static_cast<uint8_t*>(std::malloc(capacity + kHeader));
  if (p == nullptr) die("out of memory");
  std::memcpy(p, &kTag, sizeof kTag);
  return p + kHeader;
}

void block_free(uint8_t* data) {
  if (data == nullptr) return;
  uint8_t* p = data - kHeader;
  uint64_t tag;
  std::memcpy(&tag, p, sizeof tag);
  if (tag != kTag) die("a buffer that the host did not make was released by the host's function");
  // Wiped before the free, so that a stale tag does not stay behind in memory the allocator may
  // hand out again.
  std::memset(p, 0, sizeof tag);
  std::free(p);
}

Buffer host_reserve(Buffer b, size_t additional);
void host_drop(Buffer b);

// Takes the buffer over: when it grows, the old block is freed, so the caller must go on with the
// returned value only.
Buffer host_reserve(Buffer b, size_t additional) {
  if (b.reserve != &host_reserve || b.drop != &host_drop) die("the host's grow function got a foreign buffer");
  const size_t wanted = b.len + additional;
  if (wanted <= b.capacity) return b;
  // Doubles from at least 32: an empty buffer asked for 100 more bytes goes 32, 64, 128.
  size_t cap = b.capacity < 32 ? 32 : b.capacity;
  while (cap < wanted) cap *= 2;
  uint8_t* grown = block_alloc(cap);
  // Only the `len` bytes in use move; the check also keeps a null `data` away from memcpy.
  if (b.len != 0) std::memcpy(grown, b.data, b.len);
  block_free(b.data);
  b.data = grown;
  b.capacity = cap;
  return b;
}

void host_drop(Buffer b) {
  if (b.reserve != &host_reserve || b.drop != &host_drop) die("the host's release function got a foreign buffer");
  block_free(b.data);
  g_released.fetch_add(1);
}

}  // namespace

// Counts buffers, not blocks: growing leaves both counters alone, so one drop balances one call
// here, even at capacity 0.
Buffer host_buffer_new(size_t capacity) {
  g_made.fetch_add(1);
  return Buffer{block_alloc(capacity), 0, capacity, &host_reserve, &host_drop};
}

void append_through_own_reserve(Buffer& buffer, const uint8_t* bytes, size_t n) {
  if (n == 0) return;
  // Relies on `len` never exceeding `capacity`, or the unsigned subtraction would wrap.
  if (buffer.capacity - buffer.len < n) buffer = buffer.reserve(buffer, n);
  std::memcpy(buffer.data + buffer.len, bytes, n);
  buffer.len += n;
}

HostBufferCounts host_buffer_counts() { return {g_made.load(), g_released.load()}; }

bool is_host_buffer(const Buffer& buffer) { return buffer.drop == &host_drop; }

}  // namespace tavrin::testing
