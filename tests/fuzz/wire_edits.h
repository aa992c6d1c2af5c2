// Edits that a hostile host makes to its replies, read from fuzz bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tavrin::fuzz {

// What an edit does to the reply of its request.
#define WIRE_EDIT_KINDS(X)                                                  \
  X(keep)          /* the reply as the host made it */                      \
  X(truncate)      /* cut to `arg` modulo its length */                     \
  X(trail)         /* 1 to 8 bytes of `arg`'s low byte appended */          \
  X(set_byte)      /* byte `arg % len` set to `arg >> 8` */                 \
  X(fail_text)     /* a failure reply with a text */                        \
  X(fail_silent)   /* a failure reply without a text */                     \
  X(zero_handle)   /* four zero bytes at `arg % len` */                     \
  X(unknown_handle)/* a handle no host gave out at `arg % len` */           \
  X(bad_utf8)      /* byte `arg % len` set to 0xFF, never valid UTF-8 */    \
  X(raw)           /* the reply replaced by the next `arg % 64` bytes */

enum class EditKind : uint8_t {
#define X(name) name,
  WIRE_EDIT_KINDS(X)
#undef X
};
inline constexpr size_t kEditKinds = 0
#define X(name) +1
    WIRE_EDIT_KINDS(X)
#undef X
    ;

struct Edit {
  uint8_t request = 0;  // the request's number in the invocation, from 0
  EditKind kind = EditKind::keep;
  uint16_t arg = 0;
  std::vector<uint8_t> raw;  // for EditKind::raw
};

// Four bytes per edit (request, kind, arg as u16 LE), a raw edit followed by
// its bytes; an incomplete edit at the end is dropped.
std::vector<Edit> read_edits(std::span<const uint8_t> bytes);

// The text that fail_text puts in its reply.
inline constexpr const char* kHostFailureText = "the host refused this request";

// Applies `edit` to `reply`; returns whether the reply changed.
bool apply_edit(const Edit& edit, std::vector<uint8_t>& reply);

}  // namespace tavrin::fuzz
