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
#include "host/lexer.h"
#include "host/test_generation.h"
#include "syntax/group_opener.h"
#include "model/token_model.h"

namespace tavrin::testing {

// The host's objects, as the tests see them:
// - Source map: the texts of every add_stream, one after the other, each
//   followed by a line break; the first stream starts at offset 0. The
//   def, call and mixed site spans lie far past it (0xF0000000 and on), so
//   they never meet a stream's text. Texts lexed by ts_from_str get the
//   call-site span, as rustc gives them, and add nothing to the map.
// - Handles: stream and span handles are numbered from process-wide
//   counters (as rustc numbers them from the library's), so two hosts
//   never hand out the same number. Spans are interned: the same range
//   with the same resolution (lexer.h) always gives the same handle, and
//   span_resolved_at gives a range another resolution, as rustc gives it
//   another syntax context.
// - Threads: a FakeHost is used from one thread at a time; two
//   invocations at once need two hosts.
//
// token_dump.h shows a stream's trees as text, one line per tree.
//
// to_string spaces tokens as the source did where both neighbours come from
// the source map and do not share a span; elsewhere (library-made tokens,
// doc comments) it writes a space between tokens except after a Joint
// punctuation, between `#`, `!` and `[`, and just inside ( ) and [ ].
class FakeHost {
 public:
  // Serves the wire format of `profile`'s generation: by default, the one
  // the client speaks in this test program.
  explicit FakeHost(const wire::Profile& profile = test_profile());
  ~FakeHost();
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  // Lexes `source` (Rust tokens; comments and whitespace skipped, doc
  // comments become `#[doc = "..."]` as rustc does) into a new stream. Each
  // call appends its text to the host's source map, so spans of different
  // streams never overlap. Throws std::runtime_error on a lexing error.
  StreamHandle add_stream(std::string_view source, LexOptions options = {});

  // The three spans of an invocation (def, call, mixed site); the call site
  // maps to its own range, apart from every stream's text.
  ExpnGlobals globals() const;

  // A BridgeConfig for one invocation with these two input streams, whose
  // dispatch serves requests from this host.
  BridgeConfig config(StreamHandle args, StreamHandle item, bool force_show_panics = false);

  // Reading the host's objects.
  ByteRange range(Span span) const;        // where a span points
  std::string_view text(Span span) const;  // the source text of a span
  std::string_view text(ByteRange range) const;
  bool is_call_site(Span span) const;
  // "call_site", "def_site" or "mixed_site" for the bytes of the
  // invocation's own spans, however they resolve; empty for any other.
  std::string_view site_name(Span span) const;
  std::string_view site_name(ByteRange range) const;
  // Where a span's names resolve when that is not where its bytes stand
  // ("call_site" for a token's bytes resolved at the call site, "source"
  // for a site's bytes resolved where text stands); empty when it is.
  std::string_view resolved_elsewhere(ByteRange range) const;
  // The trees of a live stream, without consuming it (symbols interned in
  // the calling thread's store). A group's stream comes under a live handle
  // of the host, the same one on every call for the same stream. Such
  // handles are the test's own view and are not counted by live_streams()
  // until a request hands one to the host, from when on the library owns it.
  std::vector<TokenTree> trees(StreamHandle stream) const;
  // The trees of a live stream as the host keeps them, flat (a group
  // followed by its contents), without consuming it and without making a
  // handle or a span: the cheap view for reading large streams whole.
  std::vector<LexedTree> flat_trees(StreamHandle stream) const;
  // The source text the host would print for a stream (tokens joined by
  // single spaces where the source had space).
  std::string to_string(StreamHandle stream) const;

  // Handles still alive (not consumed or dropped), but for those that
  // trees() made for the test and no request has touched.
  size_t live_streams() const;

  // The requests served so far, in order, and their bytes as the library
  // sent them (tag and arguments).
  const std::vector<HostMethod>& requests() const;
  const std::vector<std::vector<uint8_t>>& request_bytes() const;
  void clear_requests();

  // Failure injection: the next request of `method` gets a failure reply
  // (`1` and the text, or `1 1` without one) and is not carried out; it is
  // still recorded in requests().
  void fail_next(HostMethod method, std::optional<std::string> text);
  // The next request of `method` gets these raw reply bytes instead.
  void reply_next_raw(HostMethod method, std::vector<uint8_t> bytes);

  // A GroupOpener that reads this host's streams directly, off the wire,
  // for grammar tests that run without an invocation.
  syntax::GroupOpener& direct_opener();

  // The generation this host serves.
  const wire::Profile& profile() const;

  struct Impl;

 private:
  Impl* impl_;
};

// The host's own buffers (its allocator, its grow and release functions,
// never the library's), counted process-wide.
struct HostBufferCounts {
  size_t made = 0, released = 0;
};
HostBufferCounts host_buffer_counts();
// Whether the buffer carries the host's own grow and release functions.
bool is_host_buffer(const Buffer& buffer);

// The result record of a run entry's returned buffer, decoded.
struct ResultRecord {
  bool panicked = false;
  std::optional<StreamHandle> stream;    // success
  std::optional<std::string> panic_text; // panic with a text
  std::vector<uint8_t> bytes;            // the raw record
};
// Decodes the record and releases the buffer through its own release
// function. Throws std::runtime_error on a malformed record.
ResultRecord take_result(Buffer buffer);

}  // namespace tavrin::testing
