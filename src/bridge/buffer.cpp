// Library-made buffers: storage from malloc, grown and freed by our own
// functions, which the host calls for a buffer we hand it.
#include "bridge/buffer.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace tavrin {
namespace {

extern "C" Buffer library_buffer_reserve(Buffer b, size_t additional) {
  // Called by the host too: must not throw. On failure the process cannot go
  // on with a consistent buffer, as with any allocation failure in the host.
  size_t wanted = b.len + additional;
  if (wanted < b.len) std::abort();
  size_t cap = b.capacity ? b.capacity : 32;
  while (cap < wanted) {
    if (cap > SIZE_MAX / 2) {
      cap = wanted;
      break;
    }
    cap *= 2;
  }
  if (cap != b.capacity) {
    void* grown = std::realloc(b.data, cap);
    if (grown == nullptr) std::abort();
    b.data = static_cast<uint8_t*>(grown);
    b.capacity = cap;
  }
  return b;
}

extern "C" void library_buffer_drop(Buffer b) { std::free(b.data); }

}  // namespace

Buffer buffer_new() noexcept {
  return Buffer{nullptr, 0, 0, &library_buffer_reserve, &library_buffer_drop};
}

void buffer_release(Buffer& b) noexcept {
  Buffer old = b;
  b = buffer_new();
  old.drop(old);
}

void buffer_reserve(Buffer& b, size_t additional) {
  // The grow function takes the buffer by value; until it returns, `b`
  // must not be used.
  Buffer moved = b;
  b = buffer_new();
  b = moved.reserve(moved, additional);
}

}  // namespace tavrin
