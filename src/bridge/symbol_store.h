// The thread's symbol store: texts exchanged with the host, each under a number.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bridge/short_copy.h"
#include "model/token_model.h"
#include "model/views.h"

namespace tavrin::symbols {

// Stores the text and gives its number. Equal texts may get distinct numbers.
Symbol intern(StringRef text);

// The same for a text that outlives every invocation (a string literal of
// the program): the store keeps a view of it, not a copy.
Symbol intern_static(StringRef text);

// The same for the text that `parts` make one after the other, put together
// in the store itself.
Symbol intern_joined(ArrayRef<const StringRef> parts);

// The text of a number given out since the store was last emptied. A number
// from before that (or never given) panics. The view stays valid until the
// store is emptied.
StringRef text(Symbol sym);

// Frees every text and moves the start of the numbering past every number
// given out, so that an old number never comes back (saturating at 2^32-1).
void clear();

// The store itself, for the codec, which reads and writes many symbols per
// message: `local()` finds the thread's store once, and its members then
// work without looking it up again. Trivially destructible, as thread-local
// state must be: the first texts and entries live inside it, and what
// overflows to the heap is freed by clear(), which every invocation calls
// on its way out.
class Store {
 public:
  Symbol intern(StringRef text) { return add(copy(text), text.size()); }
  Symbol intern_static(StringRef text) { return add(text.data(), text.size()); }
  Symbol intern_joined(ArrayRef<const StringRef> parts) {
    size_t size = 0;
    for (const StringRef part : parts) size += part.size();
    char* at = room_for(size);
    for (const StringRef part : parts) {
      copy_short_text(at, part.data(), part.size());
      at += part.size();
    }
    const char* text = bytes_;
    bytes_ += size;
    return add(text, size);
  }

  StringRef text(Symbol sym) const {
    // Below the base, the difference wraps past every count.
    const uint32_t index = sym.id - base_;
    if (index >= count_) [[unlikely]] refuse_foreign();
    return StringRef(entries_[index].data, entries_[index].size);
  }

  void clear();

 private:
  struct Entry {
    const char* data;
    size_t size;
  };
  // A heap block of texts, chained to the block before it.
  struct Chunk {
    Chunk* previous;
    char* bytes;
  };
  static constexpr size_t kInlineEntries = 64;
  static constexpr size_t kInlineBytes = 1024;

  Symbol add(const char* data, size_t size) {
    if (count_ == room_) [[unlikely]] make_room();
    entries_[count_] = Entry{data, size};
    return Symbol{base_ + count_++};
  }
  const char* copy(StringRef text) {
    char* at = room_for(text.size());
    copy_short_text(at, text.data(), text.size());
    bytes_ += text.size();
    return at;
  }
  // Where `size` bytes of text can go, in one block.
  char* room_for(size_t size) {
    if (size > static_cast<size_t>(bytes_end_ - bytes_)) [[unlikely]] new_chunk(size);
    return bytes_;
  }
  // Room for one more entry, or the panic of a full numbering.
  void make_room();
  void new_chunk(size_t at_least);
  [[noreturn]] static void refuse_foreign();

  uint32_t base_ = 1;   // the number of the first entry
  uint32_t count_ = 0;  // entries given out since the last clear
  // Entries that fit before make_room must run: the capacity, or fewer where
  // the numbering ends first.
  uint32_t room_ = 0;
  uint32_t capacity_ = 0;
  Entry* entries_ = nullptr;  // inline_entries_ once used, or a heap array
  char* bytes_ = nullptr;     // where the next text goes
  char* bytes_end_ = nullptr;
  Chunk* chunks_ = nullptr;  // heap blocks of texts, newest first
  bool inline_bytes_used_ = false;
  Entry inline_entries_[kInlineEntries]{};
  char inline_bytes_[kInlineBytes]{};
};

// The calling thread's store.
Store& local() noexcept;

}  // namespace tavrin::symbols
