// Session record decoding: gaps between lines, step counting and the four line kinds.
#include "state/session_decoder.hpp"

#include <algorithm>
#include <limits>

#include "state/field_readers.hpp"
#include "text/parse_time.hpp"
#include "text/utf8.hpp"

namespace vw {

namespace dom = simdjson::dom;

namespace {

// Gives nothing both for a missing member and for one of another type. The type is checked first
// because value_unsafe() skips the error check. The view points into the parsed document, so
// callers copy it before the reader takes its next line.
std::optional<std::string_view> string_member(JsonObject object, std::string_view key) {
    auto value = find_member(object, key);
    if (!value || value->type() != dom::element_type::STRING) return std::nullopt;
    return value->get_string().value_unsafe();
}

// Stops at the largest 32-bit value; wrapping to 0 would number later steps below earlier ones.
void count_step(std::uint32_t& steps) {
    if (steps < std::numeric_limits<std::uint32_t>::max()) ++steps;
}

}  // namespace

SessionDecoder::SessionDecoder(std::string_view agent, std::string_view path)
    : key_(to_valid_utf8(path)), agent_(to_valid_utf8(agent)), session_(key_) {}

Event SessionDecoder::failure_end(std::optional<std::string> error, double t) const {
    Event e;
    e.kind = EventKind::AgentEnd;
    e.key = key_;
    e.t = t;
    e.ok = false;
    // A failure is no step of its own, so the count is reported as it stands.
    e.steps = steps_;
    e.seconds = 0;
    e.error = std::move(error);
    return e;
}

std::vector<Event> SessionDecoder::decode_session_line(std::string_view line) {
    JsonReader json;
    return decode_session_line(json, line);
}

std::vector<Event> SessionDecoder::decode_session_line(JsonReader& json, std::string_view line) {
    std::vector<Event> events;
    auto value = json.parse_line(line);
    if (!value || value->type() != dom::element_type::OBJECT) return events;
    JsonObject object = value->get_object().value_unsafe();
    auto name = string_member(object, "event");
    if (!name) return events;

    auto time = string_member(object, "time");
    const double t = time ? parse_time(*time) : 0.0;
    // Time since the line before, never negative: lines at 100 and 103.5 give 3.5, while the first
    // line, or a time that goes backwards, gives 0.
    double gap = 0;
    if (previous_time_ && t - *previous_time_ > 0) gap = t - *previous_time_;
    // Moved on by every line with an event name, even of a kind not handled below, so the next gap
    // starts here.
    previous_time_ = t;

    if (*name == "step") {
        count_step(steps_);
        Event& e = events.emplace_back();
        e.kind = EventKind::AgentStep;
        e.key = key_;
        e.tool = field_text(object, "tool", "reply");
        // Needs e.tool, which is set just before: the form of the target depends on the tool.
        e.target = step_target(e.tool, find_member(object, "args"));
        e.result = field_text(object, "result", "");
        e.t = t;
        e.seconds = gap;
        // The higher of the line's own number and the running count: at the fifth step a 7 gives 7
        // and a 2 gives 5. steps_ itself is not moved by it.
        e.n = std::max(field_count(object, "n"), steps_);
        e.denied = field_flag(object, "denied");
    } else if (*name == "start") {
        started_ = true;
        Event& e = events.emplace_back();
        e.kind = EventKind::AgentStart;
        e.key = key_;
        e.agent = agent_;
        e.task = field_text(object, "task", "");
        e.returns = field_text(object, "returns", "");
        e.session = session_;
        e.inputs = field_pairs(object, "inputs");
        e.t = t;
    } else if (*name == "finish") {
        // One line gives two events: a closing step, counted like any other, and then the run's
        // end, whose step total includes it.
        finished_ = true;
        count_step(steps_);
        auto value_text = field_optional_text(object, "value");
        // Room for both events, so adding the second does not reallocate and the reference to the
        // first stays valid.
        events.reserve(2);
        Event& step = events.emplace_back();
        step.kind = EventKind::AgentStep;
        step.key = key_;
        step.tool = "finish";
        // Copies the text, because value_text is still needed whole for the end event, which moves
        // it.
        step.target = value_text.value_or(std::string());
        step.result = "accepted";
        step.t = t;
        step.seconds = gap;
        step.n = std::max(field_count(object, "n"), steps_);
        step.denied = false;
        Event& end = events.emplace_back();
        end.kind = EventKind::AgentEnd;
        end.key = key_;
        end.ok = true;
        end.steps = steps_;
        end.seconds = 0;
        end.files_changed = field_list(object, "files_changed");
        end.value = std::move(value_text);
        end.t = t;
    } else if (*name == "error") {
        // Gives the end alone and counts no step: after three steps it reports 3, where a "finish"
        // would report 4.
        finished_ = true;
        Event& e = events.emplace_back(failure_end(field_optional_text(object, "error"), t));
        e.files_changed = field_list(object, "files_changed");
    }
    return events;
}

std::string step_target(std::string_view tool, std::optional<JsonValue> args) {
    if (!args || args->type() != dom::element_type::OBJECT) return {};
    JsonObject object = args->get_object().value_unsafe();
    if (tool == "search") {
        // Pattern foo with path src gives 'foo' in src. A search without a string pattern falls
        // through to the keys below.
        if (auto pattern = string_member(object, "pattern")) {
            std::string text = "'";
            text.append(*pattern);
            text.push_back('\'');
            if (auto path = string_member(object, "path")) {
                text.append(" in ");
                text.append(*path);
            }
            return text;
        }
    }
    // The order is the priority: with both "command" and "path" present, the command is shown.
    for (std::string_view key : {"command", "path", "note"}) {
        if (auto text = string_member(object, key)) return std::string(*text);
    }
    if (object.size() == 0) return {};
    return compact_json(*args);
}

}  // namespace vw
