// Short builders of hand-made events for the tests of the watch state and of what is built on it.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "state/event.hpp"
#include "state/watch_state.hpp"

namespace vw::test {

// An event of `kind` for the call or run `key` at `t`; the builders below fill in the rest.
inline Event event(EventKind kind, std::string key, double t) {
    // Fields not assigned here or in the calling builder keep what a default-constructed Event
    // gives them, so a test that reads such a field sees the default, not a value chosen by the
    // builder.
    Event e;
    e.kind = kind;
    e.key = std::move(key);
    e.t = t;
    return e;
}

// Backend and model are fixed texts. A test that needs other ones has to change the returned event
// before applying it.
inline Event call_start(std::string key, double t, std::string function, Pairs inputs = {}) {
    Event e = event(EventKind::CallStart, std::move(key), t);
    e.function = std::move(function);
    e.backend = "backend";
    e.model = "model";
    e.inputs = std::move(inputs);
    return e;
}

// `t` and `seconds` are set independently: nothing here checks that the attempt's duration fits
// between the call's start and `t`. Leaving out `problem` gives an absent one, not an empty text.
inline Event call_attempt(std::string key, double t, std::uint32_t n, double seconds, bool ok,
                          std::optional<std::string> problem = std::nullopt) {
    Event e = event(EventKind::CallAttempt, std::move(key), t);
    e.n = n;
    e.seconds = seconds;
    e.ok = ok;
    e.problem = std::move(problem);
    return e;
}

// The defaults describe a one-second, uncached success after one attempt. As an aggregate it takes
// designated initialisers, so a test names just what differs, as in `{.ok = false, .attempts =
// 3}`; the names must follow the declaration order, which makes reordering the fields a breaking
// change.
struct EndFields {
    double seconds = 1.0;
    bool ok = true;
    bool cached = false;
    std::uint32_t attempts = 1;
    std::optional<std::string> value = std::nullopt;
    std::optional<std::string> error = std::nullopt;
};

inline Event call_end(std::string key, double t, EndFields f = {}) {
    Event e = event(EventKind::CallEnd, std::move(key), t);
    e.seconds = f.seconds;
    e.ok = f.ok;
    e.cached = f.cached;
    e.attempts = f.attempts;
    e.value = std::move(f.value);
    e.error = std::move(f.error);
    return e;
}

// `returns` is always "str"; `session` stays absent unless given.
inline Event agent_start(std::string key, double t, std::string agent, std::string task, Pairs inputs = {},
                         std::optional<std::string> session = std::nullopt) {
    Event e = event(EventKind::AgentStart, std::move(key), t);
    e.agent = std::move(agent);
    e.task = std::move(task);
    e.returns = "str";
    e.inputs = std::move(inputs);
    e.session = std::move(session);
    return e;
}

inline Event agent_reply(std::string key, double t, std::uint32_t n, double seconds) {
    Event e = event(EventKind::AgentReply, std::move(key), t);
    e.n = n;
    e.seconds = seconds;
    return e;
}

// Unlike a reply or a step, this takes no `n`, which therefore keeps its default.
inline Event agent_tool(std::string key, double t, std::string tool, std::string target) {
    Event e = event(EventKind::AgentTool, std::move(key), t);
    e.tool = std::move(tool);
    e.target = std::move(target);
    return e;
}

inline Event agent_step(std::string key, double t, std::uint32_t n, std::string tool, std::string target,
                        double seconds, bool denied = false) {
    Event e = event(EventKind::AgentStep, std::move(key), t);
    e.n = n;
    e.tool = std::move(tool);
    e.target = std::move(target);
    e.result = "result";
    e.seconds = seconds;
    e.denied = denied;
    return e;
}

// `files_changed` names one file whether `ok` is true or false, and the run's `seconds` is not
// set.
inline Event agent_end(std::string key, double t, bool ok, std::uint32_t steps,
                       std::optional<std::string> value = std::nullopt,
                       std::optional<std::string> error = std::nullopt) {
    Event e = event(EventKind::AgentEnd, std::move(key), t);
    e.ok = ok;
    e.steps = steps;
    e.value = std::move(value);
    e.error = std::move(error);
    e.files_changed = {"a.txt"};
    return e;
}

// A finished call: start at t, one accepted attempt of `seconds`, end at t + seconds.
inline void finished_call(WatchState& s, const std::string& key, double t, const std::string& function,
                          double seconds) {
    // The order matches a call's life. With t = 10 and seconds = 2 the start is at 10, and the
    // attempt and the end are both at 12. The end keeps the default `attempts` of 1, which agrees
    // with the single attempt applied before it.
    s.apply_event(call_start(key, t, function));
    s.apply_event(call_attempt(key, t + seconds, 1, seconds, true));
    s.apply_event(call_end(key, t + seconds, {.seconds = seconds}));
}

}  // namespace vw::test
