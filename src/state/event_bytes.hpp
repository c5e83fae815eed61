// The memory one decoded event holds: its record and its texts, for a bound on events kept
// waiting.
#pragma once

#include <cstddef>

#include "state/event.hpp"

namespace vw {

// sizeof(Event) plus the bytes of every text and list it owns (their lengths, not their
// capacities: an estimate, close enough to bound what is kept).
std::size_t event_bytes(const Event& event);

}  // namespace vw
