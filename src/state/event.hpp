// One decoded event of a vorda call or an agent run: the record that the events file and the
// session records both turn into, and that the watch state, plain mode and replay consume.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vw {

enum class EventKind : std::uint8_t {
    CallStart,    // "call.start": a vorda call began
    CallAttempt,  // "call.attempt": one attempt of a call finished (accepted or rejected)
    CallEnd,      // "call.end": a call finished, with its result or error
    AgentStart,   // "agent.start": an agent run began
    AgentReply,   // "agent.reply": the model answered the agent (one model round)
    AgentTool,    // "agent.tool": the agent began using a tool
    AgentStep,    // "agent.step": a step of the run finished
    AgentEnd,     // "agent.end": the run finished
};

// The value of "event" that names each kind in the events file.
constexpr std::string_view event_name(EventKind kind) {
    switch (kind) {
        case EventKind::CallStart: return "call.start";
        case EventKind::CallAttempt: return "call.attempt";
        case EventKind::CallEnd: return "call.end";
        case EventKind::AgentStart: return "agent.start";
        case EventKind::AgentReply: return "agent.reply";
        case EventKind::AgentTool: return "agent.tool";
        case EventKind::AgentStep: return "agent.step";
        case EventKind::AgentEnd: return "agent.end";
    }
    return "";
}

// The kind that a value of "event" names, or none for another name. By length first: at most
// three names share one.
constexpr std::optional<EventKind> event_kind(std::string_view name) {
    auto match = [&](EventKind kind) -> std::optional<EventKind> {
        if (name == event_name(kind)) return kind;
        return std::nullopt;
    };
    switch (name.size()) {
        case 8: return match(EventKind::CallEnd);
        case 9: return match(EventKind::AgentEnd);
        case 10:
            if (auto k = match(EventKind::CallStart)) return k;
            if (auto k = match(EventKind::AgentTool)) return k;
            return match(EventKind::AgentStep);
        case 11:
            if (auto k = match(EventKind::AgentStart)) return k;
            return match(EventKind::AgentReply);
        case 12: return match(EventKind::CallAttempt);
        default: return std::nullopt;
    }
}

// Ordered (name, text) list, e.g. a call's or run's arguments by name.
using Pairs = std::vector<std::pair<std::string, std::string>>;

// A tagged record kept flat: `kind` says which of the fields below are meaningful; the others
// keep their empty defaults. The decoder sets the per-kind defaults ("(vorda.call)" for
// `function`, "agent" for `agent`); a hand-built Event starts with every field empty/zero.
// Each Event owns its texts and is moved, not shared, to its consumer.
struct Event {
    // Written out (not defaulted) so that value-initialising one, as optional<Event> does, sets
    // each member instead of first zeroing the whole record: a measurable share of decoding.
    Event() noexcept {}

    EventKind kind = EventKind::CallStart;
    std::string key;  // call key: "{pid}:{id}" for the events file, the record path for sessions
    double t = 0;     // seconds since the Unix epoch; 0 when absent

    // CallStart
    std::string function;  // qualified name of the called function
    std::string backend;
    std::string model;
    Pairs inputs;  // CallStart, AgentStart: arguments by name, ascending by name bytes

    // CallAttempt, AgentReply, AgentTool, AgentStep: attempt number, model round or step number
    std::uint32_t n = 0;
    // CallAttempt, CallEnd, AgentReply, AgentStep, AgentEnd: duration
    double seconds = 0;
    // CallAttempt, CallEnd, AgentEnd
    bool ok = false;
    // CallAttempt
    std::optional<std::string> problem;  // why the attempt was rejected
    std::optional<std::string> reply;    // the model's reply

    // CallEnd
    bool cached = false;
    std::uint32_t attempts = 0;
    // CallEnd, AgentEnd
    std::optional<std::string> value;
    std::optional<std::string> error;

    // AgentStart
    std::string agent;
    std::string task;
    std::string returns;
    std::optional<std::string> session;

    // AgentTool, AgentStep
    std::string tool;
    std::string target;
    // AgentStep
    std::string result;
    bool denied = false;

    // AgentEnd
    std::uint32_t steps = 0;
    std::vector<std::string> files_changed;
};

}  // namespace vw
