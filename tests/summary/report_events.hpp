// Hand-made events for building watch states in the report tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "state/event.hpp"
#include "state/watch_state.hpp"

namespace vw::report_test {

// Opens a call. Fields not set here keep their defaults, so a test that needs a model or inputs
// sets them on the returned event before applying it.
inline Event start(std::string key, double t, std::string function) {
    Event e;
    e.kind = EventKind::CallStart;
    e.key = std::move(key);
    e.t = t;
    e.function = std::move(function);
    return e;
}

// The time t is when the attempt finished, and seconds is how long that attempt alone took.
inline Event attempt(std::string key, double t, uint32_t n, double seconds, bool ok) {
    Event e;
    e.kind = EventKind::CallAttempt;
    e.key = std::move(key);
    e.t = t;
    e.n = n;
    e.seconds = seconds;
    e.ok = ok;
    return e;
}

// Nothing ties t to seconds here. A caller who wants them to agree passes the start time plus the
// duration, and gives attempts to match the attempt events sent.
inline Event end(std::string key, double t, double seconds, bool ok = true, uint32_t attempts = 1,
                 bool cached = false) {
    Event e;
    e.kind = EventKind::CallEnd;
    e.key = std::move(key);
    e.t = t;
    e.seconds = seconds;
    e.ok = ok;
    e.attempts = attempts;
    e.cached = cached;
    return e;
}

// Runs with the same agent and task fall into one group of the report, whatever their keys.
inline Event agent_start(std::string key, double t, std::string agent, std::string task) {
    Event e;
    e.kind = EventKind::AgentStart;
    e.key = std::move(key);
    e.t = t;
    e.agent = std::move(agent);
    e.task = std::move(task);
    return e;
}

// One model round of a run; n is the round's number.
inline Event reply(std::string key, double t, uint32_t n, double seconds) {
    Event e;
    e.kind = EventKind::AgentReply;
    e.key = std::move(key);
    e.t = t;
    e.n = n;
    e.seconds = seconds;
    return e;
}

// The target is fixed at "x", which the JSON test for runs expects. Result and denied are left for
// the caller to set.
inline Event step(std::string key, double t, uint32_t n, std::string tool, double seconds) {
    Event e;
    e.kind = EventKind::AgentStep;
    e.key = std::move(key);
    e.t = t;
    e.n = n;
    e.tool = std::move(tool);
    e.target = "x";
    e.seconds = seconds;
    return e;
}

// Takes no duration: a run's length follows from its start and end times.
inline Event agent_end(std::string key, double t, bool ok, uint32_t steps) {
    Event e;
    e.kind = EventKind::AgentEnd;
    e.key = std::move(key);
    e.t = t;
    e.ok = ok;
    e.steps = steps;
    return e;
}

// A finished call: start at t, one accepted attempt of `seconds`, end at t + seconds.
inline void finished_call(WatchState& s, const std::string& key, double t, const std::string& function,
                          double seconds) {
    // With t = 10 and seconds = 2 the attempt and the end both fall at 12. The end relies on its
    // defaults, accepted and one attempt, which match the single attempt sent before it.
    s.apply_event(start(key, t, function));
    s.apply_event(attempt(key, t + seconds, 1, seconds, true));
    s.apply_event(end(key, t + seconds, seconds));
}

}  // namespace vw::report_test
