// Decoding the lines of one agent's session record, in order, into the events an events file
// would carry for that run: steps are counted and timed by the gaps between lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/event.hpp"
#include "state/json_reader.hpp"
#include "state/json_value.hpp"

namespace vw {

class SessionDecoder {
public:
    // `path` is the session record's full path as text; it becomes the run key and the session
    // name. Invalid UTF-8 in either text is replaced by U+FFFD.
    SessionDecoder(std::string_view agent, std::string_view path);

    // Decodes the next line of the record (without its line ending) into 0, 1 or 2 events, in
    // the order to apply them. A line that is not a JSON object with a string "event" yields
    // nothing and changes nothing. The reader's buffers are reused; it may serve many decoders.
    std::vector<Event> decode_session_line(JsonReader& json, std::string_view line);
    // The same with a fresh parser for this one line.
    std::vector<Event> decode_session_line(std::string_view line);

    // Marks the run finished (its process has gone without a "finish" or "error" line).
    void mark_finished() { finished_ = true; }

    // The AgentEnd of a failed run at time `t`, shaped like the one an "error" line gives: not
    // ok, the steps counted so far, no files changed.
    Event failure_end(std::optional<std::string> error, double t) const;

    const std::string& key() const { return key_; }
    const std::string& agent() const { return agent_; }
    const std::string& session() const { return session_; }
    std::optional<double> previous_time() const { return previous_time_; }
    std::uint32_t steps() const { return steps_; }
    bool started() const { return started_; }
    bool finished() const { return finished_; }

private:
    std::string key_;
    std::string agent_;
    std::string session_;
    std::optional<double> previous_time_;
    std::uint32_t steps_ = 0;
    bool started_ = false;
    bool finished_ = false;
};

// What a step acted on: "'pattern' in path" (or "'pattern'") for a search; else the first
// string among "command", "path", "note"; else the compact JSON text of a non-empty object;
// else (no args, args not an object, empty object) the empty text.
std::string step_target(std::string_view tool, std::optional<JsonValue> args);

}  // namespace vw
