// One fuzz input played as a hostile host: the replies that the codec and
// the bridge must survive, and what the run entry must give back for them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bridge/wire_profile.h"
#include "finding.h"

namespace tavrin::fuzz {

// The input's first byte picks the wire generation that the fake host and
// the library speak (bit 1: the newest, or the one before) and the game:
// - even: one request of the library (the second byte picks which) answered
//   with the rest of the input as the raw reply;
// - odd: a whole invocation (the second byte picks the item from a small
//   table) over the fake host, whose replies are changed on the way back by
//   the edits that follow (see wire_edits.h), and whose input record may be
//   replaced by raw bytes.
// Every run must end in a well-formed result record with the thread's slot
// idle. An invocation whose first changed reply is a failure must come back
// with the failure's text; one whose first changed reply was cut short or
// has bytes left over must come back as a "malformed message from the host"
// panic.
Finding check_wire(const uint8_t* data, size_t size);

// The items of the invocation game, and how many requests the invocation
// of item `k` makes when no reply is changed.
size_t wire_case_count();
size_t requests_of_wire_case(size_t k, const wire::Profile& profile);

// The generation of the games whose first byte is `first_byte`.
const wire::Profile& wire_game_profile(uint8_t first_byte);

}  // namespace tavrin::fuzz
