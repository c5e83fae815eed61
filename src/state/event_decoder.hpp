// Decoding one line of the events file into an Event; a line that does not decode is skipped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "state/event.hpp"
#include "state/json_reader.hpp"
#include "state/skipped_lines.hpp"

namespace vw {

// Holds the JSON parser's buffers so that decoding line after line allocates only for the
// Event's own texts. Not for sharing between threads; make one per reader.
class EventDecoder {
public:
    // Absent when the line is skipped: not one JSON object, a refused version, a missing or
    // non-string "event", or an unknown event name.
    std::optional<Event> parse_event_line(std::string_view line);

    // The "t" of the event the line decodes to, absent exactly when parse_event_line skips the
    // line: for a pass that only orders lines, at a fraction of the cost of building the Event.
    std::optional<double> event_line_time(std::string_view line);

    // Why parse_event_line skips the line, for telling the user; absent when it does not, and for
    // a blank line (nothing was written there, so nothing is wrong).
    std::optional<std::string> skip_reason(std::string_view line);

    // parse_event_line, and a skipped line that is not blank counted in `skipped` as line `number`.
    std::optional<Event> parse_event_line(std::string_view line, std::uint64_t number, SkippedLines& skipped);

private:
    JsonReader json_;
};

// Decodes with a caller's reader (e.g. one shared with session records).
std::optional<Event> parse_event_line(JsonReader& json, std::string_view line);

std::optional<double> event_line_time(JsonReader& json, std::string_view line);

// Why the line is skipped: "invalid JSON", "not a JSON object", "unsupported version {v}",
// "no \"event\" member", "\"event\" is not a string" or "unknown event \"{name}\"" (the name as
// written, cut to 40 characters). Absent for a line that decodes and for a blank line.
std::optional<std::string> skip_reason(JsonReader& json, std::string_view line);

// The same with a fresh parser for this one call: for one-off uses; loops keep an EventDecoder.
std::optional<Event> parse_event_line(std::string_view line);

// Decodes an already parsed value (steps 3 to 11 of decoding a line).
std::optional<Event> decode_event(JsonValue value);

}  // namespace vw
