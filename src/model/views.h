// Views of bytes the library does not own: StringRef for text, ArrayRef for a run of values.
#pragma once

// In C++20, <string_view> and <span> bring in the ranges and concepts machinery of the standard
// library, and each use instantiates it again: these two plain views, with the few members the
// library uses, make each unit's compile about a tenth shorter (LLVM keeps StringRef and ArrayRef
// for the same reasons). They convert from any container that has data() and size(), so that
// callers hand a std::string or std::vector over as they are.
#include <cstddef>
#include <type_traits>
#include <utility>

namespace tavrin {

class StringRef {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);

  constexpr StringRef() noexcept = default;
  constexpr StringRef(const char* data, size_t size) noexcept : data_(data), size_(size) {}
  // A C string: its bytes up to the first NUL.
  constexpr StringRef(const char* text) noexcept : data_(text), size_(__builtin_strlen(text)) {}
  template <class Text, class = decltype(static_cast<const char*>(std::declval<const Text&>().data())),
            class = decltype(static_cast<size_t>(std::declval<const Text&>().size()))>
  constexpr StringRef(const Text& text) noexcept : data_(text.data()), size_(text.size()) {}

  // To the standard library's strings, for code that holds them: a std::string_view, or a
  // std::string that copies the bytes. Any of their types, as this header includes neither.
  template <class StdString, class = typename StdString::traits_type,
            class = decltype(StdString(static_cast<const char*>(nullptr), size_t{}))>
  operator StdString() const {
    return StdString(data_, size_);
  }

  constexpr const char* data() const noexcept { return data_; }
  constexpr size_t size() const noexcept { return size_; }
  constexpr bool empty() const noexcept { return size_ == 0; }
  constexpr char operator[](size_t i) const noexcept { return data_[i]; }
  constexpr char back() const noexcept { return data_[size_ - 1]; }
  constexpr const char* begin() const noexcept { return data_; }
  constexpr const char* end() const noexcept { return data_ + size_; }

  // The bytes from `from`, at most `count` of them; `from` is at most size().
  constexpr StringRef substr(size_t from, size_t count = npos) const noexcept {
    const size_t left = size_ - from;
    return StringRef(data_ + from, count < left ? count : left);
  }
  constexpr size_t find(char c, size_t from = 0) const noexcept {
    for (size_t i = from; i < size_; ++i) {
      if (data_[i] == c) return i;
    }
    return npos;
  }
  constexpr size_t find(StringRef needle, size_t from = 0) const noexcept {
    for (size_t i = from; i + needle.size_ <= size_; ++i) {
      if (StringRef(data_ + i, needle.size_) == needle) return i;
    }
    return npos;
  }

  friend constexpr bool operator==(StringRef a, StringRef b) noexcept {
    if (a.size_ != b.size_) return false;
    for (size_t i = 0; i < a.size_; ++i) {
      if (a.data_[i] != b.data_[i]) return false;
    }
    return true;
  }

 private:
  const char* data_ = nullptr;
  size_t size_ = 0;
};

template <class T>
class ArrayRef {
 public:
  constexpr ArrayRef() noexcept = default;
  constexpr ArrayRef(T* data, size_t size) noexcept : data_(data), size_(size) {}
  template <size_t N>
  constexpr ArrayRef(T (&values)[N]) noexcept : data_(values), size_(N) {}
  template <class Container,
            class = std::enable_if_t<std::is_convertible_v<
                std::remove_pointer_t<decltype(std::declval<Container&>().data())> (*)[], T (*)[]>>,
            class = decltype(static_cast<size_t>(std::declval<Container&>().size()))>
  constexpr ArrayRef(Container&& values) noexcept : data_(values.data()), size_(values.size()) {}
  // A view of const values from a view of the same values.
  template <class U, class = std::enable_if_t<std::is_convertible_v<U (*)[], T (*)[]>>>
  constexpr ArrayRef(ArrayRef<U> other) noexcept : data_(other.data()), size_(other.size()) {}

  constexpr T* data() const noexcept { return data_; }
  constexpr size_t size() const noexcept { return size_; }
  constexpr bool empty() const noexcept { return size_ == 0; }
  constexpr T& operator[](size_t i) const noexcept { return data_[i]; }
  constexpr T& back() const noexcept { return data_[size_ - 1]; }
  constexpr T* begin() const noexcept { return data_; }
  constexpr T* end() const noexcept { return data_ + size_; }

  // The values from `from` on, or `count` of them; the range lies within the view.
  constexpr ArrayRef subspan(size_t from) const noexcept { return ArrayRef(data_ + from, size_ - from); }
  constexpr ArrayRef subspan(size_t from, size_t count) const noexcept { return ArrayRef(data_ + from, count); }

 private:
  T* data_ = nullptr;
  size_t size_ = 0;
};

template <class T, size_t N>
ArrayRef(T (&)[N]) -> ArrayRef<T>;
template <class T>
ArrayRef(T*, size_t) -> ArrayRef<T>;

}  // namespace tavrin
