// The client codecs of the wire types that only the tests' requests carry
// (the library's own are in bridge/client_codec.h): texts, a source file's
// handle, and a Result reply in both generations' forms, so that the tests
// can drive the client through every reply shape.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "bridge/client_codec.h"
#include "bridge/wire_types.h"
#include "host/host_error.h"

namespace tavrin::wire {

template <>
struct ClientCodec<types::Str> {
  using In = std::string_view;
  using Out = std::string;
  static void write(Writer& w, In v) { w.str(v); }
  static Out read(Reader& r) { return std::string(r.str()); }
};

struct SourceFileHandle {
  uint32_t handle = 0;
};
template <>
struct ClientCodec<types::SourceFile> : HandleCodec<SourceFileHandle> {
  static Out read(Reader& r) { return SourceFileHandle{r.handle("source file")}; }
};
template <>
struct ClientCodec<types::SourceFileRef> : ClientCodec<types::SourceFile> {};

// An error of type () carries nothing; one of type String, its text.
template <class E>
struct ErrorCodec;
template <>
struct ErrorCodec<types::Unit> {
  static testing::HostError read(Reader&) { return testing::HostError{}; }
};
template <>
struct ErrorCodec<types::Str> {
  static testing::HostError read(Reader& r) { return testing::HostError{std::string(r.str())}; }
};

template <class T, class E>
struct ClientCodec<types::Result<T, E>> {
  using Out = testing::Fallible<typename ClientCodec<T>::Out>;
  static Out read(Reader& r) {
    if (r.ok()) return Out(std::in_place_index<0>, ClientCodec<T>::read(r));
    return Out(std::in_place_index<1>, ErrorCodec<E>::read(r));
  }
};

// The older host's form: only the Ok payload travels.
template <class T, class E>
struct ClientCodec<types::OkOrPanic<types::Result<T, E>>> {
  using Out = testing::Fallible<typename ClientCodec<T>::Out>;
  static Out read(Reader& r) { return Out(std::in_place_index<0>, ClientCodec<T>::read(r)); }
};

}  // namespace tavrin::wire
