// The byte block that crosses the host boundary, carrying its own grow and
// release functions so that either side can grow or free the other's.
// Layout is the host's: five 8-byte fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "model/views.h"

namespace tavrin {

struct Buffer;
using BufferReserveFn = Buffer (*)(Buffer, size_t additional);
using BufferDropFn = void (*)(Buffer);

struct Buffer {
  uint8_t* data;
  size_t len;
  size_t capacity;
  BufferReserveFn reserve;
  BufferDropFn drop;
};
static_assert(sizeof(Buffer) == 40);

// A new empty buffer on the library's allocator, with no storage yet.
Buffer buffer_new() noexcept;

// Sets the length to 0 and keeps the storage.
inline void buffer_clear(Buffer& b) noexcept { b.len = 0; }

// Frees through the buffer's own release function and leaves an empty one.
void buffer_release(Buffer& b) noexcept;

// Makes room for `additional` more bytes through the buffer's own grow
// function.
void buffer_reserve(Buffer& b, size_t additional);

// Appends bytes, growing through the buffer's own grow function. Inline: the
// codec writes a request a few bytes at a time, and the buffer, kept for the
// whole invocation, nearly always has the room.
inline void buffer_append(Buffer& b, ArrayRef<const uint8_t> bytes) {
  if (bytes.empty()) return;
  if (b.capacity - b.len < bytes.size()) buffer_reserve(b, bytes.size());
  std::memcpy(b.data + b.len, bytes.data(), bytes.size());
  b.len += bytes.size();
}

inline void buffer_push(Buffer& b, uint8_t byte) {
  if (b.len == b.capacity) buffer_reserve(b, 1);
  b.data[b.len++] = byte;
}

// Takes the buffer out, leaving an empty library buffer in its place.
inline Buffer buffer_take(Buffer& b) noexcept {
  Buffer out = b;
  b = buffer_new();
  return out;
}

inline ArrayRef<const uint8_t> buffer_bytes(const Buffer& b) noexcept { return {b.data, b.len}; }

}  // namespace tavrin
