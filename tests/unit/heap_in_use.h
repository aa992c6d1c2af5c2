// The bytes of the C heap in use, for the tests that check an operation repeated leaves the heap as it was.
//
// glibc counts them exactly (mallinfo2). Windows' C runtime has no such count; a walk of its heap adds up
// the blocks in use, which under wine is coarser (wine's walk shows a large block as far fewer bytes), so
// a growth check there is weaker, never wrong the other way.
#pragma once

#include <cstddef>

#include <malloc.h>

namespace tavrin::testing {

inline size_t heap_in_use() {
#ifdef _WIN32
  size_t used = 0;
  _HEAPINFO entry{};
  while (_heapwalk(&entry) == _HEAPOK) {
    if (entry._useflag == _USEDENTRY) used += entry._size;
  }
  return used;
#else
  return mallinfo2().uordblks;
#endif
}

}  // namespace tavrin::testing
