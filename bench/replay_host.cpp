// Recording through the fake host, and replaying into the library's buffers.
#include "replay_host.h"

#include <cstring>
#include <stdexcept>

#include "fake_host.h"
#include "host/host_buffer.h"
#include "lib/corresponds.h"

namespace tavrin::bench {
namespace {

std::vector<uint8_t> bytes_of(const Buffer& b) { return {b.data, b.data + b.len}; }

}  // namespace

ReplayHost::ReplayHost(std::string_view args, std::string_view item) {
  testing::FakeHost host;
  const StreamHandle args_stream = host.add_stream(args);
  const StreamHandle item_stream = host.add_stream(item);
  BridgeConfig config = host.config(args_stream, item_stream);
  // Copied before the run, because the invocation is handed this buffer itself and each later
  // replay needs the same bytes.
  input_ = bytes_of(config.input);
  host_dispatch_ = config.dispatch;
  host_env_ = config.env;
  // record() forwards to the saved dispatch and env, so both must be read out before these two
  // lines replace them.
  config.dispatch = &ReplayHost::record;
  config.env = this;
  const testing::ResultRecord result = testing::take_result(run_attr_invocation(config, &corresponds));
  if (result.panicked) throw std::runtime_error("the recorded invocation panicked");
}

BridgeConfig ReplayHost::config(bool verify) {
  // Rewinds to the first recorded reply. The cursor belongs to the host object, so one config must
  // be run to its end before the next is made.
  next_ = 0;
  verify_ = verify;
  Buffer input = testing::host_buffer_new(input_.size());
  testing::append_through_own_reserve(input, input_.data(), input_.size());
  return BridgeConfig{input, &ReplayHost::replay, this, false};
}

Buffer ReplayHost::record(void* env, Buffer request) noexcept {
  auto* self = static_cast<ReplayHost*>(env);
  // Copied before the call, which takes the request over and may reuse its storage for the reply.
  self->requests_.push_back(bytes_of(request));
  Buffer reply = self->host_dispatch_(self->host_env_, request);
  self->replies_.push_back(bytes_of(reply));
  return reply;
}

// As rustc's server does: the reply goes into the request's own buffer.
Buffer ReplayHost::replay(void* env, Buffer request) noexcept {
  auto* self = static_cast<ReplayHost*>(env);
  if (self->next_ >= self->replies_.size()) {
    // More requests than recorded: the replay no longer matches.
    self->faithful_ = false;
    request.len = 0;
    return request;
  }
  const size_t i = self->next_++;
  if (self->verify_) {
    const std::vector<uint8_t>& expected = self->requests_[i];
    // Lengths are compared first, so memcmp stays within both blocks. The check has to precede the
    // reply, which overwrites the request's bytes.
    if (request.len != expected.size() || std::memcmp(request.data, expected.data(), request.len) != 0) {
      self->faithful_ = false;
    }
  }
  const std::vector<uint8_t>& reply = self->replies_[i];
  // Zeroing the length keeps the storage and capacity, so the reply is written from the start of
  // the block.
  request.len = 0;
  testing::append_through_own_reserve(request, reply.data(), reply.size());
  return request;
}

}  // namespace tavrin::bench
