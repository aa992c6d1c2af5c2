// The fake host's side of the method table's wire types: how a request's
// arguments become the host's values (streams taken or lent, spans mapped
// to their byte ranges) and how a reply is written, over the server's own
// small codec (host_wire.h). `S` is the host's store; only the types of the
// methods the fake host serves are given here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "bridge/wire_types.h"
#include "host/host_error.h"
#include "host/host_wire.h"

namespace tavrin::testing {

namespace types = wire::types;

// A span's bytes, span_byte_range's reply.
struct ByteRangeValue {
  uint64_t start = 0, end = 0;
};

template <class T>
struct ServerCodec;

template <>
struct ServerCodec<types::Bool> {
  template <class S>
  static void write(ReplyWriter& w, S&, bool v) { w.boolean(v); }
};

template <>
struct ServerCodec<types::Usize> {
  template <class S>
  static uint64_t read(RequestReader& r, S&) { return r.usize(); }
  template <class S>
  static void write(ReplyWriter& w, S&, uint64_t v) { w.usize(v); }
};

template <>
struct ServerCodec<types::Str> {
  template <class S>
  static std::string read(RequestReader& r, S&) { return std::string(r.str()); }
  template <class S>
  static void write(ReplyWriter& w, S&, const std::string& v) { w.str(v); }
};

// A stream handed over: the host takes it out of its store as it is read,
// so a failure later in the same request does not give it back (as rustc
// does).
template <>
struct ServerCodec<types::Stream> {
  template <class S>
  static auto read(RequestReader& r, S& s) { return s.take(r.u32()); }
  template <class S, class Slice>
  static void write(ReplyWriter& w, S& s, const Slice& v) { w.u32(s.add(v)); }
};

template <>
struct ServerCodec<types::StreamRef> {
  template <class S>
  static auto read(RequestReader& r, S& s) { return s.get(r.u32()); }
};

template <>
struct ServerCodec<types::Span> {
  template <class S>
  static auto read(RequestReader& r, S& s) { return s.range_of(r.u32()); }
  template <class S, class Range>
  static void write(ReplyWriter& w, S& s, const Range& v) { w.u32(s.span_of(v)); }
};

// A tree, with a group's contents: one or more of the store's flat trees.
template <>
struct ServerCodec<types::Tree> {
  template <class S>
  static auto read(RequestReader& r, S& s) {
    typename S::Trees out;
    s.read_tree(r, out);
    return out;
  }
};

template <>
struct ServerCodec<types::Range> {
  template <class S>
  static void write(ReplyWriter& w, S&, const ByteRangeValue& v) {
    w.usize(v.start);
    w.usize(v.end);
  }
};

template <class T>
struct ServerCodec<types::Option<T>> {
  template <class S>
  static auto read(RequestReader& r, S& s) -> std::optional<decltype(ServerCodec<T>::read(r, s))> {
    if (r.some()) return ServerCodec<T>::read(r, s);
    return std::nullopt;
  }
  template <class S, class V>
  static void write(ReplyWriter& w, S& s, const std::optional<V>& v) {
    if (v) {
      w.u8(0);
      ServerCodec<T>::write(w, s, *v);
    } else {
      w.u8(1);
    }
  }
};

// Trees sent by the library come as one flat list of the store's trees;
// trees sent back are the top level of a stream.
template <>
struct ServerCodec<types::Vec<types::Tree>> {
  template <class S>
  static auto read(RequestReader& r, S& s) {
    const uint64_t n = r.usize();
    typename S::Trees out;
    for (uint64_t i = 0; i < n; ++i) s.read_tree(r, out);
    return out;
  }
  template <class S, class Slice>
  static void write(ReplyWriter& w, S& s, const Slice& v) { s.write_trees(w, v); }
};

template <>
struct ServerCodec<types::Vec<types::Stream>> {
  template <class S>
  static auto read(RequestReader& r, S& s) {
    const uint64_t n = r.usize();
    std::vector<decltype(s.take(0))> out;
    for (uint64_t i = 0; i < n; ++i) out.push_back(s.take(r.u32()));
    return out;
  }
};

template <class E>
struct ServerErrorCodec;
template <>
struct ServerErrorCodec<types::Unit> {
  static void write(ReplyWriter&, const HostError&) {}
};
template <>
struct ServerErrorCodec<types::Str> {
  static void write(ReplyWriter& w, const HostError& e) { w.str(e.text.value_or("")); }
};

template <class T, class E>
struct ServerCodec<types::Result<T, E>> {
  template <class S, class V>
  static void write(ReplyWriter& w, S& s, const std::variant<V, HostError>& v) {
    if (v.index() == 0) {
      w.u8(0);
      ServerCodec<T>::write(w, s, std::get<0>(v));
    } else {
      w.u8(1);
      ServerErrorCodec<E>::write(w, std::get<1>(v));
    }
  }
};

// The older host's form of a Result reply: only the Ok payload travels; an
// error is reported by the host itself and fails the request without a
// text.
template <class T, class E>
struct ServerCodec<types::OkOrPanic<types::Result<T, E>>> {
  template <class S, class V>
  static void write(ReplyWriter& w, S& s, const std::variant<V, HostError>& v) {
    if (v.index() != 0) throw HostPanic{std::nullopt};
    ServerCodec<T>::write(w, s, std::get<0>(v));
  }
};

}  // namespace tavrin::testing
