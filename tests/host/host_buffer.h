// The host's own buffers: a separate allocator with its own grow and release
// functions, so that a buffer freed or grown by the wrong side's function is
// caught instead of passing unnoticed.
#pragma once

#include <cstddef>

#include "bridge/buffer.h"

namespace tavrin::testing {

// A new host buffer with room for `capacity` bytes (counted as made).
Buffer host_buffer_new(size_t capacity);

// Appends through the buffer's own grow function, whoever made it.
void append_through_own_reserve(Buffer& buffer, const uint8_t* bytes, size_t n);

}  // namespace tavrin::testing
