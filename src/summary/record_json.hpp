// One call, agent run or step as a JSON document, for copying to the clipboard or saving to a
// file: everything the state knows of it, with its texts as they were received.
#pragma once

#include <string>
#include <string_view>

#include "state/watch_state.hpp"

namespace vw {

// {"kind": "call", "key", "function", "backend", "model", "started", "inputs": {name: text},
//  "attempts": [{"n", "ok", "seconds", "problem", "reply"}], "outcome": null while in flight, else
//  {"ok", "value", "error", "seconds", "attempts", "cached"}}. Absent texts are null.
std::string call_json(const CallRecord& call);

// {"kind": "run", "key", "agent", "task", "returns", "session", "started", "inputs",
//  "steps": [step...], "model_rounds", "model_seconds", "tool_seconds", "outcome": null while it
//  runs, else {"ok", "steps", "value", "error", "ended", "seconds", "files_changed": [text]}}.
std::string run_json(const AgentRun& run);

// {"kind": "step", "run": the run's key, "agent", "n", "tool", "target", "result", "seconds",
//  "denied"}: one step of `run`, for a view that selects steps.
std::string step_json(const AgentRun& run, const StepRecord& step);

// The name, without ".json", of an exported call or run: "vorda-call-{pid}-{id}" or
// "vorda-run-{pid}-{id}" from a call key "{pid}:{id}"; for a key that is a session record's path,
// "vorda-run-" and the record's file name without its extension. Only letters, digits, ".", "_"
// and "-" are kept (others become "_"), so the name stays in the current folder.
std::string export_file_stem(std::string_view kind, std::string_view key);

}  // namespace vw
