#include "summary/words.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "text/clean_text.hpp"
#include "text/format.hpp"
#include "text/utf8.hpp"

namespace vw {

namespace {

constexpr std::string_view arrow = "→ ";
// A step's result is shown in a plain line up to this many characters.
constexpr std::size_t result_chars = 80;

void append_or(std::string& out, const std::optional<std::string>& text, std::string_view fallback) {
    out += text ? std::string_view(*text) : fallback;
}

}  // namespace

// ---- feed --------------------------------------------------------------------------------------

void append_feed_text(std::string& out, const FeedEntry& entry) {
    switch (entry.kind) {
        case FeedKind::CallOk:
        case FeedKind::CallCached:
            out += arrow;
            append_or(out, entry.detail, "");
            return;
        case FeedKind::AttemptFailed:
            out += "attempt ";
            append_number(out, entry.number);
            out += ": ";
            append_or(out, entry.detail, "rejected");
            return;
        case FeedKind::CallFailed: append_or(out, entry.detail, "failed"); return;
        case FeedKind::RunStarted:
            out += "started ";
            out += run_signature(entry.task, entry.inputs);
            return;
        case FeedKind::StepDone:
        case FeedKind::StepDenied:
            out += entry.tool;
            out += ' ';
            out += entry.target;
            if (entry.kind == FeedKind::StepDenied) out += ": denied";
            return;
        case FeedKind::RunFinished:
            out += "finished in ";
            append_number(out, entry.number);
            out += " steps ";
            out += arrow;
            append_or(out, entry.detail, "");
            return;
        case FeedKind::RunFailed:
            out += "failed: ";
            append_or(out, entry.detail, "failed");
            return;
    }
}

std::string feed_text(const FeedEntry& entry) {
    std::string out;
    append_feed_text(out, entry);
    return out;
}

// ---- plain lines -------------------------------------------------------------------------------

namespace {

// Where the state keeps the texts that an event's plain line shows. Small: made for every line.
struct PlainTexts {
    std::string_view key;              // the call's or run's, as the state keeps it
    const FeedEntry* entry = nullptr;  // the one the event added: its name is the call's function
                                       // or the run's agent as the event left them (none: looked
                                       // up by the key); its detail is a rejected attempt's
                                       // problem, or the value of a success, or the error of a
                                       // failure
    const StepRecord* step = nullptr;  // AgentStep: the step it added

    std::optional<std::string_view> detail() const {
        if (entry == nullptr || !entry->detail) return std::nullopt;
        return std::string_view(*entry->detail);
    }
    std::string_view tool() const { return step != nullptr ? std::string_view(step->tool) : std::string_view(); }
    std::string_view target() const { return step != nullptr ? std::string_view(step->target) : std::string_view(); }
    std::string_view result() const { return step != nullptr ? std::string_view(step->result) : std::string_view(); }
};

// The first `count` characters (code points) of `text`, never splitting one.
std::string_view first_chars(std::string_view text, std::size_t count) {
    // No more bytes than characters wanted, or ASCII up to there: the bytes are the characters.
    if (text.size() <= count) return text;
    if (is_ascii(text.substr(0, count))) return text.substr(0, count);
    std::size_t pos = 0;
    for (std::size_t i = 0; i < count && pos < text.size(); ++i) decode_utf8(text, pos);
    return text.substr(0, pos);
}

// The call's function as plain lines name it: the name given with the texts, else the newest
// call with the key, else the default.
void append_call_name(std::string& out, const PlainTexts& texts, const WatchState& state) {
    if (texts.entry != nullptr) {
        append_clean_text(out, short_name(texts.entry->name));
    } else if (const CallRecord* call = state.find_call(texts.key)) {
        append_clean_text(out, short_name(call->function));
    } else {
        out += default_function_name;
    }
}

void append_agent_name(std::string& out, const PlainTexts& texts, const WatchState& state) {
    if (texts.entry != nullptr) {
        append_clean_text(out, texts.entry->name);
    } else if (const AgentRun* run = state.find_run(texts.key)) {
        append_clean_text(out, run->agent);
    } else {
        out += default_agent_name;
    }
}

// The run's task call, "task(name=text, ...)", each piece cleaned on its own.
void append_task_call(std::string& out, std::string_view key, const WatchState& state) {
    const AgentRun* run = state.find_run(key);
    if (run == nullptr) return;
    append_clean_text(out, short_name(run->task));
    out += '(';
    for (std::size_t i = 0; i < run->inputs.size(); ++i) {
        if (i > 0) out += ", ";
        append_clean_text(out, run->inputs[i].first);
        out += '=';
        append_clean_text(out, run->inputs[i].second);
    }
    out += ')';
}

// Bytes of a long text cleaned between two drains of the line.
constexpr std::size_t drain_piece = 64 * 1024;

// An untrusted text of the event, cleaned: with a drain, a long one in pieces, each drained.
void append_event_text(std::string& out, std::string_view text, const LineDrain& drain) {
    if (!drain || text.size() <= drain_piece) {
        append_clean_text(out, text);
        return;
    }
    for (std::size_t at = 0; at < text.size();) {
        at = append_clean_text_part(out, text, at, drain_piece);
        drain(out);
    }
}

void append_cleaned_or(std::string& out, std::optional<std::string_view> text, std::string_view fallback,
                       const LineDrain& drain) {
    if (text) {
        append_event_text(out, *text, drain);
    } else {
        out += fallback;
    }
}

// "  ({duration}" without its closing parenthesis, which some lines follow with more.
void open_duration(std::string& out, double seconds) {
    out += "  (";
    append_duration(out, seconds);
}

}  // namespace

namespace {

// The texts of an event just applied to `state`, where the state keeps them.
PlainTexts applied_plain_texts(const Event& event, const WatchState& state) {
    PlainTexts texts;
    if (!has_plain_line(event)) return texts;
    // Applying an event that has a line adds a feed entry named by the call's function or the
    // run's agent as the event left them.
    texts.entry = state.feed().empty() ? nullptr : &state.feed().back();
    // The entry links to the call or run by the event's key, which the state may have taken from
    // the event.
    texts.key = texts.entry != nullptr ? std::string_view(texts.entry->link.key) : std::string_view(event.key);
    if (event.kind == EventKind::AgentStep) {
        if (const AgentRun* run = state.find_run(texts.key); run != nullptr && !run->steps.empty()) {
            texts.step = &run->steps.back();
        }
    }
    return texts;
}

// The message after the time of day, its untrusted texts taken from `texts`.
bool append_message(std::string& out, const Event& event, const PlainTexts& texts, const WatchState& state,
                    const LineDrain& drain) {
    switch (event.kind) {
        case EventKind::CallStart:
        case EventKind::AgentReply:
        case EventKind::AgentTool: break;  // silent, as has_plain_line says
        case EventKind::CallAttempt:
            // "retry  {name}  attempt {n} rejected after {duration}: {problem or invalid}"
            out += "retry  ";
            append_call_name(out, texts, state);
            out += "  attempt ";
            append_number(out, event.n);
            out += " rejected after ";
            append_duration(out, event.seconds);
            out += ": ";
            append_cleaned_or(out, texts.detail(), "invalid", drain);
            return true;
        case EventKind::CallEnd:
            if (!event.ok) {
                // "FAIL   {name}  {error or failed}  ({duration})"
                out += "FAIL   ";
                append_call_name(out, texts, state);
                out += "  ";
                append_cleaned_or(out, texts.detail(), "failed", drain);
                open_duration(out, event.seconds);
                out += ')';
                return true;
            }
            // "call   {name}  → {value}  (cached)" or "call   {name}  → {value}  ({duration}[, {n} attempts])"
            out += "call   ";
            append_call_name(out, texts, state);
            out += "  ";
            out += arrow;
            append_cleaned_or(out, texts.detail(), "", drain);
            if (event.cached) {
                out += "  (cached)";
                return true;
            }
            open_duration(out, event.seconds);
            if (event.attempts >= 2) {
                out += ", ";
                append_number(out, event.attempts);
                out += " attempts";
            }
            out += ')';
            return true;
        case EventKind::AgentStart:
            // "agent  {agent}  started {task}({name}={text}, ...)"
            out += "agent  ";
            append_agent_name(out, texts, state);
            out += "  started ";
            append_task_call(out, texts.key, state);
            return true;
        case EventKind::AgentStep:
            // "step   {agent}  #{n} {tool} {target}  {result, or DENIED and all of it}  ({duration})"
            out += "step   ";
            append_agent_name(out, texts, state);
            out += "  #";
            append_number(out, event.n);
            out += ' ';
            append_event_text(out, texts.tool(), drain);
            out += ' ';
            append_event_text(out, texts.target(), drain);
            out += "  ";
            if (event.denied) {
                out += "DENIED ";
                append_event_text(out, texts.result(), drain);
            } else {
                append_clean_text(out, first_chars(texts.result(), result_chars));
            }
            open_duration(out, event.seconds);
            out += ')';
            return true;
        case EventKind::AgentEnd:
            if (event.ok) {
                // "agent  {agent}  finished in {steps} steps → {value}"
                out += "agent  ";
                append_agent_name(out, texts, state);
                out += "  finished in ";
                append_number(out, event.steps);
                out += " steps ";
                out += arrow;
                append_cleaned_or(out, texts.detail(), "", drain);
                return true;
            }
            // "FAIL   {agent}  {error or failed}"
            out += "FAIL   ";
            append_agent_name(out, texts, state);
            out += "  ";
            append_cleaned_or(out, texts.detail(), "failed", drain);
            return true;
    }
    return false;
}

}  // namespace

bool append_plain_line(std::string& out, const Event& event, const WatchState& state, const LineDrain& drain) {
    // Silent events append nothing, and drain nothing either.
    if (!has_plain_line(event)) return false;
    append_time_of_day(out, event.t);
    out += "  ";
    return append_message(out, event, applied_plain_texts(event, state), state, drain);
}

// ---- the program's standing ----------------------------------------------------------------

namespace {

constexpr std::string_view closing_separator = "  ·  ";

std::string exited_words(std::int32_t code) { return "the program exited " + std::to_string(code); }

}  // namespace

std::string closing_words(const ProgramStanding& program) {
    if (!program.launched) return {};
    return program.exit_code ? exited_words(*program.exit_code) : std::string("the program running");
}

std::string closing_text(const ProgramStanding& program) {
    if (!program.launched) return {};
    return std::string(closing_separator) + closing_words(program);
}

std::string summary_suffix(const ProgramStanding& program) {
    if (!program.launched) return {};
    return std::string(closing_separator) +
           (program.exit_code ? exited_words(*program.exit_code) : "so far; the program is still running");
}

}  // namespace vw
