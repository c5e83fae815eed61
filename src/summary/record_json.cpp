// Calls, runs and steps written out with the JSON writer.
#include "summary/record_json.hpp"

#include "text/json_writer.hpp"

namespace vw {

namespace {

// Adds one member to the object the caller has open, with the names as keys in the order `pairs`
// holds them.
void inputs(JsonWriter& w, const Pairs& pairs) {
    w.key("inputs").begin_object();
    for (const auto& [name, text] : pairs) w.key(name).string(text);
    w.end_object();
}

// Writes members only and leaves opening and closing the object to the caller, so step_json can
// put the kind, run and agent before them in the same object.
void step_fields(JsonWriter& w, const StepRecord& step) {
    w.key("n").integer(step.n);
    w.key("tool").string(step.tool);
    w.key("target").string(step.target);
    w.key("result").string(step.result);
    w.key("seconds").number(step.seconds);
    w.key("denied").boolean(step.denied);
}

// Tests explicit ASCII ranges, so the result does not depend on the locale. Each byte of a
// multibyte UTF-8 character fails, so a two-byte letter becomes two underscores in a file stem.
bool name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

}  // namespace

std::string call_json(const CallRecord& call) {
    JsonWriter w;
    w.begin_object();
    w.key("kind").string("call");
    w.key("key").string(call.key);
    w.key("function").string(call.function);
    w.key("backend").string(call.backend);
    w.key("model").string(call.model);
    w.key("started").number(call.started);
    inputs(w, call.inputs);
    w.key("attempts").begin_array();
    for (const AttemptRecord& a : call.attempts) {
        w.begin_object();
        w.key("n").integer(a.n);
        w.key("ok").boolean(a.ok);
        w.key("seconds").number(a.seconds);
        w.key("problem").optional_string(a.problem);
        w.key("reply").optional_string(a.reply);
        w.end_object();
    }
    w.end_array();
    // The key is written before the test, so each branch must write exactly one value after it, an
    // object or null.
    w.key("outcome");
    if (const auto& o = call.outcome) {
        w.begin_object();
        w.key("ok").boolean(o->ok);
        w.key("value").optional_string(o->value);
        w.key("error").optional_string(o->error);
        w.key("seconds").number(o->seconds);
        // The count stored with the outcome, not the length of the array written above.
        w.key("attempts").integer(o->attempts);
        w.key("cached").boolean(o->cached);
        w.end_object();
    } else {
        w.null();
    }
    w.end_object();
    return w.take();
}

std::string run_json(const AgentRun& run) {
    JsonWriter w;
    w.begin_object();
    w.key("kind").string("run");
    w.key("key").string(run.key);
    w.key("agent").string(run.agent);
    w.key("task").string(run.task);
    w.key("returns").string(run.returns);
    w.key("session").optional_string(run.session);
    w.key("started").number(run.started);
    inputs(w, run.inputs);
    w.key("steps").begin_array();
    for (const StepRecord& step : run.steps) {
        w.begin_object();
        step_fields(w, step);
        w.end_object();
    }
    w.end_array();
    w.key("model_rounds").integer(run.model_rounds);
    w.key("model_seconds").number(run.model_seconds);
    w.key("tool_seconds").number(run.tool_seconds);
    w.key("outcome");
    if (const auto& o = run.outcome) {
        w.begin_object();
        w.key("ok").boolean(o->ok);
        w.key("steps").integer(o->steps);
        w.key("value").optional_string(o->value);
        w.key("error").optional_string(o->error);
        w.key("ended").number(o->ended);
        // The outcome holds no duration, so it is derived from the two times: started at 100 and
        // ended at 112.5 gives 12.5.
        w.key("seconds").number(o->ended - run.started);
        w.key("files_changed").begin_array();
        for (const std::string& file : o->files_changed) w.string(file);
        w.end_array();
        w.end_object();
    } else {
        w.null();
    }
    w.end_object();
    return w.take();
}

// Takes the run only for its key and agent. Nothing checks that `step` belongs to it, so the
// caller must pass one of that run's own steps.
std::string step_json(const AgentRun& run, const StepRecord& step) {
    JsonWriter w;
    w.begin_object();
    w.key("kind").string("step");
    w.key("run").string(run.key);
    w.key("agent").string(run.agent);
    step_fields(w, step);
    w.end_object();
    return w.take();
}

// For the kind "call", the key "812:4" gives "vorda-call-812-4"; for "run", the key
// "/logs/day.one.jsonl" gives "vorda-run-day.one". `kind` is appended unfiltered, so it must
// already suit a file name.
std::string export_file_stem(std::string_view kind, std::string_view key) {
    std::string_view id = key;
    // A session record's path: its file name without the extension.
    if (const size_t slash = id.rfind('/'); slash != std::string_view::npos) id.remove_prefix(slash + 1);
    // The lengths differ only when a slash was found, so only a path loses its extension: "1.5:2"
    // keeps its dot and becomes "1.5-2".
    if (id.size() != key.size()) {
        // A dot in first place is part of the name, not the start of an extension, so ".notes"
        // stays whole rather than becoming empty.
        if (const size_t dot = id.rfind('.'); dot != std::string_view::npos && dot > 0) id = id.substr(0, dot);
    }
    std::string stem = "vorda-";
    stem += kind;
    stem += '-';
    for (const char c : id) stem += c == ':' ? '-' : (name_char(c) ? c : '_');
    return stem;
}

}  // namespace vw
