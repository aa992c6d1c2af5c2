// The client's side of the wire types it sends and receives: for each type
// of the method table that the library's requests carry, the value the
// library passes or gets (In, Out) and how it is written or read. A type
// that no request of the library carries has no codec here (the tests give
// the ones they request in tests/host/test_client_codec.h).
#pragma once

#include <optional>
#include <vector>

#include "bridge/wire_codec.h"
#include "bridge/wire_types.h"
#include "model/token_model.h"

namespace tavrin::wire {

template <class T>
struct ClientCodec;

// The reply of a method that returns nothing.
struct UnitValue {};

template <>
struct ClientCodec<types::Unit> {
  using Out = UnitValue;
  static Out read(Reader&) { return {}; }
};

template <class Handle>
struct HandleCodec {
  using In = Handle;
  using Out = Handle;
  static void write(Writer& w, In v) { w.u32(v.handle); }
};

template <>
struct ClientCodec<types::Stream> : HandleCodec<StreamHandle> {
  static Out read(Reader& r) { return r.stream(); }
};
template <>
struct ClientCodec<types::StreamRef> : ClientCodec<types::Stream> {};

template <>
struct ClientCodec<types::Span> : HandleCodec<Span> {
  static Out read(Reader& r) { return r.span(); }
};

template <class T>
struct ClientCodec<types::Option<T>> {
  using In = std::optional<typename ClientCodec<T>::In>;
  static void write(Writer& w, const In& v) {
    if (v) {
      w.some();
      ClientCodec<T>::write(w, *v);
    } else {
      w.none();
    }
  }
};

// Lists of trees, the bulk of every invocation's traffic, each in one loop
// of the codec.
template <>
struct ClientCodec<types::Vec<types::Tree>> {
  using In = TreeRuns;
  using Out = std::vector<TokenTree>;
  static void write(Writer& w, const In& v) { w.trees(v); }
  static Out read(Reader& r) {
    Out out;
    r.trees(out);
    return out;
  }
};

}  // namespace tavrin::wire
