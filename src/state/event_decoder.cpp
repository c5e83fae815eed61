// Events-file line decoding: one pass over the object's members, then the kind's fields.
#include "state/event_decoder.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

#include "state/field_readers.hpp"
#include "state/json_value.hpp"
#include "text/utf8.hpp"

namespace vw {

namespace dom = simdjson::dom;

namespace {

// Every member name an events-file line may use; the rest are ignored.
enum Slot : std::uint8_t {
    V,
    EventName,
    T,
    Pid,
    Id,
    Function,
    Backend,
    Model,
    Inputs,
    N,
    Seconds,
    Ok,
    Problem,
    Reply,
    Cached,
    Attempts,
    Value,
    Error,
    Agent,
    Task,
    Returns,
    Session,
    Tool,
    Target,
    Result,
    Denied,
    Steps,
    FilesChanged,
    SlotCount,
    Unknown = SlotCount,
};

constexpr std::string_view slot_names[SlotCount] = {
    "v",       "event",   "t",       "pid",    "id",     "function", "backend", "model",         "inputs", "n",
    "seconds", "ok",      "problem", "reply",  "cached", "attempts", "value",   "error",         "agent",  "task",
    "returns", "session", "tool",    "target", "result", "denied",   "steps",   "files_changed",
};

// A hash that tells the known names apart (checked at compile time below), so that finding a
// member's slot costs one table read and one comparison instead of a chain of branches.
constexpr unsigned name_hash(std::string_view k) {
    return (static_cast<unsigned>(k.size()) * 3 + static_cast<unsigned char>(k.front()) +
            static_cast<unsigned char>(k.back()) * 6) &
           63;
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

template <typename T>
T load(const char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Equality of two byte runs of length n <= 16 with two overlapping loads each, all within the
// runs: fewer unpredictable branches than a byte loop over names of varying length.
bool same_short_bytes(const char* a, const char* b, std::size_t n) {
    if (n >= 8) {
        return load<std::uint64_t>(a) == load<std::uint64_t>(b) &&
               load<std::uint64_t>(a + n - 8) == load<std::uint64_t>(b + n - 8);
    }
    if (n >= 4) {
        return load<std::uint32_t>(a) == load<std::uint32_t>(b) &&
               load<std::uint32_t>(a + n - 4) == load<std::uint32_t>(b + n - 4);
    }
    if (n == 0) return true;
    return a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1];
}

Slot slot_of(std::string_view k) {
    if (k.empty()) return Unknown;
    auto slot = static_cast<Slot>(slot_table[name_hash(k)]);
    if (slot == Unknown) return Unknown;
    std::string_view name = slot_names[slot];
    if (name.size() != k.size() || !same_short_bytes(k.data(), name.data(), k.size())) return Unknown;
    return slot;
}

// A "v" that refuses the line: a non-negative integer, of any size, other than 1.
bool is_refused_version(JsonValue v) {
    if (const std::optional<std::uint64_t> version = as_non_negative_integer(v)) return *version != 1;
    return is_non_negative_integer(v);
}

// "pid": any integer that a signed 64-bit number holds; anything else 0.
std::int64_t pid_value(const JsonValue* value) {
    // The parser keeps every integer up to 2^63 - 1 as a signed one and refuses larger ones here,
    // and those beyond 64 bits of either sign as no integer at all.
    std::int64_t pid = 0;
    if (!value || value->get_int64().get(pid) != simdjson::SUCCESS) return 0;
    return pid;
}

std::string call_key(std::int64_t pid, std::uint32_t id) {
    char buf[48];
    char* end = std::to_chars(buf, buf + 24, pid).ptr;
    *end++ = ':';
    end = std::to_chars(end, buf + sizeof buf, id).ptr;
    return std::string(buf, end);
}

// The values of the known members, by slot; the last occurrence of a repeated name wins.
// Left uninitialised but for one presence bit per slot: the table is filled per line.
class Members {
public:
    void set(Slot slot, JsonValue value) {
        values_[slot].value = value;
        present_ |= std::uint32_t{1} << slot;
    }
    // Null when the member is missing.
    const JsonValue* operator[](Slot slot) const { return (present_ >> slot) & 1 ? &values_[slot].value : nullptr; }

private:
    union Cell {
        Cell() {}
        JsonValue value;
    };
    static_assert(SlotCount <= 32, "one presence bit per slot");
    Cell values_[SlotCount];
    std::uint32_t present_ = 0;
};

// Fills the member table in one pass over the object and names the kind; absent when the line is
// skipped: not an object, a version other than 1, no string "event", or an unknown event name.
std::optional<EventKind> scan_members(JsonValue value, Members& m) {
    if (value.type() != dom::element_type::OBJECT) return std::nullopt;

    // One pass; a repeated name overwrites, so the last occurrence wins.
    JsonObject object = value.get_object().value_unsafe();
    for (dom::key_value_pair field : object) {
        Slot slot = slot_of(field.key);
        if (slot != Unknown) m.set(slot, field.value);
    }

    if (const JsonValue* v = m[V]; v && is_refused_version(*v)) return std::nullopt;
    const JsonValue* name = m[EventName];
    if (!name || name->type() != dom::element_type::STRING) return std::nullopt;
    return event_kind(name->get_string().value_unsafe());
}

// Fills the new Event `e` of `kind` from the member table: the key, the time and the fields of its
// kind. It is filled where it lies, so that the large Event is never moved.
void fill_event(Event& e, EventKind kind, const Members& m) {
    e.kind = kind;
    e.t = seconds_value(m[T]);
    e.key = call_key(pid_value(m[Pid]), count_value(m[Id]));

    switch (e.kind) {
        case EventKind::CallStart:
            read_text(e.function, m[Function], "(vorda.call)");
            read_text(e.backend, m[Backend], "");
            read_text(e.model, m[Model], "");
            read_pairs(e.inputs, m[Inputs]);
            break;
        case EventKind::CallAttempt:
            e.n = count_value(m[N]);
            e.seconds = seconds_value(m[Seconds]);
            e.ok = flag_value(m[Ok]);
            read_optional_text(e.problem, m[Problem]);
            read_optional_text(e.reply, m[Reply]);
            break;
        case EventKind::CallEnd:
            e.ok = flag_value(m[Ok]);
            e.cached = flag_value(m[Cached]);
            e.attempts = count_value(m[Attempts]);
            e.seconds = seconds_value(m[Seconds]);
            read_optional_text(e.value, m[Value]);
            read_optional_text(e.error, m[Error]);
            break;
        case EventKind::AgentStart:
            read_text(e.agent, m[Agent], "agent");
            read_text(e.task, m[Task], "");
            read_text(e.returns, m[Returns], "");
            read_optional_text(e.session, m[Session]);
            read_pairs(e.inputs, m[Inputs]);
            break;
        case EventKind::AgentReply:
            e.n = count_value(m[N]);
            e.seconds = seconds_value(m[Seconds]);
            break;
        case EventKind::AgentTool:
            e.n = count_value(m[N]);
            read_text(e.tool, m[Tool], "");
            read_text(e.target, m[Target], "");
            break;
        case EventKind::AgentStep:
            e.n = count_value(m[N]);
            read_text(e.tool, m[Tool], "");
            read_text(e.target, m[Target], "");
            read_text(e.result, m[Result], "");
            e.seconds = seconds_value(m[Seconds]);
            e.denied = flag_value(m[Denied]);
            break;
        case EventKind::AgentEnd:
            e.ok = flag_value(m[Ok]);
            e.steps = count_value(m[Steps]);
            e.seconds = seconds_value(m[Seconds]);
            read_list(e.files_changed, m[FilesChanged]);
            read_optional_text(e.value, m[Value]);
            read_optional_text(e.error, m[Error]);
            break;
    }
}

// The event the parsed value makes, filled into `out`, a new Event, where it lies; false, with
// `out` untouched, when the value is no event.
bool decode_event_into(JsonValue value, Event& out) {
    Members m;
    const std::optional<EventKind> kind = scan_members(value, m);
    if (!kind) return false;
    fill_event(out, *kind, m);
    return true;
}

}  // namespace

std::optional<double> EventDecoder::event_line_time(std::string_view line, std::size_t slack) {
    auto value = json_.parse_line(line, slack);
    if (!value) return std::nullopt;
    Members m;
    std::optional<double> t;
    if (scan_members(*value, m)) t = seconds_value(m[T]);
    json_.release_if_large();
    return t;
}

namespace {

// Why a parsed value is not an event: the checks of scan_members, in its order.
std::optional<std::string> value_skip_reason(JsonValue value) {
    if (value.type() != dom::element_type::OBJECT) return "not a JSON object";
    const JsonObject object = value.get_object().value_unsafe();
    if (const auto v = find_member(object, "v"); v && is_refused_version(*v)) {
        return "unsupported version " + compact_json(*v);
    }
    const auto name = find_member(object, "event");
    if (!name) return "no \"event\" member";
    if (name->type() != dom::element_type::STRING) return "\"event\" is not a string";
    const std::string_view text = name->get_string().value_unsafe();
    if (event_kind(text)) return std::nullopt;
    // Cut by characters, so that the cut never splits one.
    constexpr size_t shown = 40;
    size_t pos = 0;
    size_t chars = 0;
    while (pos < text.size() && chars < shown) {
        decode_utf8(text, pos);
        ++chars;
    }
    std::string reason = "unknown event \"";
    reason += text.substr(0, pos);
    if (pos < text.size()) reason += "…";
    reason += '"';
    return reason;
}

}  // namespace

std::optional<std::string> EventDecoder::skip_reason(std::string_view line) {
    const auto value = json_.parse_line(line);
    if (!value) {
        if (trim_white_space(line).empty()) return std::nullopt;
        return "invalid JSON";
    }
    return value_skip_reason(*value);
}

void EventDecoder::note_unparsed(std::string_view line, const LineContext& context) {
    if (!trim_white_space(line).empty()) context.skipped->note(context.number, "invalid JSON");
}

bool EventDecoder::decode_value(JsonValue value, Event& out, const LineContext& context) {
    if (decode_event_into(value, out)) return true;
    SkippedLines* skipped = context.skipped;
    if (skipped == nullptr) return false;
    if (!skipped->wants_reason()) {
        skipped->note(context.number, {});
    } else if (std::optional<std::string> reason = value_skip_reason(value)) {
        skipped->note(context.number, *reason);
    }
    return false;
}

}  // namespace vw
