// Reading and applying a hostile host's edits to its replies.
#include "wire_edits.h"

#include <algorithm>
#include <string_view>

namespace tavrin::fuzz {
namespace {

// Layout: a 1 for failure, then 0, a little-endian u64 length and the text, or a second 1 when
// there is no text.
void failure(std::vector<uint8_t>& reply, bool with_text) {
  reply.assign({1});
  if (!with_text) {
    reply.push_back(1);
    return;
  }
  reply.push_back(0);
  const std::string_view text = kHostFailureText;
  uint64_t n = text.size();
  for (int i = 0; i < 8; ++i) reply.push_back(static_cast<uint8_t>(n >> (8 * i)));
  reply.insert(reply.end(), text.begin(), text.end());
}

// Little-endian and clipped at the reply's end, so it never grows the reply: with 10 bytes and
// `at` 8, only the low two bytes of `v` are written.
void put_u32(std::vector<uint8_t>& reply, size_t at, uint32_t v) {
  for (int i = 0; i < 4 && at + i < reply.size(); ++i) reply[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

std::vector<Edit> read_edits(std::span<const uint8_t> bytes) {
  std::vector<Edit> edits;
  size_t at = 0;
  // `at` never passes the size, so this unsigned subtraction cannot wrap.
  while (bytes.size() - at >= 4) {
    Edit e;
    e.request = bytes[at];
    e.kind = static_cast<EditKind>(bytes[at + 1] % kEditKinds);
    e.arg = static_cast<uint16_t>(bytes[at + 2] | (bytes[at + 3] << 8));
    at += 4;
    if (e.kind == EditKind::raw) {
      // Clipped to what is left: arg 70 asks for 6 bytes, but takes 2 if only 2 remain.
      const size_t n = std::min<size_t>(e.arg % 64, bytes.size() - at);
      e.raw.assign(bytes.begin() + static_cast<ptrdiff_t>(at), bytes.begin() + static_cast<ptrdiff_t>(at + n));
      at += n;
    }
    edits.push_back(std::move(e));
  }
  return edits;
}

bool apply_edit(const Edit& edit, std::vector<uint8_t>& reply) {
  const std::vector<uint8_t> before = reply;
  const size_t len = reply.size();
  switch (edit.kind) {
    case EditKind::keep: break;
    case EditKind::truncate:
      // The remainder is below `len`, so a non-empty reply always gets shorter: 10 bytes with arg
      // 23 leave 3.
      if (len > 0) reply.resize(edit.arg % len);
      break;
    // Arg 0x0109 appends two bytes of 0x09.
    case EditKind::trail: reply.insert(reply.end(), edit.arg % 8 + 1, static_cast<uint8_t>(edit.arg)); break;
    case EditKind::set_byte:
      if (len > 0) reply[edit.arg % len] = static_cast<uint8_t>(edit.arg >> 8);
      break;
    case EditKind::fail_text: failure(reply, true); break;
    case EditKind::fail_silent: failure(reply, false); break;
    case EditKind::zero_handle:
      if (len > 0) put_u32(reply, edit.arg % len, 0);
      break;
    case EditKind::unknown_handle:
      if (len > 0) put_u32(reply, edit.arg % len, 0x7FFFFF00u + (edit.arg >> 8));
      break;
    case EditKind::bad_utf8:
      if (len > 0) reply[edit.arg % len] = 0xFF;
      break;
    case EditKind::raw: reply = edit.raw; break;
  }
  // Compared by content, since an edit may write the bytes that were already there.
  return reply != before;
}

}  // namespace tavrin::fuzz
