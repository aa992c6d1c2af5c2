// A host that replays one recorded invocation: the requests and replies of
// an expansion served once by the fake host, given back byte for byte, so
// that a timed loop runs the library's own share and almost none of the
// host's (no lexing, no token store, no handle tables).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "bridge/run_entry.h"

namespace tavrin::bench {

class ReplayHost {
 public:
  // Serves one invocation of `corresponds` over `args` and `item` through
  // the fake host, and records it.
  ReplayHost(std::string_view args, std::string_view item);

  // A config for one more invocation, whose dispatch replays the recording.
  // `verify` compares each request with the recorded one (outside timed loops).
  BridgeConfig config(bool verify);

  // Requests of the recorded invocation.
  size_t requests() const { return replies_.size(); }
  // Whether every verified replay so far sent exactly the recorded requests.
  bool faithful() const { return faithful_; }

 private:
  static Buffer record(void* env, Buffer request) noexcept;
  static Buffer replay(void* env, Buffer request) noexcept;

  std::vector<uint8_t> input_;
  std::vector<std::vector<uint8_t>> requests_;
  std::vector<std::vector<uint8_t>> replies_;
  // The fake host's dispatch, while recording.
  DispatchFn host_dispatch_ = nullptr;
  void* host_env_ = nullptr;
  size_t next_ = 0;
  bool verify_ = false;
  bool faithful_ = true;
};

}  // namespace tavrin::bench
