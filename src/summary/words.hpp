// The one place that puts events and feed entries into words: the text of a feed entry, as the
// Overview's feed shows it, and the plain line of an event, as plain mode prints it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "state/event.hpp"
#include "state/watch_state.hpp"

namespace vw {

// "attempt 2: too long", "→ 42", "started fix(bug=x)", "read a.py: denied", "finished in 3 steps
// → done", ... made from the entry's facts. Raw: the display cleans the texts in it.
void append_feed_text(std::string& out, const FeedEntry& entry);
std::string feed_text(const FeedEntry& entry);

// Whether the event has a plain line at all; the events without one are never worded.
bool has_plain_line(const Event& event);

// The texts of an event that its plain line shows, as views into whatever holds them.
struct PlainTexts {
    std::optional<std::string_view> name;    // the call's function or the run's agent as the event
                                             // left it; absent: looked up in the state
    std::optional<std::string_view> detail;  // CallAttempt: the problem; CallEnd, AgentEnd: the
                                             // value when ok, else the error
    std::string_view tool;                   // AgentStep
    std::string_view target;                 // AgentStep
    std::string_view result;                 // AgentStep
};

// The texts in the event itself.
PlainTexts plain_texts(const Event& event);

// The texts of an event whose texts were moved into `state` when it was applied, where the state
// now keeps them (the newest feed entry, the run's newest step): the line needs no copy of them,
// and the name needs no lookup, nor a copy kept in case the event compacts its own call away.
PlainTexts applied_plain_texts(const Event& event, const WatchState& state);

// Takes the text of a line so far, writes it out and leaves the string empty: a line that shows a
// huge text goes out piece by piece instead of being held whole.
using LineDrain = std::function<void(std::string&)>;

// Appends the message for one event, its untrusted texts cleaned one by one, computed after the
// event has been applied to `state`; false, with nothing appended, for the events that print
// nothing. `function_before` is the function name the event's call had before the event was
// applied: a CallEnd can compact its own call out of the state, and the name must not be lost
// with it. Appends into the caller's buffer: a replay prints a million lines.
bool append_plain_message(std::string& out, const Event& event, const WatchState& state,
                          std::optional<std::string_view> function_before = std::nullopt);

// "{hh}:{mm}:{ss}  {message}", the event's UTC time of day, appended as append_plain_message does.
bool append_plain_line(std::string& out, const Event& event, const WatchState& state,
                       std::optional<std::string_view> function_before = std::nullopt);

// The same with the event's texts given apart from it; with a `drain`, a long text is cleaned in
// pieces, the line so far drained after each.
bool append_plain_line(std::string& out, const Event& event, const PlainTexts& texts, const WatchState& state,
                       std::optional<std::string_view> function_before, const LineDrain& drain = {});

// The same as new strings; absent for the events that print nothing.
std::optional<std::string> plain_message(const Event& event, const WatchState& state,
                                         std::optional<std::string_view> function_before = std::nullopt);
std::optional<std::string> plain_line(const Event& event, const WatchState& state,
                                      std::optional<std::string_view> function_before = std::nullopt);

}  // namespace vw
