// The symbol store: one arena per thread, freed whenever it is emptied.
#include "bridge/symbol_store.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "bridge/panic.h"

namespace tavrin::symbols {
namespace {

struct Arena {
  std::vector<std::string> texts;
};

// Thread-local state must be trivially destructible: the arena lives on the
// heap and is freed by clear(), which every invocation calls on its way out.
constinit thread_local Arena* t_arena = nullptr;
constinit thread_local uint32_t t_base = 1;

}  // namespace

Symbol intern(std::string_view text) {
  if (t_arena == nullptr) t_arena = new Arena;
  const uint64_t id = uint64_t{t_base} + t_arena->texts.size();
  if (id > std::numeric_limits<uint32_t>::max()) panic("symbol store is full");
  t_arena->texts.emplace_back(text);
  return Symbol{static_cast<uint32_t>(id)};
}

std::string_view text(Symbol sym) {
  if (t_arena == nullptr || sym.id < t_base || sym.id - t_base >= t_arena->texts.size()) {
    panic("use of a symbol from another invocation");
  }
  return t_arena->texts[sym.id - t_base];
}

void clear() {
  if (t_arena == nullptr) return;
  const uint64_t next = uint64_t{t_base} + t_arena->texts.size();
  t_base = next > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                       : static_cast<uint32_t>(next);
  delete t_arena;
  t_arena = nullptr;
}

}  // namespace tavrin::symbols
