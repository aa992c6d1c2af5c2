// A hostile host around the fake one, and the run entry's answers to it.
#include "wire_check.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/bridge_slot.h"
#include "bridge/host_requests.h"
#include "bridge/run_entry.h"
#include "host/fake_host.h"
#include "host/host_buffer.h"
#include "host/test_generation.h"
#include "host/text_requests.h"
#include "lib/corresponds.h"
#include "wire_edits.h"

namespace tavrin::fuzz {
namespace {

using testing::FakeHost;

constexpr std::string_view kMalformed = "malformed message from the host";

// Items that between them make every request the expansion makes: group
// openings, fragments in invisible groups, both failure paths, the doc
// attributes with and without the alias.
struct WireCase {
  const char* argument;
  const char* item;
};
constexpr WireCase kCases[] = {
    {"Pool_create", "pub fn create() -> Pool { Pool::new() }"},
    {"r#type", "#[inline] pub(crate) const unsafe extern \"C\" fn f<'a, T: Clone + 'a>(x: &'a T, (a, b): (u8, u8)) "
               "-> Option<T> where T: Copy { None }"},
    {"\x01X_get\x02", "\x01#[cold]\x02 \x01pub\x02 fn \x01name\x02(\x01x\x02: \x01u8\x02) -> \x01[u8; 4]\x02 {}"},
    {"Pool_get", "fn Pool_get(self: &Self, f: fn(u8) -> u8) {}"},
    {"X", "struct S;"},
    {"a b", "fn f() {}"},
    {"X", "fn f()"},
    {"X", "impl<T> fn f() {}"},
};

// --- one request answered by raw bytes ----------------------------------

struct RawReply {
  std::span<const uint8_t> bytes;
};

Buffer raw_reply(void* env, Buffer request) noexcept {
  const auto& reply = *static_cast<const RawReply*>(env);
  request.len = 0;
  testing::append_through_own_reserve(request, reply.bytes.data(), reply.bytes.size());
  return request;
}

thread_local uint8_t t_operation = 0;

std::optional<StreamHandle> one_request(StreamHandle args, StreamHandle) {
  const TokenTree tree = Punct{'#', Spacing::Alone, call_site()};
  switch (t_operation % 7) {
    case 0: host::ts_into_trees(args); return std::nullopt;
    case 1: return host::ts_clone(args);
    case 2: host::ts_drop(args); return std::nullopt;
    case 3: return host::ts_from_str("\"\"");
    case 4: host::ts_to_string(args); return std::nullopt;
    case 5: return host::ts_concat_trees(std::nullopt, std::span(&tree, 1));
    default: return host::ts_concat_trees(args, {});
  }
}

Buffer input_record(std::span<const uint8_t> bytes) {
  Buffer input = testing::host_buffer_new(32);
  testing::append_through_own_reserve(input, bytes.data(), bytes.size());
  return input;
}

// --- a whole invocation with edited replies -----------------------------

struct Hostile {
  DispatchFn inner;
  void* inner_env;
  std::vector<Edit> edits;
  size_t served = 0;
  // Whether any reply changed, and the edit that changed the first one,
  // when it was a single edit.
  bool changed = false;
  std::optional<Edit> first_change;
};

Buffer edited_reply(void* env, Buffer request) noexcept {
  auto& h = *static_cast<Hostile*>(env);
  Buffer reply = h.inner(h.inner_env, request);
  const size_t number = h.served++;
  std::vector<uint8_t> bytes(reply.data, reply.data + reply.len);
  std::vector<const Edit*> changes;
  for (const Edit& e : h.edits) {
    if (e.request == number && apply_edit(e, bytes)) changes.push_back(&e);
  }
  // Several edits of one reply make no single kind of fault to judge.
  if (!changes.empty() && !h.changed) {
    h.changed = true;
    if (changes.size() == 1) h.first_change = *changes.front();
  }
  reply.len = 0;
  testing::append_through_own_reserve(reply, bytes.data(), bytes.size());
  return reply;
}

// The result record, or the finding that it was none.
Finding read_result(Buffer returned, testing::ResultRecord& result) {
  try {
    result = testing::take_result(returned);
  } catch (const std::exception& e) {
    return std::string("the run entry returned a ") + e.what();
  }
  if (slot_state() != SlotState::Idle) return "the thread's slot is not idle after the invocation";
  return std::nullopt;
}

Finding check_one_request(std::span<const uint8_t> data) {
  if (data.empty()) return std::nullopt;
  t_operation = data[0];
  FakeHost host;
  const StreamHandle args = host.add_stream("a (b) c");
  const StreamHandle item = host.add_stream("fn f() {}");
  BridgeConfig config = host.config(args, item);
  RawReply reply{data.subspan(1)};
  config.dispatch = &raw_reply;
  config.env = &reply;
  testing::ResultRecord result;
  return read_result(run_attr_invocation(config, &one_request), result);
}

// An edit at a request the library makes during unwinding may not be the
// cause of the panic that comes back; only a change to a reply that the
// library read while all was well is judged.
Finding judge_first_change(const Edit& edit, const testing::ResultRecord& result) {
  auto text = result.panic_text.value_or("");
  switch (edit.kind) {
    case EditKind::fail_text:
      if (!result.panicked || text != kHostFailureText) {
        return "a failure reply with a text did not come back as that text: " +
               (result.panicked ? "panic \"" + text + "\"" : std::string("success"));
      }
      break;
    case EditKind::fail_silent:
      if (!result.panicked || result.panic_text) {
        return "a failure reply without a text did not come back as a panic without one: " +
               (result.panicked ? "panic \"" + text + "\"" : std::string("success"));
      }
      break;
    case EditKind::truncate:
    case EditKind::trail:
      if (!result.panicked || !text.starts_with(kMalformed)) {
        return std::string(edit.kind == EditKind::trail ? "a reply with bytes left over" : "a reply cut short") +
               " was not refused as malformed: " +
               (result.panicked ? "panic \"" + text + "\"" : std::string("success"));
      }
      break;
    default: break;
  }
  return std::nullopt;
}

Finding check_invocation_with_edits(std::span<const uint8_t> data) {
  if (data.size() < 2) return std::nullopt;
  const WireCase& c = kCases[data[0] % std::size(kCases)];
  const uint8_t record = data[1];
  data = data.subspan(2);
  FakeHost host;
  const testing::LexOptions markers{.invisible_markers = true};
  const StreamHandle args = host.add_stream(c.argument, markers);
  const StreamHandle item = host.add_stream(c.item, markers);
  BridgeConfig config = host.config(args, item);
  // A set high bit: the input record is replaced by up to 31 raw bytes.
  if (record & 0x80) {
    const size_t n = std::min<size_t>(record & 0x1F, data.size());
    config.input.drop(config.input);
    config.input = input_record(data.first(n));
    data = data.subspan(n);
  }
  Hostile hostile{config.dispatch, config.env, read_edits(data)};
  config.dispatch = &edited_reply;
  config.env = &hostile;
  testing::ResultRecord result;
  if (Finding f = read_result(run_attr_invocation(config, &corresponds), result)) return f;
  if (hostile.first_change && !(record & 0x80)) return judge_first_change(*hostile.first_change, result);
  return std::nullopt;
}

}  // namespace

size_t wire_case_count() { return std::size(kCases); }

const wire::Profile& wire_game_profile(uint8_t first_byte) {
  return *wire::kProfiles[(first_byte >> 1) % std::size(wire::kProfiles)];
}

size_t requests_of_wire_case(size_t k, const wire::Profile& profile) {
  const testing::ScopedGeneration generation(profile);
  FakeHost host;
  const testing::LexOptions markers{.invisible_markers = true};
  const StreamHandle args = host.add_stream(kCases[k].argument, markers);
  const StreamHandle item = host.add_stream(kCases[k].item, markers);
  host.clear_requests();
  testing::take_result(run_attr_invocation(host.config(args, item), &corresponds));
  return host.requests().size();
}

Finding check_wire(const uint8_t* data, size_t size) {
  if (size == 0) return std::nullopt;
  const std::span<const uint8_t> rest(data + 1, size - 1);
  // The client and the fake host both speak the test program's generation.
  const testing::ScopedGeneration generation(wire_game_profile(data[0]));
  return data[0] % 2 == 0 ? check_one_request(rest) : check_invocation_with_edits(rest);
}

}  // namespace tavrin::fuzz
