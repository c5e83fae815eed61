// Events-file line decoding: one pass over the object's members, then the kind's fields.
#include "state/event_decoder.hpp"

#include <array>
#include <charconv>
#include <cstring>
#include <cstdint>

#include "state/field_readers.hpp"

namespace vw {

namespace dom = simdjson::dom;

namespace {

// Every member name an events-file line may use; the rest are ignored.
enum Slot : std::uint8_t {
    V, EventName, T, Pid, Id, Function, Backend, Model, Inputs, N, Seconds, Ok, Problem, Reply,
    Cached, Attempts, Value, Error, Agent, Task, Returns, Session, Tool, Target, Result, Denied,
    Steps, FilesChanged, SlotCount, Unknown = SlotCount,
};

constexpr std::string_view slot_names[SlotCount] = {
    "v", "event", "t", "pid", "id", "function", "backend", "model", "inputs", "n", "seconds", "ok",
    "problem", "reply", "cached", "attempts", "value", "error", "agent", "task", "returns", "session",
    "tool", "target", "result", "denied", "steps", "files_changed",
};

// A hash that tells the known names apart (checked at compile time below), so that finding a
// member's slot costs one table read and one comparison instead of a chain of branches.
constexpr unsigned name_hash(std::string_view k) {
    return (static_cast<unsigned>(k.size()) * 3 + static_cast<unsigned char>(k.front()) +
            static_cast<unsigned char>(k.back()) * 6) & 63;
}

constexpr std::array<std::uint8_t, 64> make_slot_table() {
    std::array<std::uint8_t, 64> table{};
    for (auto& cell : table) cell = Unknown;
    for (std::uint8_t slot = 0; slot < SlotCount; ++slot) {
        unsigned h = name_hash(slot_names[slot]);
        if (table[h] != Unknown) throw "two member names share a hash";  // fails the build
        table[h] = slot;
    }
    return table;
}

constexpr std::array<std::uint8_t, 64> slot_table = make_slot_table();

Slot slot_of(std::string_view k) {
    if (k.empty()) return Unknown;
    auto slot = static_cast<Slot>(slot_table[name_hash(k)]);
    if (slot == Unknown) return Unknown;
    std::string_view name = slot_names[slot];
    if (name.size() != k.size()) return Unknown;
    for (std::size_t i = 0; i < k.size(); ++i) {
        if (k[i] != name[i]) return Unknown;
    }
    return slot;
}

std::optional<EventKind> kind_of(std::string_view name) {
    static constexpr std::array kinds = {
        EventKind::CallStart, EventKind::CallAttempt, EventKind::CallEnd,  EventKind::AgentStart,
        EventKind::AgentReply, EventKind::AgentTool,  EventKind::AgentStep, EventKind::AgentEnd,
    };
    for (EventKind kind : kinds) {
        if (event_name(kind) == name) return kind;
    }
    return std::nullopt;
}

// "pid": any integer that a signed 64-bit number holds; anything else 0.
std::int64_t pid_value(std::optional<JsonValue> value) {
    if (!value || value->type() != dom::element_type::INT64) return 0;
    return value->get_int64().value_unsafe();
}

std::string call_key(std::int64_t pid, std::uint32_t id) {
    char buf[48];
    char* end = std::to_chars(buf, buf + 24, pid).ptr;
    *end++ = ':';
    end = std::to_chars(end, buf + sizeof buf, id).ptr;
    return std::string(buf, end);
}

// The values of the known members, by slot; the last occurrence of a repeated name wins.
// Left uninitialised but for a one-byte presence mark per slot: the table is filled per line.
class Members {
public:
    Members() { std::memset(present_, 0, sizeof present_); }
    void set(Slot slot, JsonValue value) {
        values_[slot].value = value;
        present_[slot] = 1;
    }
    std::optional<JsonValue> operator[](Slot slot) const {
        if (!present_[slot]) return std::nullopt;
        return values_[slot].value;
    }

private:
    union Cell {
        Cell() {}
        JsonValue value;
    };
    Cell values_[SlotCount];
    unsigned char present_[SlotCount];
};

}  // namespace

std::optional<Event> decode_event(JsonValue value) {
    // Every return names `out`, so that the large Event is built in the caller's storage and
    // never moved.
    std::optional<Event> out;
    if (value.type() != dom::element_type::OBJECT) return out;

    // One pass; a repeated name overwrites, so the last occurrence wins.
    Members m;
    JsonObject object = value.get_object().value_unsafe();
    for (dom::key_value_pair field : object) {
        Slot slot = slot_of(field.key);
        if (slot != Unknown) m.set(slot, field.value);
    }

    if (m[V]) {
        auto version = as_non_negative_integer(*m[V]);
        if (version && *version != 1) return out;
    }
    if (!m[EventName] || m[EventName]->type() != dom::element_type::STRING) return out;
    auto kind = kind_of(m[EventName]->get_string().value_unsafe());
    if (!kind) return out;

    Event& e = out.emplace();
    e.kind = *kind;
    e.t = seconds_value(m[T]);
    e.key = call_key(pid_value(m[Pid]), count_value(m[Id]));

    switch (e.kind) {
        case EventKind::CallStart:
            e.function = text_value(m[Function], "(vorda.call)");
            e.backend = text_value(m[Backend], "");
            e.model = text_value(m[Model], "");
            e.inputs = pairs_value(m[Inputs]);
            break;
        case EventKind::CallAttempt:
            e.n = count_value(m[N]);
            e.seconds = seconds_value(m[Seconds]);
            e.ok = flag_value(m[Ok]);
            e.problem = optional_text_value(m[Problem]);
            e.reply = optional_text_value(m[Reply]);
            break;
        case EventKind::CallEnd:
            e.ok = flag_value(m[Ok]);
            e.cached = flag_value(m[Cached]);
            e.attempts = count_value(m[Attempts]);
            e.seconds = seconds_value(m[Seconds]);
            e.value = optional_text_value(m[Value]);
            e.error = optional_text_value(m[Error]);
            break;
        case EventKind::AgentStart:
            e.agent = text_value(m[Agent], "agent");
            e.task = text_value(m[Task], "");
            e.returns = text_value(m[Returns], "");
            e.session = optional_text_value(m[Session]);
            e.inputs = pairs_value(m[Inputs]);
            break;
        case EventKind::AgentReply:
            e.n = count_value(m[N]);
            e.seconds = seconds_value(m[Seconds]);
            break;
        case EventKind::AgentTool:
            e.n = count_value(m[N]);
            e.tool = text_value(m[Tool], "");
            e.target = text_value(m[Target], "");
            break;
        case EventKind::AgentStep:
            e.n = count_value(m[N]);
            e.tool = text_value(m[Tool], "");
            e.target = text_value(m[Target], "");
            e.result = text_value(m[Result], "");
            e.seconds = seconds_value(m[Seconds]);
            e.denied = flag_value(m[Denied]);
            break;
        case EventKind::AgentEnd:
            e.ok = flag_value(m[Ok]);
            e.steps = count_value(m[Steps]);
            e.seconds = seconds_value(m[Seconds]);
            e.files_changed = list_value(m[FilesChanged]);
            e.value = optional_text_value(m[Value]);
            e.error = optional_text_value(m[Error]);
            break;
    }
    return out;
}

std::optional<Event> parse_event_line(JsonReader& json, std::string_view line) {
    auto value = json.parse_line(line);
    if (!value) return std::nullopt;
    return decode_event(*value);
}

std::optional<Event> EventDecoder::parse_event_line(std::string_view line) {
    return vw::parse_event_line(json_, line);
}

std::optional<Event> parse_event_line(std::string_view line) {
    JsonReader json;
    return parse_event_line(json, line);
}

}  // namespace vw
