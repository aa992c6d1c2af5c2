// A fake host for the tests: it lexes Rust source text into token streams
// whose spans map to byte ranges of that text, keeps them behind handles,
// and serves the library's requests over the real wire format (the server
// side, with the method tags from the same list as the client).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/host_method.h"
#include "bridge/run_entry.h"
#include "syntax/token_buffer.h"
#include "tokens/token_model.h"

namespace tavrin::testing {

// A byte range of the host's source map.
struct ByteRange {
  uint32_t lo = 0, hi = 0;
  friend bool operator==(ByteRange, ByteRange) = default;
};

class FakeHost {
 public:
  FakeHost();
  ~FakeHost();
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  // Lexes `source` (Rust tokens; comments and whitespace skipped, doc
  // comments become `#[doc = "..."]` as rustc does) into a new stream. Each
  // call appends its text to the host's source map, so spans of different
  // streams never overlap. Throws std::runtime_error on a lexing error.
  StreamHandle add_stream(std::string_view source);

  // The three spans of an invocation (def, call, mixed site); the call site
  // maps to its own range, apart from every stream's text.
  ExpnGlobals globals() const;

  // A BridgeConfig for one invocation with these two input streams, whose
  // dispatch serves requests from this host.
  BridgeConfig config(StreamHandle args, StreamHandle item, bool force_show_panics = false);

  // Reading the host's objects.
  ByteRange range(Span span) const;        // where a span points
  std::string_view text(Span span) const;  // the source text of a span
  bool is_call_site(Span span) const;
  // The trees of a live stream, without consuming it (symbols interned in
  // the calling thread's store).
  std::vector<TokenTree> trees(StreamHandle stream) const;
  // One line per token, depth-first: kind, text, spacing or delimiter, and
  // the span as a byte range or "call_site". Groups list their contents
  // indented. Compact enough to compare as expected text.
  std::string dump(StreamHandle stream) const;
  // The source text the host would print for a stream (tokens joined by
  // single spaces where the source had space).
  std::string to_string(StreamHandle stream) const;

  // Handles still alive (not consumed or dropped).
  size_t live_streams() const;

  // The requests served so far, in order.
  const std::vector<HostMethod>& requests() const;
  void clear_requests();

  // Failure injection: the next request of `method` gets a failure reply
  // (`1` and the text, or `1 1` without one).
  void fail_next(HostMethod method, std::optional<std::string> text);
  // The next request of `method` gets these raw reply bytes instead.
  void reply_next_raw(HostMethod method, std::vector<uint8_t> bytes);

  // A GroupOpener that reads this host's streams directly, off the wire,
  // for grammar tests that run without an invocation.
  syntax::GroupOpener& direct_opener();

  struct Impl;

 private:
  Impl* impl_;
};

// The result record of a run entry's returned buffer, decoded.
struct ResultRecord {
  bool panicked = false;
  std::optional<StreamHandle> stream;    // success
  std::optional<std::string> panic_text; // panic with a text
  std::vector<uint8_t> bytes;            // the raw record
};
// Decodes and releases the buffer.
ResultRecord take_result(Buffer buffer);

}  // namespace tavrin::testing
