// Decoding one line of the events file into an Event; a line that does not decode is skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "state/event.hpp"
#include "state/json_reader.hpp"
#include "state/skipped_lines.hpp"

namespace vw {

// Decodes an already parsed value.
std::optional<Event> decode_event(JsonValue value);
// The same into `out`, a new Event, where it lies; false (and `out` untouched) when the value is
// no event.
bool decode_event_into(JsonValue value, Event& out);

// Holds the JSON parser's buffers so that decoding line after line allocates only for the
// Event's own texts. Not for sharing between threads; make one per reader.
class EventDecoder {
public:
    // Absent when the line is skipped: not one JSON object, a refused version, a missing or
    // non-string "event", or an unknown event name.
    std::optional<Event> parse_event_line(std::string_view line) {
        return parse_event_line(line, 0, [] {});
    }

    // The same for a line followed by `slack` readable bytes in its buffer (parsed where it lies
    // when they are json_padding or more). `parsed()` is called once the line's bytes are no
    // longer needed, before the Event's texts are made: the caller may give them back then, so
    // that a huge field is not held by the line, the parser and the Event all at once.
    template <typename Parsed>
    std::optional<Event> parse_event_line(std::string_view line, std::size_t slack, Parsed&& parsed) {
        std::optional<Event> event(std::in_place);
        if (!parse_event_line_into(*event, line, slack, parsed)) event.reset();
        return event;
    }

    // The "t" of the event the line decodes to, absent exactly when parse_event_line skips the
    // line: for a pass that only orders lines, at a fraction of the cost of building the Event.
    std::optional<double> event_line_time(std::string_view line, std::size_t slack = 0);

    // Why parse_event_line skips the line, for telling the user; absent when it does not, and for
    // a blank line (nothing was written there, so nothing is wrong).
    std::optional<std::string> skip_reason(std::string_view line);

    // parse_event_line, and a skipped line that is not blank counted in `skipped` as line `number`,
    // with why for the first one.
    std::optional<Event> parse_event_line(std::string_view line, std::uint64_t number, SkippedLines& skipped) {
        return parse_event_line(
            line, 0, [] {}, number, skipped);
    }

    // Both: parsed where the line lies, and skipped lines counted.
    template <typename Parsed>
    std::optional<Event> parse_event_line(std::string_view line, std::size_t slack, Parsed&& parsed,
                                          std::uint64_t number, SkippedLines& skipped) {
        std::optional<Event> event(std::in_place);
        if (!parse_event_line_into(*event, line, slack, parsed, number, skipped)) event.reset();
        return event;
    }

    // The same into `out`, a new Event, where it lies (an element of a list of events, say), so
    // that it is never moved; false, with `out` untouched, when the line is skipped.
    template <typename Parsed>
    bool parse_event_line_into(Event& out, std::string_view line, std::size_t slack, Parsed&& parsed,
                               std::uint64_t number, SkippedLines& skipped) {
        const std::optional<JsonValue> value = json_.parse_line(line, slack);
        if (!value) {
            // The line is needed for this test only; blank lines are not counted.
            note_unparsed(line, number, skipped);
            parsed();
            json_.release_if_large();
            return false;
        }
        parsed();
        const bool decoded = decode_event_into(*value, out);
        if (!decoded) note_undecoded(*value, number, skipped);
        json_.release_if_large();
        return decoded;
    }

    // Into `out` as well, for lines whose skipping is not counted.
    template <typename Parsed>
    bool parse_event_line_into(Event& out, std::string_view line, std::size_t slack, Parsed&& parsed) {
        const std::optional<JsonValue> value = json_.parse_line(line, slack);
        parsed();
        const bool decoded = value && decode_event_into(*value, out);
        json_.release_if_large();
        return decoded;
    }

private:
    // A line that is not JSON counted in `skipped`, unless it is blank.
    static void note_unparsed(std::string_view line, std::uint64_t number, SkippedLines& skipped);
    // A JSON value that is no event counted in `skipped`.
    static void note_undecoded(JsonValue value, std::uint64_t number, SkippedLines& skipped);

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

}  // namespace vw
