// The symbol store: one per thread, its overflow freed whenever it is emptied.
#include "bridge/symbol_store.h"

#include <limits>
#include <type_traits>

#include "bridge/panic_raise.h"

namespace tavrin::symbols {
namespace {

// Constant-initialised, so it needs no start-up code in a new thread. No destructor runs at thread
// exit either: heap blocks are given back by clear() alone.
constinit thread_local Store t_symbol_store;
static_assert(std::is_trivially_destructible_v<Store>, "thread-local state must be trivially destructible");

// A heap block of texts holds at least this much.
constexpr size_t kSymbolChunkBytes = 4096;

}  // namespace

Store& local() noexcept { return t_symbol_store; }

Symbol intern(StringRef text) { return t_symbol_store.intern(text); }

Symbol intern_static(StringRef text) { return t_symbol_store.intern_static(text); }

Symbol intern_joined(ArrayRef<const StringRef> parts) { return t_symbol_store.intern_joined(parts); }

StringRef text(Symbol sym) { return t_symbol_store.text(sym); }

void clear() { t_symbol_store.clear(); }

void Store::make_room() {
  // The count includes base_ itself: a base_ of 1 leaves 2^32-1 numbers, and a base_ saturated at
  // 2^32-1 leaves exactly one.
  const uint64_t numbers_left = uint64_t{std::numeric_limits<uint32_t>::max()} - base_ + 1;
  if (count_ >= numbers_left) panic("symbol store is full");
  if (count_ == capacity_) {
    if (entries_ == nullptr) {
      entries_ = inline_entries_;
      capacity_ = kInlineEntries;
    } else {
      const uint32_t grown = capacity_ > std::numeric_limits<uint32_t>::max() / 2 ? std::numeric_limits<uint32_t>::max()
                                                                                  : capacity_ * 2;
      Entry* bigger = new Entry[grown];
      for (uint32_t i = 0; i < count_; ++i) bigger[i] = entries_[i];
      if (entries_ != inline_entries_) delete[] entries_;
      entries_ = bigger;
      capacity_ = grown;
    }
  }
  // With 10 numbers left and a capacity of 64, room_ becomes 10, so the eleventh add() comes back
  // here and panics instead of wrapping the numbering.
  room_ = numbers_left < capacity_ ? static_cast<uint32_t>(numbers_left) : capacity_;
}

// Whatever was left of the current block is given up, since a text must lie in one piece. Blocks
// are never moved or resized, which keeps the views already handed out valid until clear().
void Store::new_chunk(size_t at_least) {
  if (!inline_bytes_used_ && at_least <= kInlineBytes) {
    inline_bytes_used_ = true;
    bytes_ = inline_bytes_;
    bytes_end_ = inline_bytes_ + kInlineBytes;
    return;
  }
  const size_t size = at_least > kSymbolChunkBytes ? at_least : kSymbolChunkBytes;
  // Chained first, so that clear() frees it whatever happens next.
  chunks_ = new Chunk{chunks_, nullptr};
  chunks_->bytes = new char[size];
  bytes_ = chunks_->bytes;
  bytes_end_ = bytes_ + size;
}

void Store::refuse_foreign() { panic("use of a symbol from another invocation"); }

void Store::clear() {
  // After five entries from base_ 1 the new base_ is 6. Old number 1 then gives index 1 - 6, which
  // wraps to 4294967291 and fails the count check in text().
  const uint64_t next = uint64_t{base_} + count_;
  base_ = next > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                      : static_cast<uint32_t>(next);
  count_ = 0;
  // Zero room sends the next add() to make_room(), which sets up the inline entries again because
  // entries_ is null.
  room_ = 0;
  if (entries_ != inline_entries_) delete[] entries_;
  entries_ = nullptr;
  capacity_ = 0;
  while (chunks_ != nullptr) {
    Chunk* previous = chunks_->previous;
    delete[] chunks_->bytes;
    delete chunks_;
    chunks_ = previous;
  }
  bytes_ = bytes_end_ = nullptr;
  inline_bytes_used_ = false;
}

}  // namespace tavrin::symbols
