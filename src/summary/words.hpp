// The one place that puts events and feed entries into words: the text of a feed entry, as the
// Overview's feed shows it, and the plain line of an event, as plain mode prints it.
#pragma once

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

// The same as new strings; absent for the events that print nothing.
std::optional<std::string> plain_message(const Event& event, const WatchState& state,
                                         std::optional<std::string_view> function_before = std::nullopt);
std::optional<std::string> plain_line(const Event& event, const WatchState& state,
                                      std::optional<std::string_view> function_before = std::nullopt);

}  // namespace vw
