// Group contents from the host: clone the group's stream and take the clone
// apart (two requests), so that the group itself is reprinted untouched.
#pragma once

#include "syntax/group_opener.h"

namespace tavrin::syntax {

class HostGroupOpener final : public GroupOpener {
 public:
  std::vector<TokenTree> open(StreamHandle stream) override;
};

}  // namespace tavrin::syntax
