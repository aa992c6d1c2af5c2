// The trees of the stream under parse and of every group entered so far.
// A group's contents are fetched on first entry and kept, so a look-ahead
// that is dropped and retried costs no second fetch.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "model/token_model.h"

namespace tavrin::syntax {

// Where a group's trees come from. The host-backed one clones the group's
// stream and takes the clone apart, leaving the group's own stream intact
// for the reprint.
class GroupOpener {
 public:
  virtual ~GroupOpener() = default;
  virtual std::vector<TokenTree> open(StreamHandle stream) = 0;
};

class TokenBuffer {
 public:
  struct Level {
    std::vector<TokenTree> trees;
    // What a message about the end of this level points at: the call site
    // at the top, the closing delimiter inside a group.
    Span end_span;
    // For each tree: the level of its contents once entered, or -1.
    std::vector<int32_t> child;
  };

  static constexpr uint32_t kTop = 0;

  TokenBuffer(std::vector<TokenTree> top, Span end_span, GroupOpener& opener);

  const Level& level(uint32_t id) const { return levels_[id]; }
  // The level holding the contents of the group at (level, index).
  uint32_t enter(uint32_t level, size_t index);

  // Every stream handle held by an entered level. Those levels came from
  // clones, so these handles are the buffer's own: the caller releases them.
  std::vector<StreamHandle> fetched_handles() const;

 private:
  std::deque<Level> levels_;
  GroupOpener& opener_;
};

}  // namespace tavrin::syntax
