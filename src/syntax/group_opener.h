// Where the contents of a group come from, when the parse must look inside
// one: the host-backed opener clones the group's stream and takes the clone
// apart, so that the group itself goes back untouched.
#pragma once

#include <vector>

#include "model/token_model.h"

namespace tavrin::syntax {

class GroupOpener {
 public:
  virtual ~GroupOpener() = default;
  virtual std::vector<TokenTree> open(StreamHandle stream) = 0;
};

}  // namespace tavrin::syntax
