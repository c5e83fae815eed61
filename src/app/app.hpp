// The state of one watch run, owned by the run driver and handed to the display: the watch state,
// the source, and what the displays' loops keep about it. Plain data; the loops change it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "source/event_source.hpp"
#include "state/event.hpp"
#include "state/watch_state.hpp"

namespace vw {

// The footer message and the monotonic instant it was set, for its expiry.
struct StatusMessage {
    std::string text;
    std::chrono::steady_clock::time_point set_at;
};

struct App {
    // Core fields, shared by every display.
    WatchState state;                             // everything learnt; its now() ages and times
    EventSource source;                           // where events come from; released with the App
    std::uint64_t tick_count = 0;                 // turns of the dashboard loop; drives animation
    bool paused = false;                          // new events are held instead of applied
    std::vector<Event> held_events;               // arrived while paused, in arrival order
    std::optional<double> ended_at;               // when the source was seen to end
    std::optional<StatusMessage> status_message;  // the footer message

    // ---- Dashboard fields (screen, overlay, selections, filters, back stack, click targets,
    // ---- mouse and quit flags) go here, with their initial values.

    // A fresh run: a new watch state whose clock starts at `now` (the wall clock).
    App(EventSource src, double now) : state(now), source(std::move(src)) {}
};

}  // namespace vw
