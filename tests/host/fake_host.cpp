// The fake host: a token store behind handles, a source map behind spans,
// and the server side of the wire that answers the library's requests.
#include "host/fake_host.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "bridge/symbol_store.h"
#include "bridge/wire_profile.h"
#include "bridge/wire_types.h"
#include "host/host_buffer.h"
#include "host/host_wire.h"
#include "host/server_dispatch.h"

namespace tavrin::testing {
namespace {

using Storage = std::shared_ptr<const std::vector<LexedTree>>;

// A stream: a slice of a shared, never-changed list of trees. A clone or a
// group's stream shares the list; nothing is copied until a concat.
struct Slice {
  using Trees = std::vector<LexedTree>;
  // The list is flat: a group is followed directly by its contents, and its `end` is the index
  // just past them. These indices count from the start of the whole list, not of the slice.
  Storage store;
  // The default slice has no store at all, so test empty() before following `store`.
  uint32_t begin = 0, end = 0;
  bool empty() const { return begin == end; }
};

// Handle numbers, process-wide as rustc's counters are.
std::atomic<uint32_t> g_next_stream{1};
// Spans count from far above the streams' start, so a span handle sent where a stream is expected
// is normally not found instead of naming some other object.
std::atomic<uint32_t> g_next_span{0x40000000};

// The invocation's own spans, far past any stream's text.
constexpr uint32_t kSiteBase = 0xF0000000;
// Each site is as long as its name (8, 9 and 10 bytes), with gaps between them, so no two share
// bytes or touch.
constexpr ByteRange kDefSite{kSiteBase, kSiteBase + 8, Resolution::def_site};
constexpr ByteRange kCallSite{kSiteBase + 16, kSiteBase + 25, Resolution::call_site};
constexpr ByteRange kMixedSite{kSiteBase + 32, kSiteBase + 42, Resolution::mixed_site};

// Looking at `lo` is enough, because add_stream() keeps the source map below kSiteBase.
bool is_site(ByteRange r) { return r.lo >= kSiteBase; }

// Leaves the resolution out on purpose: a site resolved elsewhere still has the same bytes.
bool same_bytes(ByteRange a, ByteRange b) { return a.lo == b.lo && a.hi == b.hi; }

// The name of a site's bytes, however they resolve.
std::string_view site_text(ByteRange r) {
  // Only the exact range has a name. The empty range that span_start() makes of a site matches
  // none of the three and gives "".
  if (same_bytes(r, kDefSite)) return "def_site";
  if (same_bytes(r, kCallSite)) return "call_site";
  if (same_bytes(r, kMixedSite)) return "mixed_site";
  return "";
}

// Where the names under these bytes resolve of themselves: at the site
// they are, or where the text stands.
Resolution own_resolution(ByteRange r) {
  // Matches bytes only, so the call site's bytes resolved at the def site still give call_site
  // here. resolved_elsewhere() depends on that difference.
  for (const ByteRange site : {kDefSite, kCallSite, kMixedSite}) {
    if (same_bytes(r, site)) return site.resolution;
  }
  return Resolution::source;
}

std::string_view resolution_text(Resolution r) {
  switch (r) {
    case Resolution::source: return "source";
    case Resolution::def_site: return "def_site";
    case Resolution::call_site: return "call_site";
    case Resolution::mixed_site: return "mixed_site";
  }
  return "";
}

// Thrown for a handle that the store does not know, whether it was consumed before or never given
// out.
const char* kUseAfterFree = "use-after-free in `proc_macro` handle";

bool is_punct_char(uint8_t c) {
  // strchr also finds the terminating zero, so a zero byte has to be refused separately.
  return std::strchr("!#$%&'*+,-./:;<=>?@^|~", c) != nullptr && c != 0;
}

// Each byte from 0x80 up counts as a letter, without decoding the UTF-8. `$crate` passes only when
// it is not raw, and the names refused at the end are those that cannot be written with `r#`.
bool is_valid_ident(std::string_view s, bool raw) {
  if (s.empty()) return false;
  if (s == "$crate") return !raw;
  auto start = [](uint8_t c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80; };
  auto cont = [&](uint8_t c) { return start(c) || (c >= '0' && c <= '9'); };
  if (!start(static_cast<uint8_t>(s[0]))) return false;
  for (char c : s.substr(1)) {
    if (!cont(static_cast<uint8_t>(c))) return false;
  }
  if (raw && (s == "_" || s == "super" || s == "self" || s == "Self" || s == "crate")) return false;
  return true;
}

// Copies the trees [begin, end) of `from` to the end of `out`, moving the
// groups' end indices along.
void append_slice(std::vector<LexedTree>& out, const std::vector<LexedTree>& from, uint32_t begin,
                  uint32_t end) {
  // Signed, because the trees may move towards the front: with 2 trees in `out` and `begin` 5, the
  // shift is -3, and a group's end of 9 becomes 6. The slice must hold its groups whole, or their
  // ends would point past the copy.
  const auto shift = static_cast<int64_t>(out.size()) - begin;
  for (uint32_t i = begin; i < end; ++i) {
    out.push_back(from[i]);
    if (out.back().kind == TreeKind::Group) out.back().end = static_cast<uint32_t>(from[i].end + shift);
  }
}

// Calls f(tree, index) for each top-level tree of the slice.
template <class F>
void for_each_top(const Slice& s, F&& f) {
  const auto& v = *s.store;
  for (uint32_t i = s.begin; i < s.end;) {
    f(v[i], i);
    // A group's `end` leads straight to its next sibling, so nested trees are never passed to `f`.
    i = v[i].kind == TreeKind::Group ? v[i].end : i + 1;
  }
}

// Shares the store. A group at index 4 with end 9 has the contents [5, 9), and one with end 5
// gives an empty slice.
Slice child_slice(const Slice& s, uint32_t group_index) {
  return Slice{s.store, group_index + 1, (*s.store)[group_index].end};
}

// Opens groups through FakeHost::trees(), so no request is made or recorded and the opened stream
// is not consumed.
class DirectOpener final : public syntax::GroupOpener {
 public:
  explicit DirectOpener(const FakeHost& host) : host_(host) {}
  std::vector<TokenTree> open(StreamHandle stream) override { return host_.trees(stream); }

 private:
  const FakeHost& host_;
};

// A prepared reply, waiting for the first request of its method; serve() uses it once.
struct Injection {
  HostMethod method;
  std::vector<uint8_t> reply;
};

}  // namespace

// The constructor runs while the FakeHost itself is still being built, so `host` may only be
// stored there and not called.
struct FakeHost::Impl {
  Impl(const FakeHost& host, const wire::Profile& profile) : profile(profile), opener(host) {}

  // Held by reference, so the profile must outlive the host.
  const wire::Profile& profile;
  std::string source;
  std::unordered_map<uint32_t, Slice> streams;
  // Handles that trees() made for the test and no request has touched yet.
  std::unordered_set<uint32_t> inspection;
  // For a stream read by trees(): the handles given to its groups' streams.
  std::unordered_map<uint32_t, std::vector<uint32_t>> inspection_of;
  // Entries are never removed: unlike a stream, a span handle stays valid as long as the host.
  std::unordered_map<uint32_t, ByteRange> span_ranges;
  // Per resolution: the handle of each byte range.
  std::unordered_map<uint64_t, uint32_t> span_ids[kResolutionCount];
  // serve() appends to this list and to `request_bytes` together, so the same index in both means
  // the same request.
  std::vector<HostMethod> requests;
  std::vector<std::vector<uint8_t>> request_bytes;
  std::deque<Injection> injections;
  DirectOpener opener;

  // --- the store ---

  uint32_t add(Slice s) {
    // The new handle counts as the library's unless the caller also puts it into `inspection`, as
    // trees() does.
    const uint32_t h = g_next_stream.fetch_add(1);
    streams.emplace(h, std::move(s));
    return h;
  }

  // A stream named in a request: from now on it is the library's.
  const Slice& get(uint32_t h) {
    auto it = streams.find(h);
    // dispatch() turns this into a failure reply, so the library sees a panic of the host and the
    // test program goes on.
    if (it == streams.end()) throw HostPanic{kUseAfterFree};
    inspection.erase(h);
    return it->second;
  }

  // Consumes the handle: it leaves `streams` and `inspection` together, which keeps the second a
  // subset of the first for live_streams(). Slices that share the store are not affected.
  Slice take(uint32_t h) {
    auto it = streams.find(h);
    if (it == streams.end()) throw HostPanic{kUseAfterFree};
    Slice s = std::move(it->second);
    streams.erase(it);
    inspection.erase(h);
    inspection_of.erase(h);
    return s;
  }

  // For the test's own reading: no ownership changes hands.
  const Slice& peek(uint32_t h) const {
    auto it = streams.find(h);
    // A dead handle here is a mistake in the test and not in a request, hence a plain exception
    // and no HostPanic.
    if (it == streams.end()) throw std::runtime_error("fake host: no live stream " + std::to_string(h));
    return it->second;
  }

  uint32_t span_of(ByteRange r) {
    // Both ends fill the 64 bits: 0x10..0x20 gives 0x0000001000000020. The resolution finds no
    // room in the key and picks the map instead.
    const uint64_t key = (uint64_t{r.lo} << 32) | r.hi;
    // The 0 is only a placeholder until a fresh entry gets its number; an entry found keeps the
    // handle it has, which is what interns spans.
    auto [it, fresh] = span_ids[static_cast<size_t>(r.resolution)].try_emplace(key, 0);
    if (fresh) {
      it->second = g_next_span.fetch_add(1);
      span_ranges.emplace(it->second, r);
    }
    return it->second;
  }

  ByteRange range_of(uint32_t span) const {
    auto it = span_ranges.find(span);
    if (it == span_ranges.end()) throw HostPanic{kUseAfterFree};
    return it->second;
  }

  std::string text_of(ByteRange r) const {
    if (is_site(r)) return std::string(site_text(r));
    // The second test keeps the length below from wrapping around when the ends are reversed.
    if (r.hi > source.size() || r.lo > r.hi) return "";
    return source.substr(r.lo, r.hi - r.lo);
  }

  // --- the server: the store's side of the wire types ---

  using Trees = std::vector<LexedTree>;
  std::vector<uint8_t> serve(std::span<const uint8_t> bytes);
  void write_tree(ReplyWriter& w, const Slice& s, uint32_t index);
  void write_trees(ReplyWriter& w, const Slice& s);
  void read_tree(RequestReader& r, Trees& out);
  static Slice slice_of(Trees trees) {
    // Counted before the move below empties `trees`.
    const auto n = static_cast<uint32_t>(trees.size());
    return Slice{std::make_shared<const Trees>(std::move(trees)), 0, n};
  }
  uint32_t add(Trees trees) { return add(slice_of(std::move(trees))); }

  // --- the server: one handler per method served, named as in the table ---

  void ts_drop(const Slice&) {}
  // Copies two indices and a shared pointer. The clone gets a handle of its own, so consuming one
  // leaves the other live.
  Slice ts_clone(const Slice& s) { return s; }
  bool ts_is_empty(const Slice& s) { return s.empty(); }
  Fallible<Slice> ts_from_str(const std::string& text);
  std::string ts_to_string(const Slice& s) { return to_string(s); }
  Slice ts_from_token_tree(Trees tree) { return slice_of(std::move(tree)); }
  Slice ts_concat_trees(const std::optional<Slice>& base, const Trees& tail);
  Slice ts_concat_streams(const std::optional<Slice>& base, const std::vector<Slice>& streams);
  // The stream's top-level trees.
  Slice ts_into_trees(const Slice& s) { return s; }
  std::string span_debug(ByteRange r) {
    return "#0 bytes(" + std::to_string(r.lo) + ".." + std::to_string(r.hi) + ")";
  }
  // Always holds a value: a range without text gives an empty string and not nullopt.
  std::optional<std::string> span_source_text(ByteRange r) { return text_of(r); }
  ByteRangeValue span_byte_range(ByteRange r) { return {r.lo, r.hi}; }
  ByteRange span_source(ByteRange r) { return r; }
  // The bytes of `span`, the resolution of `at`: a span resolved where it
  // already resolves is the same span, under the same handle.
  ByteRange span_resolved_at(ByteRange span, ByteRange at) { return {span.lo, span.hi, at.resolution}; }
  // An empty range at the first byte, with the resolution kept: 3..7 becomes 3..3, and span_end()
  // makes it 7..7.
  ByteRange span_start(ByteRange r) { return {r.lo, r.lo, r.resolution}; }
  ByteRange span_end(ByteRange r) { return {r.hi, r.hi, r.resolution}; }
  std::optional<ByteRange> span_parent(ByteRange) { return std::nullopt; }

  // --- printing ---

  void print_level(const std::vector<LexedTree>& v, uint32_t begin, uint32_t end, std::string& out) const;
  void print_tree(const std::vector<LexedTree>& v, uint32_t i, std::string& out) const;
  std::string to_string(const Slice& s) const {
    std::string out;
    print_level(*s.store, s.begin, s.end, out);
    return out;
  }
};

// ---------------------------------------------------------------------------
// Printing

namespace {

// Returns 0 for a group without delimiters, which print_tree() takes as nothing to write.
char open_char(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis: return '(';
    case Delimiter::Brace: return '{';
    case Delimiter::Bracket: return '[';
    case Delimiter::None: break;
  }
  return 0;
}

char close_char(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis: return ')';
    case Delimiter::Brace: return '}';
    case Delimiter::Bracket: return ']';
    case Delimiter::None: break;
  }
  return 0;
}

// Whether the source map tells the spacing between two neighbours.
bool source_tells(ByteRange a, ByteRange b) { return !is_site(a) && !is_site(b) && !same_bytes(a, b); }

bool space_between(const LexedTree& a, const LexedTree& b) {
  // Must come first: a Joint punctuation sticks to its neighbour even when their places in the
  // source are apart.
  if (a.kind == TreeKind::Punct && a.spacing == Spacing::Joint) return false;
  // 3..7 followed by 7..8 prints no space, 3..7 followed by 8..9 prints one. Trees out of source
  // order differ as well and get a space.
  if (source_tells(a.span, b.span)) return a.span.hi != b.span.lo;
  const bool b_bracket = b.kind == TreeKind::Group && b.delimiter == Delimiter::Bracket;
  // Without positions to go by, this keeps `#[` and `#!` together; the test after it does the same
  // for `![`.
  if (a.kind == TreeKind::Punct && a.ch == '#' && (b_bracket || (b.kind == TreeKind::Punct && b.ch == '!'))) {
    return false;
  }
  if (a.kind == TreeKind::Punct && a.ch == '!' && b_bracket) return false;
  return true;
}

}  // namespace

void FakeHost::Impl::print_level(const std::vector<LexedTree>& v, uint32_t begin, uint32_t end,
                                 std::string& out) const {
  // The previous tree of this level. A group is compared as a whole by its span, not by its last
  // inner tree.
  const LexedTree* prev = nullptr;
  for (uint32_t i = begin; i < end;) {
    if (prev != nullptr && space_between(*prev, v[i])) out += ' ';
    print_tree(v, i, out);
    prev = &v[i];
    i = v[i].kind == TreeKind::Group ? v[i].end : i + 1;
  }
}

void FakeHost::Impl::print_tree(const std::vector<LexedTree>& v, uint32_t i, std::string& out) const {
  const LexedTree& t = v[i];
  switch (t.kind) {
    case TreeKind::Punct: out += t.ch; return;
    case TreeKind::Ident:
      // The text is kept without the prefix, so it has to be put back here.
      if (t.is_raw) out += "r#";
      out += t.text;
      return;
    case TreeKind::Literal: out += literal_source_form(t); return;
    case TreeKind::Group: break;
  }
  if (const char o = open_char(t.delimiter)) out += o;
  // An empty group prints its delimiters with nothing between them, whatever the source had there.
  if (i + 1 < t.end) {
    // The first and last inner trees against the delimiters.
    uint32_t last = i + 1;
    // Walks the siblings because the tree at `t.end - 1` may lie deep inside a nested group, and
    // its span would give the wrong gap before the closing delimiter.
    for (uint32_t k = i + 1; k < t.end; k = v[k].kind == TreeKind::Group ? v[k].end : k + 1) last = k;
    const LexedTree& first = v[i + 1];
    const bool inner_space_default = t.delimiter == Delimiter::Brace;
    // Compares the opening delimiter's end with the first tree's start: `(` at 0..1 and a tree at
    // 1..2 give no space. Where the source does not tell, only braces get one.
    const bool lead = source_tells(t.open, first.span) ? t.open.hi != first.span.lo : inner_space_default;
    const bool trail = source_tells(v[last].span, t.close) ? v[last].span.hi != t.close.lo : inner_space_default;
    if (lead && t.delimiter != Delimiter::None) out += ' ';
    print_level(v, i + 1, t.end, out);
    if (trail && t.delimiter != Delimiter::None) out += ' ';
  }
  if (const char c = close_char(t.delimiter)) out += c;
}

// ---------------------------------------------------------------------------
// The server

void FakeHost::Impl::write_tree(ReplyWriter& w, const Slice& s, uint32_t index) {
  // The leading bytes 0 to 3 and the order of the fields must stay in step with read_tree(), which
  // reads the same layout back.
  const LexedTree& t = (*s.store)[index];
  switch (t.kind) {
    case TreeKind::Group: {
      w.u8(0);
      w.u8(static_cast<uint8_t>(t.delimiter));
      const Slice inner = child_slice(s, index);
      // An empty group is sent as having no stream, so no handle is made that the library would
      // have to drop.
      if (inner.empty()) {
        w.u8(1);
      } else {
        w.u8(0);
        // Each write makes a new handle, owned by the library from here on and so counted by
        // live_streams().
        w.u32(add(inner));
      }
      w.u32(span_of(t.open));
      w.u32(span_of(t.close));
      w.u32(span_of(t.span));
      return;
    }
    case TreeKind::Punct:
      w.u8(1);
      w.u8(static_cast<uint8_t>(t.ch));
      w.boolean(t.spacing == Spacing::Joint);
      w.u32(span_of(t.span));
      return;
    case TreeKind::Ident:
      w.u8(2);
      w.str(t.text);
      w.boolean(t.is_raw);
      w.u32(span_of(t.span));
      return;
    case TreeKind::Literal:
      w.u8(3);
      w.u8(static_cast<uint8_t>(t.lit_kind));
      // Present only for the kinds that have hashes; read_tree() must ask the same question or
      // every later field would shift by a byte.
      if (lit_kind_has_hashes(t.lit_kind)) w.u8(t.hashes);
      w.str(t.text);
      if (t.has_suffix) {
        w.u8(0);
        w.str(t.suffix);
      } else {
        w.u8(1);
      }
      w.u32(span_of(t.span));
      return;
  }
}

// Decodes one tree that the library sends, consuming a group's stream
// handle as it is read (as rustc does: a failure later in the same request
// does not give it back).
void FakeHost::Impl::read_tree(RequestReader& r, std::vector<LexedTree>& out) {
  LexedTree t;
  switch (r.u8()) {
    case 0: {
      t.kind = TreeKind::Group;
      const uint8_t d = r.u8();
      // Checked before the cast, so that no value outside the enum gets into the store.
      if (d > 3) throw HostPanic{"malformed request: unknown delimiter " + std::to_string(d)};
      t.delimiter = static_cast<Delimiter>(d);
      Slice inner;
      // With no stream sent, `inner` keeps its null store; the empty() test below is what keeps
      // that from being followed.
      if (r.some()) inner = take(r.u32());
      t.open = range_of(r.u32());
      t.close = range_of(r.u32());
      t.span = range_of(r.u32());
      // Remembered as an index, because appending the contents may reallocate `out` and leave a
      // reference to the group dangling.
      const size_t at = out.size();
      out.push_back(std::move(t));
      if (!inner.empty()) append_slice(out, *inner.store, inner.begin, inner.end);
      // Known only once the contents are in: a group at index 2 with three trees inside ends at 6.
      out[at].end = static_cast<uint32_t>(out.size());
      return;
    }
    case 1: {
      t.kind = TreeKind::Punct;
      const uint8_t ch = r.u8();
      if (!is_punct_char(ch)) throw HostPanic{"unsupported character `" + std::string(1, static_cast<char>(ch)) + "`"};
      t.ch = static_cast<char>(ch);
      t.spacing = r.boolean() ? Spacing::Joint : Spacing::Alone;
      t.span = range_of(r.u32());
      break;
    }
    case 2: {
      t.kind = TreeKind::Ident;
      t.text = r.str();
      t.is_raw = r.boolean();
      // Checked once both the text and the raw flag are read, since some names are valid only
      // without `r#`.
      if (!is_valid_ident(t.text, t.is_raw)) {
        throw HostPanic{"`" + std::string(t.is_raw ? "r#" : "") + t.text + "` is not a valid identifier"};
      }
      t.span = range_of(r.u32());
      break;
    }
    case 3: {
      t.kind = TreeKind::Literal;
      const uint8_t k = r.u8();
      if (k > 10) throw HostPanic{"malformed request: unknown literal kind " + std::to_string(k)};
      t.lit_kind = static_cast<LitKind>(k);
      if (lit_kind_has_hashes(t.lit_kind)) t.hashes = r.u8();
      t.text = r.str();
      if (r.some()) {
        t.has_suffix = true;
        t.suffix = r.str();
      }
      t.span = range_of(r.u32());
      break;
    }
    default:
      throw HostPanic{"malformed request: unknown token tree kind"};
  }
  // Reached by the single tokens only; a group has already been pushed, ahead of its contents.
  out.push_back(std::move(t));
}

void FakeHost::Impl::write_trees(ReplyWriter& w, const Slice& s) {
  uint64_t n = 0;
  // The count goes ahead of the trees, so the level is walked twice. `a (b c)` counts 2, as the
  // group's contents travel under their own handle.
  for_each_top(s, [&](const LexedTree&, uint32_t) { ++n; });
  w.usize(n);
  for_each_top(s, [&](const LexedTree&, uint32_t i) { write_tree(w, s, i); });
}

Fallible<Slice> FakeHost::Impl::ts_from_str(const std::string& text) {
  std::vector<LexedTree> trees;
  try {
    trees = lex(text);
  } catch (const LexError& e) {
    // Text that does not lex is an ordinary answer, returned as a value, and not a HostPanic.
    return HostError{e.what()};
  }
  // Lexed text gets the call-site span, as rustc gives it.
  for (auto& t : trees) t.span = t.open = t.close = kCallSite;
  return slice_of(std::move(trees));
}

namespace {

// Builds a new list and leaves the base's alone, since clones and group streams may still share
// it.
Slice::Trees concat(const std::optional<Slice>& base, const Slice::Trees& tail) {
  Slice::Trees all;
  if (base && !base->empty()) append_slice(all, *base->store, base->begin, base->end);
  append_slice(all, tail, 0, static_cast<uint32_t>(tail.size()));
  return all;
}

}  // namespace

Slice FakeHost::Impl::ts_concat_trees(const std::optional<Slice>& base, const Trees& tail) {
  return slice_of(concat(base, tail));
}

Slice FakeHost::Impl::ts_concat_streams(const std::optional<Slice>& base, const std::vector<Slice>& streams) {
  Trees tail;
  for (const Slice& s : streams) {
    // An empty slice may have no store to follow, and adds nothing anyway.
    if (!s.empty()) append_slice(tail, *s.store, s.begin, s.end);
  }
  // The streams were flattened into one list in order, each group's end already moved to fit it;
  // concat() moves the ends once more to stand behind the base.
  return slice_of(concat(base, tail));
}

std::vector<uint8_t> FakeHost::Impl::serve(std::span<const uint8_t> bytes) {
  RequestReader r(bytes);
  const HostMethod method = read_method(r, profile);
  // Recorded before anything is carried out, so requests that fail or get a prepared reply show up
  // in the lists too.
  requests.push_back(method);
  request_bytes.emplace_back(bytes.begin(), bytes.end());
  // The oldest entry of this method wins, and entries of other methods stay queued. With replies
  // waiting for A, B and A, a request of B takes the second and leaves both of A.
  for (auto it = injections.begin(); it != injections.end(); ++it) {
    if (it->method == method) {
      // Moved out before the erase destroys the entry. The request's arguments are not read in
      // this case, so the handles it names stay live.
      std::vector<uint8_t> reply = std::move(it->reply);
      injections.erase(it);
      return reply;
    }
  }
  return serve_method(*this, method, profile, r);
}

namespace {

// The same layout as failure() in wire_edits.cpp: 1, then 0 and the text, or 1 1 without one.
std::vector<uint8_t> failure_reply(const std::optional<std::string>& text) {
  ReplyWriter w;
  w.u8(1);
  if (text) {
    w.u8(0);
    w.str(*text);
  } else {
    w.u8(1);
  }
  return std::move(w).take();
}

// The host's request function: the reply goes into the buffer it was
// given, grown through that buffer's own function, as rustc does it.
Buffer dispatch(void* env, Buffer request) noexcept {
  // `env` is the Impl that config() put into the BridgeConfig, so the host must outlive the
  // invocation.
  auto& host = *static_cast<FakeHost::Impl*>(env);
  std::vector<uint8_t> reply;
  // The function is noexcept, so an exception that got out would end the program; both kinds
  // become failure replies instead.
  try {
    reply = host.serve({request.data, request.len});
  } catch (const HostPanic& p) {
    reply = failure_reply(p.text);
  } catch (const std::exception& e) {
    reply = failure_reply(std::string(e.what()));
  }
  // Only after serve() has read the request from this buffer. The old bytes go, the storage stays
  // for the reply.
  request.len = 0;
  append_through_own_reserve(request, reply.data(), reply.size());
  return request;
}

}  // namespace

// ---------------------------------------------------------------------------
// The test's side

FakeHost::FakeHost(const wire::Profile& profile) : impl_(new Impl(*this, profile)) {}
// Handles and configs given out by this host are of no use from here on, since the store goes with
// it.
FakeHost::~FakeHost() { delete impl_; }

StreamHandle FakeHost::add_stream(std::string_view source, LexOptions options) {
  const size_t base = impl_->source.size();
  // Tested before `base` is cut down to 32 bits; the 1 is for the line break.
  if (base + source.size() + 1 >= kSiteBase) throw std::runtime_error("fake host: source map is full");
  // Lexed before the text is appended, so that a lexing error leaves the source map as it was.
  std::vector<LexedTree> trees = lex(source, static_cast<uint32_t>(base), options);
  impl_->source.append(source);
  // Keeps spans of neighbouring streams from touching: after a first text of 3 bytes, the next
  // starts at 4.
  impl_->source += '\n';
  const auto n = static_cast<uint32_t>(trees.size());
  return StreamHandle{impl_->add(Slice{std::make_shared<const std::vector<LexedTree>>(std::move(trees)), 0, n})};
}

// The spans are interned, so every call gives the same three handles.
ExpnGlobals FakeHost::globals() const {
  return ExpnGlobals{Span{impl_->span_of(kDefSite)}, Span{impl_->span_of(kCallSite)},
                     Span{impl_->span_of(kMixedSite)}};
}

BridgeConfig FakeHost::config(StreamHandle args, StreamHandle item, bool force_show_panics) {
  const ExpnGlobals g = globals();
  Buffer input = host_buffer_new(32);
  ReplyWriter w;
  // The order is part of the format: def, call and mixed site, then the two streams, 20 bytes in
  // all.
  for (uint32_t h : {g.def_site.handle, g.call_site.handle, g.mixed_site.handle, args.handle, item.handle}) {
    w.u32(h);
  }
  const std::vector<uint8_t> bytes = std::move(w).take();
  append_through_own_reserve(input, bytes.data(), bytes.size());
  return BridgeConfig{input, &dispatch, impl_, force_show_panics};
}

ByteRange FakeHost::range(Span span) const {
  auto it = impl_->span_ranges.find(span.handle);
  if (it == impl_->span_ranges.end()) throw std::runtime_error("fake host: unknown span " + std::to_string(span.handle));
  return it->second;
}

std::string_view FakeHost::text(Span span) const { return text(range(span)); }

std::string_view FakeHost::text(ByteRange r) const {
  // Sites come first, since their offsets lie past the end of the source map and would give an
  // empty text.
  if (const std::string_view site = site_name(r); !site.empty()) return site;
  if (r.hi > impl_->source.size() || r.lo > r.hi) return {};
  // A view into the source map, which the next add_stream() may reallocate; copy the text to keep
  // it longer.
  return std::string_view(impl_->source).substr(r.lo, r.hi - r.lo);
}

std::string_view FakeHost::site_name(Span span) const { return site_name(range(span)); }

std::string_view FakeHost::site_name(ByteRange r) const { return site_text(r); }

std::string_view FakeHost::resolved_elsewhere(ByteRange r) const {
  // The bytes of a token resolved at the call site give "call_site"; the call site's own span
  // gives an empty view.
  return r.resolution == own_resolution(r) ? std::string_view() : resolution_text(r.resolution);
}

bool FakeHost::is_call_site(Span span) const {
  auto it = impl_->span_ranges.find(span.handle);
  // An unknown handle gives false here, where range() throws.
  return it != impl_->span_ranges.end() && it->second == kCallSite;
}

std::vector<TokenTree> FakeHost::trees(StreamHandle stream) const {
  Impl& h = *impl_;
  const Slice s = h.peek(stream.handle);
  // The reference stays good through the loop: add() inserts into `streams`, and nothing here
  // inserts into `inspection_of`.
  std::vector<uint32_t>& groups = h.inspection_of[stream.handle];
  // Numbers the groups that have contents, in order. The list of trees never changes, so a group
  // has the same number on every call.
  size_t group_no = 0;
  std::vector<TokenTree> out;
  for_each_top(s, [&](const LexedTree& t, uint32_t i) {
    switch (t.kind) {
      case TreeKind::Group: {
        Group g;
        g.delimiter = t.delimiter;
        const Slice inner = child_slice(s, i);
        if (!inner.empty()) {
          // Stream handles count from 1, so the 0 is never found in `streams` and the test below
          // makes a real handle for it.
          if (group_no >= groups.size()) groups.push_back(0);
          uint32_t& handle = groups[group_no++];
          // Also true when a request has consumed the handle given out earlier; the group then
          // gets a new one.
          if (!h.streams.contains(handle)) {
            handle = h.add(inner);
            h.inspection.insert(handle);
          }
          g.stream = StreamHandle{handle};
        }
        g.span = DelimSpan{Span{h.span_of(t.open)}, Span{h.span_of(t.close)}, Span{h.span_of(t.span)}};
        out.emplace_back(g);
        return;
      }
      case TreeKind::Punct:
        out.emplace_back(Punct{t.ch, t.spacing, Span{h.span_of(t.span)}});
        return;
      case TreeKind::Ident:
        out.emplace_back(Ident{symbols::intern(t.text), t.is_raw, Span{h.span_of(t.span)}});
        return;
      case TreeKind::Literal: {
        Literal l;
        l.kind = t.lit_kind;
        l.hashes = t.hashes;
        l.symbol = symbols::intern(t.text);
        if (t.has_suffix) l.suffix = symbols::intern(t.suffix);
        l.span = Span{h.span_of(t.span)};
        out.emplace_back(l);
        return;
      }
    }
  });
  return out;
}

std::vector<LexedTree> FakeHost::flat_trees(StreamHandle stream) const {
  const Slice& s = impl_->peek(stream.handle);
  std::vector<LexedTree> out;
  // The copy starts at index 0, so the ends move along: in a slice that begins at 5, a group's end
  // of 8 becomes 3.
  append_slice(out, *s.store, s.begin, s.end);
  return out;
}

std::string FakeHost::to_string(StreamHandle stream) const { return impl_->to_string(impl_->peek(stream.handle)); }

// Cannot wrap, because each handle in `inspection` is also in `streams`.
size_t FakeHost::live_streams() const { return impl_->streams.size() - impl_->inspection.size(); }

const std::vector<HostMethod>& FakeHost::requests() const { return impl_->requests; }
const std::vector<std::vector<uint8_t>>& FakeHost::request_bytes() const { return impl_->request_bytes; }
void FakeHost::clear_requests() {
  // Both lists are cleared together to keep their indices matching.
  impl_->requests.clear();
  impl_->request_bytes.clear();
}

void FakeHost::fail_next(HostMethod method, std::optional<std::string> text) {
  // The reply is encoded now and queued, so several calls for one method fail that many requests
  // in turn.
  impl_->injections.push_back(Injection{method, failure_reply(text)});
}

void FakeHost::reply_next_raw(HostMethod method, std::vector<uint8_t> bytes) {
  impl_->injections.push_back(Injection{method, std::move(bytes)});
}

syntax::GroupOpener& FakeHost::direct_opener() { return impl_->opener; }

const wire::Profile& FakeHost::profile() const { return impl_->profile; }

ResultRecord take_result(Buffer buffer) {
  ResultRecord rec;
  rec.bytes.assign(buffer.data, buffer.data + buffer.len);
  // Released before the record is checked, so a malformed one does not leak the buffer; the bytes
  // were copied out above.
  buffer.drop(buffer);
  const auto& b = rec.bytes;
  auto malformed = [&] { return std::runtime_error("malformed result record of " + std::to_string(b.size()) + " bytes"); };
  // First byte: 0 for success, 1 for a panic. Second byte: 0 when a stream or text follows, 1 when
  // none does.
  if (b.size() < 2 || b[0] > 1 || b[1] > 1) throw malformed();
  rec.panicked = b[0] == 1;
  const bool present = b[1] == 0;
  if (!rec.panicked) {
    if (present) {
      // Two leading bytes and a u32 handle, little-endian: 05 01 00 00 is handle 0x105. Bytes left
      // over are as malformed as missing ones.
      if (b.size() != 6) throw malformed();
      uint32_t h = 0;
      for (int i = 0; i < 4; ++i) h |= uint32_t{b[2 + i]} << (8 * i);
      rec.stream = StreamHandle{h};
    } else if (b.size() != 2) {
      throw malformed();
    }
  } else if (present) {
    if (b.size() < 10) throw malformed();
    uint64_t n = 0;
    for (int i = 0; i < 8; ++i) n |= uint64_t{b[2 + i]} << (8 * i);
    // Subtracting from the size, which is at least 10 here, avoids the overflow that adding 10 to
    // a huge `n` could cause.
    if (b.size() - 10 != n) throw malformed();
    rec.panic_text = std::string(b.begin() + 10, b.end());
  } else if (b.size() != 2) {
    throw malformed();
  }
  return rec;
}

}  // namespace tavrin::testing
