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

// What a reader knows of a line besides its bytes.
struct LineContext {
    // Readable bytes after the line in its buffer: with json_padding or more the line is parsed
    // where it lies instead of being copied first.
    std::size_t slack = 0;
    // Where a skipped line that is not blank is counted, as line `number`, with why for the first
    // one; null counts nothing.
    SkippedLines* skipped = nullptr;
    std::uint64_t number = 0;
};

// The `parsed` of a caller that has nothing to give back.
struct NothingToGiveBack {
    void operator()() const {}
};

// Holds the JSON parser's buffers so that decoding line after line allocates only for the
// Event's own texts. Not for sharing between threads; make one per reader.
class EventDecoder {
public:
    // Decodes `line` into `out`, a new Event, where it lies (an element of a list of events, say),
    // so that the large Event is never moved; false, with `out` untouched, when the line is
    // skipped: not one JSON object, a refused version, a missing or non-string "event", or an
    // unknown event name. `parsed()` is called once the line's bytes are no longer needed, before
    // the Event's texts are made: the caller may give them back then, so that a huge field is not
    // held by the line, the parser and the Event all at once.
    template <typename Parsed = NothingToGiveBack>
    bool parse_event_line_into(Event& out, std::string_view line, const LineContext& context = {},
                               Parsed&& parsed = {}) {
        const std::optional<JsonValue> value = json_.parse_line(line, context.slack);
        // The line is needed for this test only; blank lines are not counted.
        if (!value && context.skipped != nullptr) note_unparsed(line, context);
        parsed();
        const bool decoded = value && decode_value(*value, out, context);
        json_.release_if_large();
        return decoded;
    }

    // The same as a new Event; absent when the line is skipped.
    std::optional<Event> parse_event_line(std::string_view line) {
        // One named result and one return, so that the Event is built in the caller's storage.
        std::optional<Event> event(std::in_place);
        if (!parse_event_line_into(*event, line)) event.reset();
        return event;
    }

    // The "t" of the event the line decodes to, absent exactly when parse_event_line skips the
    // line: for a pass that only orders lines, at a fraction of the cost of building the Event.
    std::optional<double> event_line_time(std::string_view line, std::size_t slack = 0);

    // Why parse_event_line skips the line, for telling the user: "invalid JSON", "not a JSON
    // object", "unsupported version {v}", "no \"event\" member", "\"event\" is not a string" or
    // "unknown event \"{name}\"" (the name as written, cut to 40 characters). Absent for a line
    // that decodes and for a blank line (nothing was written there, so nothing is wrong).
    std::optional<std::string> skip_reason(std::string_view line);

private:
    // A line that is not JSON counted in the context's tally, unless it is blank.
    static void note_unparsed(std::string_view line, const LineContext& context);
    // The parsed value decoded into `out`; one that is no event counted in the context's tally.
    static bool decode_value(JsonValue value, Event& out, const LineContext& context);

    JsonReader json_;
};

}  // namespace vw
