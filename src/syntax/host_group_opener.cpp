// The host-backed group opener.
#include "syntax/host_group_opener.h"

#include "bridge/host_requests.h"

namespace tavrin::syntax {

std::vector<TokenTree> HostGroupOpener::open(StreamHandle stream) {
  return host::ts_into_trees(host::ts_clone(stream));
}

}  // namespace tavrin::syntax
