// The run entry and the thread's bridge, driven by the fake host: result
// records, the slot's states, panics and their output, host failures,
// malformed input, threads, the symbol store and buffer ownership.
//
// The panic-output hook is process-wide and takes the show-panics flag of
// the process's first invocation. Every invocation in this process runs
// with the flag clear; the flag's own test runs in fresh child processes.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <ostream>
#include <tuple>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/bridge_slot.h"
#include "bridge/host_call.h"
#include "bridge/host_requests.h"
#include "bridge/panic.h"
#include "bridge/run_entry.h"
#include "bridge/symbol_store.h"
#include "bridge/wire_profile.h"
#include "each_generation.h"
#include "host/fake_host.h"
#include "host/host_buffer.h"
#include "host/text_requests.h"
#include "heap_in_use.h"
#include "host/token_dump.h"
#include "thread_rendezvous.h"

namespace tavrin {
namespace {

using testing::FakeHost;
using testing::ResultRecord;
using testing::take_result;

// One host with an argument and an item stream, ready for an invocation.
struct Invocation {
  // Must stay the first member: the initializers of `args` and `item` below call it, and members
  // are initialized in the order of declaration.
  FakeHost host;
  StreamHandle args = host.add_stream("C_name");
  StreamHandle item = host.add_stream("fn f() { g(1) }");

  // Returns the raw result buffer, still to be released. The caller passes it to take_result
  // exactly once, after any look at where the buffer came from.
  Buffer run(AttrExpansion expand) { return run_attr_invocation(host.config(args, item), expand); }
  ResultRecord result(AttrExpansion expand) { return take_result(run(expand)); }
};

// The wire's byte order, lowest byte first: 0x01020304 becomes 4, 3, 2, 1. Spelled out by hand so
// that the expected bytes do not depend on the codec under test.
std::vector<uint8_t> le32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

// --- expansions ---------------------------------------------------------

std::vector<std::optional<std::string>> g_absent_texts;

// Hands back the handle it was given, so the drop of `args` is the one request the host sees and
// the result must name the very same stream.
std::optional<StreamHandle> echo_item(StreamHandle args, StreamHandle item) {
  host::ts_drop(args);
  return item;
}

// Reading the trees consumes `item`, so there is nothing left to drop. Without a base stream the
// concatenation makes a new one, with a handle of its own.
std::optional<StreamHandle> rebuild_item(StreamHandle args, StreamHandle item) {
  host::ts_drop(args);
  const auto trees = host::ts_into_trees(item);
  return host::ts_concat_trees(std::nullopt, trees);
}

std::optional<StreamHandle> empty_output(StreamHandle args, StreamHandle item) {
  host::ts_drop(args);
  host::ts_drop(item);
  return std::nullopt;
}

std::optional<StreamHandle> panic_abc(StreamHandle args, StreamHandle) {
  // After a request, so that the input buffer has served the bridge.
  host::ts_drop(args);
  panic("abc");
}

// The thrown value is no Panic and so has no text to report. Neither stream is dropped and no
// request is made before the throw.
std::optional<StreamHandle> throw_int(StreamHandle, StreamHandle) { throw 42; }

std::optional<StreamHandle> panic_without_text(StreamHandle, StreamHandle) { resume_unwind(std::nullopt); }

// Leaves `args` undropped and returns nothing, as the tests that use it look only at what becomes
// of a failed ts_into_trees.
std::optional<StreamHandle> into_trees_of_item(StreamHandle, StreamHandle item) {
  host::ts_into_trees(item);
  return std::nullopt;
}

// Outlives a single run, so a test clears it before each invocation whose expansion must not be
// called.
bool g_expansion_ran = false;
std::optional<StreamHandle> note_run(StreamHandle, StreamHandle) {
  g_expansion_ran = true;
  return std::nullopt;
}

// --- result records and the slot ---------------------------------------

TAVRIN_TEST_EACH_GENERATION(RunEntry);
TAVRIN_TEST_EACH_GENERATION(BridgeAccess);
TAVRIN_TEST_EACH_GENERATION(SymbolStore);


TEST_P(RunEntry, SuccessRecordNamesTheOutputAndLeavesTheSlotIdle) {
  Invocation inv;
  ASSERT_EQ(slot_state(), SlotState::Idle);
  const ResultRecord r = inv.result(&echo_item);
  // The first 0 says that there was no panic, the second that an output follows, and then comes
  // its handle in four bytes. For handle 2 the record would be 0, 0, 2, 0, 0, 0.
  std::vector<uint8_t> expected = {0, 0};
  const auto handle = le32(inv.item.handle);
  expected.insert(expected.end(), handle.begin(), handle.end());
  EXPECT_EQ(r.bytes, expected);
  EXPECT_FALSE(r.panicked);
  EXPECT_EQ(r.stream, inv.item);
  EXPECT_EQ(slot_state(), SlotState::Idle);
  EXPECT_FALSE(is_available());
  // The item alone is left: the expansion dropped the arguments, and the output is the item
  // itself.
  EXPECT_EQ(inv.host.live_streams(), 1u);
  EXPECT_EQ(inv.host.requests(), std::vector<HostMethod>{HostMethod::ts_drop});
}

TEST_P(RunEntry, OutputBuiltOverTheWireComesBackWhole) {
  Invocation inv;
  // Taken before the run, because the expansion consumes the item and its handle names no live
  // stream afterwards. The default form shows byte ranges, so the comparison covers spans as well
  // as tokens.
  const std::string before = testing::dump(inv.host, inv.item);
  const ResultRecord r = inv.result(&rebuild_item);
  ASSERT_TRUE(r.stream.has_value()) << r.panic_text.value_or("");
  EXPECT_NE(r.stream, inv.item);
  EXPECT_EQ(testing::dump(inv.host, *r.stream), before);
  // The rebuilt stream replaces the item one for one; a second live stream would mean that the
  // consumed item or the dropped arguments had stayed in the host's store.
  EXPECT_EQ(inv.host.live_streams(), 1u);
}

TEST_P(RunEntry, EmptyOutputRecord) {
  Invocation inv;
  const ResultRecord r = inv.result(&empty_output);
  // No panic, then the Option tag 1 for an absent output. No handle follows, so the record ends
  // after two bytes.
  EXPECT_EQ(r.bytes, (std::vector<uint8_t>{0, 1}));
  EXPECT_FALSE(r.panicked);
  EXPECT_FALSE(r.stream.has_value());
  EXPECT_EQ(inv.host.live_streams(), 0u);
}

TEST_P(RunEntry, PanicWithTextIsReportedAndNotPrinted) {
  Invocation inv;
  ::testing::internal::CaptureStderr();
  const ResultRecord r = inv.result(&panic_abc);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  // 1 for a panic, 0 for a text being present, the text's length 3 as eight bytes with the lowest
  // first, and then the three bytes of the text.
  EXPECT_EQ(r.bytes, (std::vector<uint8_t>{1, 0, 3, 0, 0, 0, 0, 0, 0, 0, 'a', 'b', 'c'}));
  EXPECT_TRUE(r.panicked);
  EXPECT_EQ(r.panic_text, "abc");
  EXPECT_EQ(printed, "");
  EXPECT_EQ(slot_state(), SlotState::Idle);
}

TEST_P(RunEntry, PanicWithoutTextGivesNoText) {
  // A foreign exception and a panic raised without a text reach the run entry by different ways
  // but must give the same two-byte record: a panic, then no text.
  for (AttrExpansion expand : {&throw_int, &panic_without_text}) {
    Invocation inv;
    ::testing::internal::CaptureStderr();
    const ResultRecord r = inv.result(expand);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(r.bytes, (std::vector<uint8_t>{1, 1}));
    EXPECT_EQ(slot_state(), SlotState::Idle);
  }
}

// --- the bridge's own panics --------------------------------------------

TEST_P(BridgeAccess, OperationOutsideAnInvocationPanicsAndIsPrinted) {
  // Once an invocation has run, the installed hook is the one to print it.
  Invocation inv;
  // Its two drops are the two requests counted at the end of the test, so a third one there would
  // have come from the operations below.
  inv.result(&empty_output);
  for (int op = 0; op < 2; ++op) {
    ::testing::internal::CaptureStderr();
    std::optional<std::string> text;
    try {
      if (op == 0) {
        // The handle was already dropped by the invocation, which does not matter here: the panic
        // comes before a request is written, so the host never looks it up.
        host::ts_drop(inv.args);
      } else {
        // Reads the bridge's globals and makes no request, so this round covers the access to the
        // slot by itself.
        call_site();
      }
    } catch (const Panic& p) {
      text = p.text;
    }
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(text, "procedural macro API is used outside of a procedural macro");
    // Looks for the text inside the output and does not compare the whole, because the hook may
    // write more around the message.
    EXPECT_NE(printed.find("procedural macro API is used outside of a procedural macro"), std::string::npos)
        << printed;
    EXPECT_EQ(slot_state(), SlotState::Idle);
  }
  // Nothing reached the host.
  EXPECT_EQ(inv.host.requests().size(), 2u);
}

struct NestedSeen {
  std::optional<std::string> text;
  SlotState after = SlotState::Idle;
  bool same_bridge = false;
  std::string printed;
};
NestedSeen g_nested;

std::optional<StreamHandle> nested_operation(StreamHandle args, StreamHandle item) {
  // The address is kept beyond the call on purpose, to see later whether the thread still has the
  // same bridge object.
  Bridge* before = with_bridge([](Bridge& b) { return &b; });
  // A snapshot of the fields. `before` points at the live bridge, so comparing through that
  // pointer alone could not show that a field had changed.
  const Bridge copy = *before;
  ::testing::internal::CaptureStderr();
  try {
    // The outer with_bridge holds the slot while ts_drop asks for it again. The inner access
    // panics before anything is sent, and the exception unwinds through the outer call to the
    // handler below.
    with_bridge([&](Bridge&) { host::ts_drop(args); });
  } catch (const Panic& p) {
    g_nested.text = p.text;
  }
  g_nested.printed = ::testing::internal::GetCapturedStderr();
  // Read after the exception has left the outer with_bridge: the unwinding itself has to put the
  // slot back to Ready, or later requests of the same invocation would be refused.
  g_nested.after = slot_state();
  const Bridge* now = with_bridge([](Bridge& b) { return &b; });
  g_nested.same_bridge = now == before && now->dispatch == copy.dispatch && now->env == copy.env &&
                         now->globals.call_site == copy.globals.call_site &&
                         now->buffer.data == copy.buffer.data && now->buffer.len == copy.buffer.len;
  // The bridge still serves requests.
  host::ts_drop(args);
  return item;
}

TEST_P(BridgeAccess, OperationInsideAnotherPanicsAndTheSlotIsReadyAgain) {
  Invocation inv;
  // The global keeps what the previous generation's run saw, and stale values could satisfy the
  // checks below.
  g_nested = {};
  const ResultRecord r = inv.result(&nested_operation);
  EXPECT_EQ(g_nested.text, "procedural macro API is used while it's already in use");
  EXPECT_EQ(g_nested.after, SlotState::Ready);
  EXPECT_TRUE(g_nested.same_bridge);
  // This panic is raised while an invocation is running with the flag clear, so it stays silent,
  // unlike the one raised outside an invocation.
  EXPECT_EQ(g_nested.printed, "");
  EXPECT_EQ(r.stream, inv.item);
  // Only the second drop reached the host.
  EXPECT_EQ(inv.host.requests(), std::vector<HostMethod>{HostMethod::ts_drop});
  EXPECT_EQ(inv.host.live_streams(), 1u);
}

std::optional<StreamHandle> nested_unhandled(StreamHandle args, StreamHandle) {
  // Nothing here catches the inner panic. It passes through with_bridge and the expansion, and the
  // run entry turns it into the result record.
  return with_bridge([&](Bridge&) { return host::ts_clone(args); });
}

TEST_P(BridgeAccess, NestedOperationLeftUncaughtBecomesTheInvocationsPanic) {
  Invocation inv;
  ::testing::internal::CaptureStderr();
  const ResultRecord r = inv.result(&nested_unhandled);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(r.panic_text, "procedural macro API is used while it's already in use");
  EXPECT_EQ(slot_state(), SlotState::Idle);
}

// --- host failures --------------------------------------------------------

TEST_P(BridgeAccess, HostFailureComesBackAsThePanicTextUnprinted) {
  Invocation inv;
  // Fails the next ts_into_trees alone, which is the only request that this expansion makes.
  inv.host.fail_next(HostMethod::ts_into_trees, "the host's own words");
  ::testing::internal::CaptureStderr();
  ResultRecord r = inv.result(&into_trees_of_item);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(r.panic_text, "the host's own words");
  EXPECT_EQ(slot_state(), SlotState::Idle);

  // A fresh host for the second round, so that the failed request of the first leaves nothing
  // behind that could affect it. A failure without a text has to arrive as a panic without one.
  Invocation without_text;
  without_text.host.fail_next(HostMethod::ts_into_trees, std::nullopt);
  r = without_text.result(&into_trees_of_item);
  EXPECT_EQ(r.bytes, (std::vector<uint8_t>{1, 1}));
}

TEST_P(BridgeAccess, UseAfterFreeOfAHandleComesBackFromTheHost) {
  Invocation inv;
  const ResultRecord r = inv.result([](StreamHandle args, StreamHandle) -> std::optional<StreamHandle> {
    host::ts_drop(args);
    // The first drop has taken the handle out of the host's store, so the second request does
    // travel and the refusal is the host's. The client keeps no record of dropped handles that
    // would stop it earlier.
    host::ts_drop(args);
    return std::nullopt;
  });
  EXPECT_EQ(r.panic_text, "use-after-free in `proc_macro` handle");
}

// Tries both methods and catches each panic separately, so that the first refusal does not keep
// the second request from being made. The texts are stored in the order of the calls.
std::optional<StreamHandle> request_span_file_and_source_file_path(StreamHandle args, StreamHandle item) {
  host::ts_drop(args);
  try {
    host::request<HostMethod::span_file>(call_site());
  } catch (const Panic& p) {
    g_absent_texts.push_back(p.text);
  }
  try {
    // The number needs only to be nonzero. The request is either held back by the client or
    // refused by the fake host as a method it does not serve, so the handle is not looked up.
    host::request<HostMethod::source_file_path>(wire::SourceFileHandle{1});
  } catch (const Panic& p) {
    g_absent_texts.push_back(p.text);
  }
  return item;
}

// A method that the bridge's generation lacks is never sent: the older host
// would take its neighbour's tag for it.
TEST_P(BridgeAccess, AMethodTheGenerationLacksIsNeverSent) {
  struct Expected {
    std::vector<std::optional<std::string>> texts;
    HostMethod sent;  // the one of the two that the generation has
  };
  // The two refusals come from different places. \"Not available\" is the client's, raised before
  // sending, while \"does not serve\" is the host's and shows that the request arrived. Generation
  // 1 lacks span_file and generation 2 lacks source_file_path.
  const std::map<int, Expected> rows = {
      {1,
       {{"host method `span_file` is not available in wire generation 1",
         "the fake host does not serve `source_file_path`"},
        HostMethod::source_file_path}},
      {2,
       {{"the fake host does not serve `span_file`",
         "host method `source_file_path` is not available in wire generation 2"},
        HostMethod::span_file}},
  };
  const Expected* expected = testing::row_for_generation(rows);
  // Stops the test for a generation without a row, since the pointer is dereferenced below.
  ASSERT_NE(expected, nullptr);
  Invocation inv;
  g_absent_texts.clear();
  ::testing::internal::CaptureStderr();
  const ResultRecord r = inv.result(&request_span_file_and_source_file_path);
  ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(r.panicked) << r.panic_text.value_or("");
  EXPECT_EQ(g_absent_texts, expected->texts);
  // The host lists a request even if it then refuses to serve it, so the method that was sent
  // appears here and the one held back by the client does not.
  EXPECT_EQ(inv.host.requests(), (std::vector<HostMethod>{HostMethod::ts_drop, expected->sent}));
}

// --- malformed input --------------------------------------------------------

struct MalformedCase {
  const char* name;
  size_t keep_bytes;   // the input record cut to this length
  // Each field is four bytes wide, and five of them make the whole record of 20 bytes. As the
  // cases show, field 1 is the call site, field 3 the arguments and field 4 the item.
  int zero_field;      // -1, or the field (0..4) set to 0
  size_t extra_bytes;  // bytes added after the record
  const char* text;
};

TEST_P(RunEntry, MalformedInputGivesAPanicRecordAndNoCall) {
  const MalformedCase cases[] = {
      {"empty", 0, -1, 0, "malformed message from the host: it ends too early (the input record)"},
      {"cut", 8, -1, 0, "malformed message from the host: it ends too early (the input record)"},
      {"item_cut", 19, -1, 0, "malformed message from the host: it ends too early (the input record)"},
      {"zero_call_site", 20, 1, 0, "malformed message from the host: a zero span handle (the input record)"},
      {"zero_args", 20, 3, 0, "malformed message from the host: a zero token stream handle (the input record)"},
      {"zero_item", 20, 4, 0, "malformed message from the host: a zero token stream handle (the input record)"},
      {"trailing", 20, -1, 3, "malformed message from the host: 3 bytes left over (the input record)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Invocation inv;
    BridgeConfig config = inv.host.config(inv.args, inv.item);
    // Shortens the record without touching its storage. A length of 19 leaves four whole fields
    // and three bytes of the item's handle, the closest cut to a complete record.
    config.input.len = c.keep_bytes;
    // Field 3, for example, covers bytes 12 to 15. All four must be cleared, as a single nonzero
    // byte would leave a valid handle.
    if (c.zero_field >= 0) std::fill_n(config.input.data + 4 * c.zero_field, 4, 0);
    const std::vector<uint8_t> extra(c.extra_bytes, 0x7f);
    // The append may grow the buffer. The counts are taken after it, so that the comparison at the
    // end covers the run and take_result alone.
    testing::append_through_own_reserve(config.input, extra.data(), extra.size());
    const auto counts = testing::host_buffer_counts();
    g_expansion_ran = false;
    // Read before the bridge is entered, the record's panic meets an idle
    // slot and is printed, as rustc's own client would print it.
    ::testing::internal::CaptureStderr();
    const Buffer out = run_attr_invocation(config, &note_run);
    ::testing::internal::GetCapturedStderr();
    // The panic came before the bridge: the record is in the input buffer.
    EXPECT_TRUE(testing::is_host_buffer(out));
    // Consumes `out`, so the check for the host's buffer has to come before it and the check of
    // the released count after it.
    const ResultRecord r = take_result(out);
    EXPECT_FALSE(g_expansion_ran);
    EXPECT_EQ(r.panic_text, c.text);
    EXPECT_EQ(slot_state(), SlotState::Idle);
    EXPECT_EQ(testing::host_buffer_counts().released, counts.released + 1);
    EXPECT_TRUE(inv.host.requests().empty());
  }
}

// --- requests and replies on the wire ------------------------------------------

// Bytes put together by hand, as the host's bridge sources define them.
struct Bytes {
  // The methods return a reference to the object so that calls can be chained. In a chain that
  // starts from a temporary `Bytes()`, the result must be copied within the same expression, as
  // the callers do, because the temporary ends with it.
  std::vector<uint8_t> v;
  Bytes& u8(std::initializer_list<uint8_t> bytes) {
    v.insert(v.end(), bytes);
    return *this;
  }
  Bytes& u32(uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
    return *this;
  }
  // Eight bytes whatever the width of size_t on the machine that runs the tests.
  Bytes& usize(uint64_t x) {
    for (int i = 0; i < 8; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
    return *this;
  }
  // The length counts bytes and not characters: the two-byte \"\\xC3\\xA9\" is written with length
  // 2.
  Bytes& str(std::string_view s) {
    usize(s.size());
    v.insert(v.end(), s.begin(), s.end());
    return *this;
  }
  Bytes& then(const Bytes& more) {
    v.insert(v.end(), more.v.begin(), more.v.end());
    return *this;
  }
};

// The handles the host gave the expansion below.
struct WireHandles {
  StreamHandle copy, one, both, lexed;
  Span site, def, resolved;
};
WireHandles g_wire;

// The order of the requests is the order of the expected list in the test below, so the two must
// be changed together. Reading the call site and the def site makes no request and has no entry
// there.
std::optional<StreamHandle> one_of_each_request(StreamHandle args, StreamHandle item) {
  g_wire.site = call_site();
  g_wire.copy = host::ts_clone(item);
  host::ts_to_string(g_wire.copy);
  const std::vector<TokenTree> comma = {Punct{',', Spacing::Alone, g_wire.site}};
  g_wire.one = host::ts_concat_trees(std::nullopt, comma);
  // `one` is handed in as the base and gets no drop of its own; only the resulting `both` is
  // dropped.
  g_wire.both = host::ts_concat_trees(g_wire.one, {});
  host::ts_drop(g_wire.both);
  g_wire.lexed = host::ts_from_str("ab");
  host::ts_drop(g_wire.lexed);
  host::ts_drop(args);
  host::ts_into_trees(g_wire.copy);
  g_wire.def = with_bridge([](Bridge& b) { return b.globals.def_site; });
  g_wire.resolved = host::span_resolved_at(g_wire.def, g_wire.site);
  return item;
}

// The requests the client writes, byte for byte, in each generation: the
// tag (two bytes, group and index, in generation 1; one flat index in
// generation 2), then the arguments, the last first in generation 1.
TEST_P(RunEntry, RequestsCarryTheGenerationsTagsAndArgumentOrder) {
  struct Tags {
    Bytes clone, to_string, concat_trees, drop, from_str, into_trees, resolved_at;
    // Applies to the arguments alone: the tag stays in front in both generations.
    bool last_argument_first;
  };
  const std::map<int, Tags> rows = {
      {1,
       {Bytes().u8({1, 1}), Bytes().u8({1, 5}), Bytes().u8({1, 7}), Bytes().u8({1, 0}), Bytes().u8({1, 4}),
        Bytes().u8({1, 9}), Bytes().u8({3, 11}), true}},
      {2,
       {Bytes().u8({6}), Bytes().u8({10}), Bytes().u8({12}), Bytes().u8({5}), Bytes().u8({9}), Bytes().u8({14}),
        Bytes().u8({27}), false}},
  };
  const Tags* tags = testing::row_for_generation(rows);
  ASSERT_NE(tags, nullptr);
  Invocation inv;
  g_wire = {};
  const ResultRecord r = inv.result(&one_of_each_request);
  // An assertion and not an expectation: after an early panic the remaining handles in g_wire
  // would still be zero, and the comparison below would only add noise.
  ASSERT_FALSE(r.panicked) << r.panic_text.value_or("");
  // The tag, then the arguments given in declared order.
  auto request = [&](const Bytes& tag, std::vector<Bytes> arguments) {
    // `arguments` is a copy, so reversing it changes nothing for the caller. For ts_concat_trees
    // with a base, generation 1 writes 1, 7, the trees and then the base; generation 2 writes 12,
    // the base and then the trees.
    if (tags->last_argument_first) std::reverse(arguments.begin(), arguments.end());
    Bytes bytes = tag;
    for (const Bytes& a : arguments) bytes.then(a);
    return bytes.v;
  };
  auto handle = [](uint32_t h) { return Bytes().u32(h); };
  // A count of one, then the tree: tag 1 for a Punct, its character, 0 for Alone, and the span's
  // handle.
  const Bytes trees = Bytes().usize(1).u8({1, ',', 0}).u32(g_wire.site.handle);
  // In an Option the tag 0 means that a value follows and 1 that there is none, the reverse of the
  // usual reading of a flag.
  const Bytes no_base = Bytes().u8({1});
  const Bytes base = Bytes().u8({0}).u32(g_wire.one.handle);
  const Bytes no_trees = Bytes().usize(0);
  const std::vector<std::vector<uint8_t>> expected = {
      request(tags->clone, {handle(inv.item.handle)}),
      request(tags->to_string, {handle(g_wire.copy.handle)}),
      request(tags->concat_trees, {no_base, trees}),
      request(tags->concat_trees, {base, no_trees}),
      request(tags->drop, {handle(g_wire.both.handle)}),
      request(tags->from_str, {Bytes().str("ab")}),
      request(tags->drop, {handle(g_wire.lexed.handle)}),
      request(tags->drop, {handle(inv.args.handle)}),
      request(tags->into_trees, {handle(g_wire.copy.handle)}),
      request(tags->resolved_at, {handle(g_wire.def.handle), handle(g_wire.site.handle)}),
  };
  // Compares the complete list, so an extra, missing or reordered request fails as surely as a
  // wrong byte.
  EXPECT_EQ(inv.host.request_bytes(), expected);
  // The def site's bytes resolved at the call site: a span of its own.
  EXPECT_NE(g_wire.resolved, g_wire.def);
  EXPECT_NE(g_wire.resolved, g_wire.site);
}

struct MalformedReply {
  // Becomes part of the test's name, so it must be unique in the table and consist of letters,
  // digits and underscores.
  const char* name;
  HostMethod method;  // the request whose reply is replaced
  std::vector<uint8_t> reply;
  // The panic text, or nothing for a reply that must be accepted.
  std::optional<std::string> text;
};
// GoogleTest finds this function by the argument's type and prints the case by name; without it a
// failing parameter would be shown as raw bytes.
void PrintTo(const MalformedReply& c, std::ostream* os) { *os << c.name; }

// Points at the test's own parameter, which outlives the invocation. The test sets it before the
// run and clears it afterwards, as the expansion has no other way to learn its case.
const MalformedReply* g_reply_case = nullptr;

// Makes the one request that the case is about.
std::optional<StreamHandle> request_of_the_case(StreamHandle args, StreamHandle item) {
  // This is also the request for the ts_drop case, whose reply is replaced here; that is why the
  // switch has nothing to do for that method.
  host::ts_drop(args);
  switch (g_reply_case->method) {
    case HostMethod::ts_clone: host::ts_clone(item); break;
    case HostMethod::ts_to_string: host::ts_to_string(item); break;
    // Reads the trees of a clone, because the call consumes its stream and `item` must still be
    // live when it is returned as the output.
    case HostMethod::ts_into_trees: host::ts_into_trees(host::ts_clone(item)); break;
    case HostMethod::ts_from_str: host::ts_drop(host::ts_from_str("x")); break;
    case HostMethod::ts_drop: break;
    // Fails the test when a case is added for a method without a request here. Otherwise an
    // accepted reply could seem tested though it was never asked for.
    default: ADD_FAILURE() << "no request for this method";
  }
  return item;
}

Bytes ok() { return Bytes().u8({0}); }
// The count is written as given and not tied to the trees that follow, so a case can promise more
// or fewer than it delivers.
Bytes ok_tree_count(uint64_t n) { return ok().usize(n); }
// One tree of each kind, well formed, as prefixes to spoil.
Bytes punct(uint8_t joint = 0) { return Bytes().u8({1, '+', joint}).u32(7); }
// The layout is tag 2, the name with its length, the raw flag and the span. The handle 7 needs
// only to be nonzero, as the client does not ask the host about it.
Bytes ident(std::string_view name) { return Bytes().u8({2}).str(name).u8({0}).u32(7); }

// The ending that the client puts on a decoding error, naming the method whose reply was being
// read.
std::string in(const char* method) { return std::string(" (the reply to `") + method + "`)"; }

std::vector<MalformedReply> malformed_replies() {
  const std::string m = "malformed message from the host: ";
  auto text = [&](const std::string& what, const char* method) { return m + what + in(method); };
  // A group is written as tag 0, the delimiter, an optional stream, then the open, close and
  // entire spans. A literal is tag 3, its kind, a hash count for kinds that have one, the text, an
  // optional suffix and the span. text_past_end claims 2^64 - 1 bytes, for which a check that adds
  // the length to a position would wrap around. Most cases spoil a single field, so that the
  // expected text can come from one check only.
  std::vector<MalformedReply> cases = {
      // Well-formed replies that the injection must not spoil.
      {"valid_clone", HostMethod::ts_clone, ok().u32(9).v, std::nullopt},
      {"valid_empty_trees", HostMethod::ts_into_trees, ok_tree_count(0).v, std::nullopt},
      {"valid_trees", HostMethod::ts_into_trees, ok_tree_count(2).then(punct(1)).then(ident("\xC3\xA9")).v, std::nullopt},
      // The Result around every reply, and the panic message inside it.
      {"empty", HostMethod::ts_clone, {}, text("it ends too early", "ts_clone")},
      {"result_tag", HostMethod::ts_clone, {2, 9, 0, 0, 0}, text("unknown Result tag 2", "ts_clone")},
      {"panic_message_tag", HostMethod::ts_clone, {1, 2}, text("unknown Option tag 2", "ts_clone")},
      {"panic_text_past_end", HostMethod::ts_clone, Bytes().u8({1, 0}).usize(5).u8({'a', 'b'}).v,
       text("a text runs past its end", "ts_clone")},
      {"panic_text_not_utf8", HostMethod::ts_clone, Bytes().u8({1, 0}).usize(1).u8({0xFF}).v,
       text("a text is not valid UTF-8", "ts_clone")},
      {"panic_trailing", HostMethod::ts_clone, {1, 1, 0}, text("1 byte left over", "ts_clone")},
      // Handles.
      {"zero_stream", HostMethod::ts_clone, ok().u32(0).v, text("a zero token stream handle", "ts_clone")},
      {"short_handle", HostMethod::ts_clone, {0, 9, 0, 0}, text("it ends too early", "ts_clone")},
      {"clone_trailing", HostMethod::ts_clone, ok().u32(9).u8({0, 0}).v, text("2 bytes left over", "ts_clone")},
      {"unit_trailing", HostMethod::ts_drop, {0, 0}, text("1 byte left over", "ts_drop")},
      // Texts.
      {"text_past_end", HostMethod::ts_to_string, ok().usize(~uint64_t{0}).v,
       text("a text runs past its end", "ts_to_string")},
      {"text_bad_byte", HostMethod::ts_to_string, ok().str("a\xC3(").v,
       text("a text is not valid UTF-8", "ts_to_string")},
      {"text_overlong", HostMethod::ts_to_string, ok().str("\xC0\x80").v,
       text("a text is not valid UTF-8", "ts_to_string")},
      {"text_surrogate", HostMethod::ts_to_string, ok().str("\xED\xA0\x80").v,
       text("a text is not valid UTF-8", "ts_to_string")},
      {"text_above_unicode", HostMethod::ts_to_string, ok().str("\xF4\x90\x80\x80").v,
       text("a text is not valid UTF-8", "ts_to_string")},
      {"text_cut_sequence", HostMethod::ts_to_string, ok().str("\xE2\x82").v,
       text("a text is not valid UTF-8", "ts_to_string")},
      // Token trees.
      {"tree_count_past_end", HostMethod::ts_into_trees, ok_tree_count(1u << 30).then(punct()).v,
       text("a list of 1073741824 items runs past its end", "ts_into_trees")},
      {"tree_missing", HostMethod::ts_into_trees, ok_tree_count(2).then(ident("abcdefgh")).v,
       text("it ends too early", "ts_into_trees")},
      {"tree_trailing", HostMethod::ts_into_trees, ok_tree_count(1).then(punct()).u8({3}).v,
       text("1 byte left over", "ts_into_trees")},
      {"tree_tag", HostMethod::ts_into_trees, ok_tree_count(1).u8({4, 0, 0}).u32(7).v,
       text("unknown token tree tag 4", "ts_into_trees")},
      {"group_delimiter", HostMethod::ts_into_trees, ok_tree_count(1).u8({0, 4, 1}).u32(7).u32(7).u32(7).v,
       text("unknown delimiter tag 4", "ts_into_trees")},
      {"group_stream_tag", HostMethod::ts_into_trees, ok_tree_count(1).u8({0, 0, 2}).u32(7).u32(7).u32(7).v,
       text("unknown Option tag 2", "ts_into_trees")},
      {"group_zero_stream", HostMethod::ts_into_trees, ok_tree_count(1).u8({0, 0, 0}).u32(0).u32(7).u32(7).u32(7).v,
       text("a zero token stream handle", "ts_into_trees")},
      {"group_zero_close_span", HostMethod::ts_into_trees, ok_tree_count(1).u8({0, 1, 1}).u32(7).u32(0).u32(7).v,
       text("a zero span handle", "ts_into_trees")},
      {"punct_joint_flag", HostMethod::ts_into_trees, ok_tree_count(1).then(punct(2)).v,
       text("a flag is neither 0 nor 1", "ts_into_trees")},
      {"punct_zero_span", HostMethod::ts_into_trees, ok_tree_count(1).u8({1, '+', 0}).u32(0).v,
       text("a zero span handle", "ts_into_trees")},
      {"ident_not_utf8", HostMethod::ts_into_trees, ok_tree_count(1).then(ident("\xFF")).v,
       text("a text is not valid UTF-8", "ts_into_trees")},
      {"ident_raw_flag", HostMethod::ts_into_trees, ok_tree_count(1).u8({2}).str("a").u8({5}).u32(7).v,
       text("a flag is neither 0 nor 1", "ts_into_trees")},
      {"literal_kind", HostMethod::ts_into_trees, ok_tree_count(1).u8({3, 11}).str("1").u8({1}).u32(7).v,
       text("unknown literal kind tag 11", "ts_into_trees")},
      {"literal_suffix_tag", HostMethod::ts_into_trees, ok_tree_count(1).u8({3, 2}).str("1").u8({3}).u32(7).v,
       text("unknown Option tag 3", "ts_into_trees")},
      {"literal_suffix_not_utf8", HostMethod::ts_into_trees,
       ok_tree_count(1).u8({3, 2}).str("1").u8({0}).str("\x80").u32(7).v,
       text("a text is not valid UTF-8", "ts_into_trees")},
      {"literal_without_span", HostMethod::ts_into_trees, ok_tree_count(1).u8({3, 5, 1}).str("ab").u8({1}).v,
       text("it ends too early", "ts_into_trees")},
  };
  // The same spoiled trees with well-formed ones after them: the reader
  // then holds the whole fixed part of a tree, which it reads with one
  // length check, and must still check every tag, flag and handle in it.
  const struct {
    const char* name;
    Bytes tree;
    // Only what was wrong; the common beginning and the method's name are added when the case is
    // put into the table.
    const char* what;
  } spoiled_before_more[] = {
      {"tree_tag_before_more", Bytes().u8({4, 0, 0}).u32(7), "unknown token tree tag 4"},
      {"group_delimiter_before_more", Bytes().u8({0, 4, 1}).u32(7).u32(7).u32(7), "unknown delimiter tag 4"},
      {"group_stream_tag_before_more", Bytes().u8({0, 0, 2}).u32(7).u32(7).u32(7), "unknown Option tag 2"},
      {"group_zero_stream_before_more", Bytes().u8({0, 0, 0}).u32(0).u32(7).u32(7).u32(7),
       "a zero token stream handle"},
      {"group_zero_entire_span_before_more", Bytes().u8({0, 1, 0}).u32(9).u32(7).u32(7).u32(0), "a zero span handle"},
      {"punct_joint_flag_before_more", punct(2), "a flag is neither 0 nor 1"},
      {"punct_zero_span_before_more", Bytes().u8({1, '+', 0}).u32(0), "a zero span handle"},
      {"ident_text_past_end_before_more", Bytes().u8({2}).usize(1000), "a text runs past its end"},
      {"ident_not_utf8_before_more", ident("\xFF"), "a text is not valid UTF-8"},
      {"ident_raw_flag_before_more", Bytes().u8({2}).str("a").u8({5}).u32(7), "a flag is neither 0 nor 1"},
      {"ident_zero_span_before_more", Bytes().u8({2}).str("a").u8({0}).u32(0), "a zero span handle"},
      {"literal_kind_before_more", Bytes().u8({3, 11}).str("1").u8({1}).u32(7), "unknown literal kind tag 11"},
      {"literal_suffix_tag_before_more", Bytes().u8({3, 2}).str("1").u8({3}).u32(7), "unknown Option tag 3"},
  };
  // The count of 4 covers the spoiled tree and the three well-formed ones after it, so the count
  // itself is right and the error must come from inside the first tree.
  for (const auto& c : spoiled_before_more) {
    cases.push_back({c.name, HostMethod::ts_into_trees,
                     ok_tree_count(4).then(c.tree).then(punct()).then(ident("after")).then(punct()).v,
                     text(c.what, "ts_into_trees")});
  }
  // The counterpart that must be accepted: a group with a stream, a punct, an ident and a literal
  // with hashes and a suffix, four trees to match the count. It shows that the cases above are
  // refused for their spoiled field and not for their shape.
  cases.push_back({"valid_trees_before_more", HostMethod::ts_into_trees,
                   ok_tree_count(4)
                       .u8({0, 2, 0})
                       .u32(9)
                       .u32(7)
                       .u32(7)
                       .u32(7)
                       .then(punct(1))
                       .then(ident("abcdefghijklmnopqrstuvwxyz"))
                       .u8({3, 5, 2})
                       .str("r")
                       .u8({0})
                       .str("u8")
                       .u32(7)
                       .v,
                   std::nullopt});
  return cases;
}

// The profile is a parameter of its own, so a failure is reported for one pair of generation and
// case.
class MalformedReplies : public ::testing::TestWithParam<std::tuple<const wire::Profile*, MalformedReply>> {};

// A reply that is not what its method's signature says becomes a panic
// that names what was wrong, never a value; the invocation still ends with
// a result record, and nothing is printed.
TEST_P(MalformedReplies, AreRefusedWithWhatWasWrong) {
  const auto& [profile, c] = GetParam();
  // Must come before the Invocation, whose FakeHost takes the profile in force unless it is given
  // another. The client reads the same profile, and both sides have to agree on it.
  testing::ScopedGeneration generation(*profile);
  Invocation inv;
  // Replaces the bytes of the next reply to this method only, so the other requests of the
  // expansion are answered as usual.
  inv.host.reply_next_raw(c.method, c.reply);
  g_reply_case = &c;
  ::testing::internal::CaptureStderr();
  const ResultRecord r = inv.result(&request_of_the_case);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  g_reply_case = nullptr;
  if (!c.text) {
    // For the accepted cases it is enough that decoding raised no panic; the decoded values are
    // not compared here.
    EXPECT_FALSE(r.panicked) << r.panic_text.value_or("");
  } else {
    EXPECT_TRUE(r.panicked);
    EXPECT_EQ(r.panic_text, *c.text);
  }
  EXPECT_EQ(slot_state(), SlotState::Idle);
}

// Crosses each profile with each case. The name puts the generation first, as in
// generation_1_zero_stream, so that one generation or one case can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Table, MalformedReplies,
                         ::testing::Combine(::testing::ValuesIn(wire::kProfiles),
                                            ::testing::ValuesIn(malformed_replies())),
                         [](const auto& info) {
                           return "generation_" + std::to_string(std::get<0>(info.param)->generation) + "_" +
                                  std::get<1>(info.param).name;
                         });

// from_str's reply differs between the generations: the newer one has a
// Result inside the reply, the older one only the stream.
TEST_P(RunEntry, FromStrRepliesAreReadInTheGenerationsShape) {
  struct Case {
    const char* name;
    std::vector<uint8_t> reply;
    std::optional<std::string> text;  // nullopt: accepted
  };
  const std::string m = "malformed message from the host: ";
  const std::string where = in("ts_from_str");
  // Each generation is also given the other's shape. In generation 1 the bytes 0, 0, 9, 0, 0, 0
  // read as Ok and the handle 0, 9, 0, 0, which is 2304 and so not zero; the last byte is left
  // over. In generation 2 the bytes 0, 9, 0, 0, 0 read as Ok and then an inner Result tag of 9.
  const std::map<int, std::vector<Case>> rows = {
      {1,
       {
           {"stream", ok().u32(9).v, std::nullopt},
           {"zero", ok().u32(0).v, m + "a zero token stream handle" + where},
           {"newer_shape", ok().u8({0}).u32(9).v, m + "1 byte left over" + where},
       }},
      {2,
       {
           {"stream", ok().u8({0}).u32(9).v, std::nullopt},
           {"error", ok().u8({1}).str("bad").v, "invalid token stream: bad"},
           {"inner_tag", ok().u8({2}).u32(9).v, m + "unknown Result tag 2" + where},
           {"older_shape", ok().u32(9).v, m + "unknown Result tag 9" + where},
       }},
  };
  const std::vector<Case>* cases = testing::row_for_generation(rows);
  ASSERT_NE(cases, nullptr);
  for (const auto& c : *cases) {
    SCOPED_TRACE(c.name);
    Invocation inv;
    inv.host.reply_next_raw(HostMethod::ts_from_str, c.reply);
    const ResultRecord r = inv.result([](StreamHandle args, StreamHandle item) -> std::optional<StreamHandle> {
      host::ts_drop(args);
      // The returned handle comes from the replaced reply and names no stream made for this call,
      // so it is not used further.
      host::ts_from_str("x");
      return item;
    });
    if (c.text) {
      EXPECT_EQ(r.panic_text, *c.text);
    } else {
      EXPECT_FALSE(r.panicked) << r.panic_text.value_or("");
    }
  }
}

// --- buffers ------------------------------------------------------------------

std::optional<StreamHandle> many_requests(StreamHandle args, StreamHandle item) {
  // A hundred requests in all, a clone and a drop each time, pass through the one buffer and leave
  // the item as it was.
  for (int i = 0; i < 50; ++i) host::ts_drop(host::ts_clone(item));
  return rebuild_item(args, item);
}

// Panics only after the buffer has been used for many requests and for a whole list of trees, so
// the release is tested on a buffer that may have been moved by growth.
std::optional<StreamHandle> fail_after_growth(StreamHandle args, StreamHandle item) {
  many_requests(args, item);
  panic("late");
}

TEST_P(RunEntry, TheInputBufferIsReleasedExactlyOnce) {
  struct Case {
    const char* name;
    AttrExpansion expand;
    // A normal result is written into the buffer that the host supplied, while a panic's record
    // goes elsewhere because that buffer is gone by then.
    bool host_buffer_returned;  // else the library's spare buffer
  };
  const Case cases[] = {
      {"success", &echo_item, true},
      {"empty", &empty_output, true},
      {"many_requests", &many_requests, true},
      {"panic", &panic_abc, false},
      {"panic_after_growth", &fail_after_growth, false},
      {"panic_before_any_request", &throw_int, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Invocation inv;
    const auto before = testing::host_buffer_counts();
    // Calls `run` and not `result`, since the checks between here and take_result need the buffer
    // while it is still held.
    const Buffer out = inv.run(c.expand);
    const auto during = testing::host_buffer_counts();
    // The one buffer made is the input buffer of the invocation's config. Growth during the
    // requests must not show up as a second one.
    EXPECT_EQ(during.made, before.made + 1);
    EXPECT_EQ(testing::is_host_buffer(out), c.host_buffer_returned);
    // A panic's record goes into a library buffer: the input buffer has
    // then been released with the bridge, once.
    EXPECT_EQ(during.released, before.released + (c.host_buffer_returned ? 0 : 1));
    take_result(out);
    // The same total for both kinds of case: a host buffer is released just now by take_result,
    // and after a panic it was released before the run returned.
    EXPECT_EQ(testing::host_buffer_counts().released, before.released + 1);
  }
}

// Leaves behind what an invocation can own when it fails: symbols from the trees, one interned
// directly, and a panic text built at run time, long enough to need an allocation of its own.
std::optional<StreamHandle> symbols_and_panic(StreamHandle args, StreamHandle item) {
  for (const auto& t : host::ts_into_trees(item)) (void)t;
  symbols::intern("left behind?");
  host::ts_drop(args);
  panic("the text of a panic, composed " + std::to_string(42));
}

TEST_P(RunEntry, NothingOfAnInvocationStaysAllocated) {
  // Allocations still held after many invocations would show as growth of
  // the heap in use; a fresh host each time frees the host's side.
  auto run_many = [] {
    // Alternates the two ways out of an invocation: even rounds rebuild the item and succeed, odd
    // rounds panic.
    for (int i = 0; i < 1000; ++i) {
      Invocation inv;
      take_result(inv.run(i % 2 ? &symbols_and_panic : &rebuild_item));
    }
  };
  run_many();  // warms up every pool and cache first
  const size_t before = testing::heap_in_use();
  run_many();
  const size_t after = testing::heap_in_use();
  // The margin of 16384 bytes over 1000 invocations is about 16 bytes each, so a lasting
  // allocation per invocation shows up, while small one-time changes do not. The sum is on the
  // right because `after` may be the smaller number, and an unsigned difference would wrap.
  EXPECT_LT(after, before + 16 * 1024) << "heap in use grew from " << before << " to " << after;
}

// --- threads --------------------------------------------------------------------

struct ThreadSeen {
  Span call_site;
  void* env = nullptr;
  std::string arg_text;
};
testing::Rendezvous* g_both_inside = nullptr;
// The expansion gets no argument for its thread's record, so each thread sets its own pointer
// before it starts the invocation.
thread_local ThreadSeen* t_seen = nullptr;

std::optional<StreamHandle> meet_the_other_thread(StreamHandle args, StreamHandle item) {
  // The symbol is read before the meeting and its text after it. If the threads shared one symbol
  // store, the other invocation could have changed what the number means by then.
  const Symbol sym = std::get<Ident>(host::ts_into_trees(args)[0]).sym;
  // Both invocations are running from here to the second barrier.
  g_both_inside->arrive_and_wait();
  t_seen->call_site = call_site();
  t_seen->env = with_bridge([](Bridge& b) { return b.env; });
  t_seen->arg_text = symbols::text(sym);
  // Keeps either invocation from ending while the other is still reading, so the values above are
  // read with both bridges alive.
  g_both_inside->arrive_and_wait();
  return item;
}

TEST_P(BridgeAccess, TwoInvocationsOnTwoThreadsSeeOnlyTheirOwnBridge) {
  // A FakeHost serves one thread; each invocation gets its own.
  FakeHost hosts[2];
  StreamHandle items[2];
  BridgeConfig configs[2];
  ThreadSeen seen[2];
  ResultRecord results[2];
  const char* names[2] = {"left", "right"};
  for (int k = 0; k < 2; ++k) {
    const StreamHandle args = hosts[k].add_stream(names[k]);
    items[k] = hosts[k].add_stream("fn f() {}");
    // Hosts, streams and input records are prepared here, before the threads start; after that
    // each host is used by its own thread until the join.
    configs[k] = hosts[k].config(args, items[k]);
  }
  testing::Rendezvous both(2);
  // Set before the first thread starts and cleared after the last has been joined, so the threads
  // need no lock to read it.
  g_both_inside = &both;
  std::vector<std::thread> threads;
  for (int k = 0; k < 2; ++k) {
    // `k` is captured by value because the loop changes it while the thread may be starting. The
    // arrays are captured by reference, and each thread writes only the elements at its own index.
    threads.emplace_back([&, k] {
      t_seen = &seen[k];
      results[k] = take_result(run_attr_invocation(configs[k], &meet_the_other_thread));
    });
  }
  // Must come before the results are read and before `both` and the arrays go out of scope, since
  // the threads refer to them.
  for (auto& t : threads) t.join();
  g_both_inside = nullptr;
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(names[k]);
    EXPECT_EQ(seen[k].call_site, hosts[k].globals().call_site);
    EXPECT_EQ(seen[k].env, configs[k].env);
    EXPECT_EQ(seen[k].arg_text, names[k]);
    EXPECT_EQ(results[k].stream, items[k]);
    EXPECT_EQ(hosts[k].live_streams(), 1u);
  }
  // The checks in the loop could pass with one shared bridge if both hosts gave equal values;
  // these two make sure that the values differ at all.
  EXPECT_NE(seen[0].env, seen[1].env);
  EXPECT_NE(seen[0].call_site, seen[1].call_site);
}

// --- the symbol store -----------------------------------------------------------

struct SymbolSeen {
  Symbol old_symbol, new_symbol;
  std::string text_inside;
  std::optional<std::string> old_refused;
};
SymbolSeen g_symbols;

std::optional<StreamHandle> keep_a_symbol(StreamHandle args, StreamHandle item) {
  // Keeps only the number beyond the invocation. Its text is copied while the number is still
  // valid, to prove that the later refusal is not caused by a symbol that was bad from the start.
  g_symbols.old_symbol = std::get<Ident>(host::ts_into_trees(args)[0]).sym;
  g_symbols.text_inside = symbols::text(g_symbols.old_symbol);
  return item;
}

std::optional<StreamHandle> use_the_old_symbol(StreamHandle args, StreamHandle item) {
  // Interned before the old number is tried, so the store is not empty at that point and the old
  // number is refused although this invocation has symbols of its own.
  g_symbols.new_symbol = symbols::intern("fresh");
  try {
    symbols::text(g_symbols.old_symbol);
  } catch (const Panic& p) {
    g_symbols.old_refused = p.text;
  }
  host::ts_drop(args);
  return item;
}

TEST_P(SymbolStore, NumbersFromAnEarlierInvocationAreRefused) {
  g_symbols = {};
  Invocation first;
  first.result(&keep_a_symbol);
  EXPECT_EQ(g_symbols.text_inside, "C_name");

  ::testing::internal::CaptureStderr();
  std::optional<std::string> refused_outside;
  try {
    // First tried with no invocation running at all. The panic is then printed, which is why
    // stderr is captured around it.
    symbols::text(g_symbols.old_symbol);
  } catch (const Panic& p) {
    refused_outside = p.text;
  }
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(refused_outside, "use of a symbol from another invocation");

  Invocation second;
  const ResultRecord r = second.result(&use_the_old_symbol);
  // The expansion caught the refusal itself, and the invocation went on to its normal end.
  EXPECT_FALSE(r.panicked);
  EXPECT_EQ(g_symbols.old_refused, "use of a symbol from another invocation");
  // The numbering moved past every number given out before.
  EXPECT_GT(g_symbols.new_symbol.id, g_symbols.old_symbol.id);
}

// --- the panic-output hook ------------------------------------------------------

const char* g_panic_text = "";
std::optional<StreamHandle> panic_with_g_text(StreamHandle, StreamHandle) { panic(g_panic_text); }

// Runs in a fresh process, where no invocation ran before: two invocations
// with opposite show-panics flags, then an operation outside any. Reports
// on stderr which of the three panics were printed, and exits.
[[noreturn]] void hook_child(bool first_flag) {
  // One host serves both invocations, each with new streams and a new input record; what the test
  // is about belongs to the process and not to the host.
  FakeHost host;
  auto invoke = [&](bool flag, const char* text) {
    // The expansion takes its text from the global, which holds only a pointer. The texts passed
    // in are string literals, so they stay valid throughout.
    g_panic_text = text;
    take_result(run_attr_invocation(host.config(host.add_stream("a"), host.add_stream("b"), flag),
                                    &panic_with_g_text));
  };
  ::testing::internal::CaptureStderr();
  invoke(first_flag, "text-of-the-first-invocation");
  // The opposite flag of the first call. If each invocation's own flag counted, exactly one of the
  // two texts would be printed.
  invoke(!first_flag, "text-of-the-second-invocation");
  try {
    // The handle need not exist, as the panic for use outside an invocation comes before any
    // request.
    host::ts_drop(StreamHandle{1});
  } catch (const Panic&) {
  }
  // Ends the capture, so that the report below goes to the real stderr, where the death test looks
  // for it.
  const std::string printed = ::testing::internal::GetCapturedStderr();
  auto shown = [&](const char* s) { return printed.find(s) != std::string::npos ? 1 : 0; };
  std::fprintf(stderr, "first=%d second=%d outside=%d\n", shown("text-of-the-first-invocation"),
               shown("text-of-the-second-invocation"), shown("used outside of a procedural macro"));
  std::fflush(stderr);
  // Ends the process at once, without running destructors or exit handlers; the report has been
  // flushed above because _Exit need not do it.
  std::_Exit(0);
}

TEST(PanicHookDeathTest, OnlyTheFirstInvocationsFlagCounts) {
  // Each statement runs in a newly started process, so its first
  // invocation is the process's first.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // With the flag set first, both texts are printed, though the second invocation had it clear.
  // The line below is the reverse: neither is printed, though the second had it set. The panic
  // outside an invocation is printed both times.
  EXPECT_EXIT(hook_child(true), ::testing::ExitedWithCode(0), "first=1 second=1 outside=1");
  EXPECT_EXIT(hook_child(false), ::testing::ExitedWithCode(0), "first=0 second=0 outside=1");
}

}  // namespace
}  // namespace tavrin
