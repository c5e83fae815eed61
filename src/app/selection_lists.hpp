// The lists the dashboard's selections move through: the Calls screen's calls, the Agents
// screen's runs and the selectable rows of the last frame. The screens draw the same lists.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/action.hpp"
#include "app/app.hpp"
#include "state/watch_state.hpp"

namespace vw {

// A call that failed (an outcome without ok) or had at least one rejected attempt.
bool call_failed_or_retried(const CallRecord& call);

// A run that failed (an outcome without ok) or had at least one denied step.
bool run_failed_or_denied(const AgentRun& run);

// The calls the Calls screen lists: those of `function_filter` when set, only the failed or
// retried ones with `failures_only`, only those the search finds (call_found) when `search` is not
// empty; newest `started` first (in the total order of 64-bit floats), equal times keeping their
// order in the state. Pointers into `state`, valid until it changes.
std::vector<const CallRecord*> visible_calls(const WatchState& state, const std::optional<std::string>& function_filter,
                                             bool failures_only, std::string_view search = {});
// The App's list is kept in its cache until the state, the filters or the search change.
const std::vector<const CallRecord*>& visible_calls(const App& app);

// The runs the Agents screen lists: only the failed or denied ones with `failures_only`, only
// those the search finds (run_found) when `search` is not empty; running runs first, then the
// ended ones, each group newest `started` first (total order), equal times keeping their order in
// the state. Pointers into `state`, valid until it changes.
std::vector<const AgentRun*> visible_runs(const WatchState& state, bool failures_only, std::string_view search = {});
const std::vector<const AgentRun*>& visible_runs(const App& app);

// The position of the current item of a list: the one whose key is `selected`, else the first
// (0). Absent for an empty list.
std::optional<std::size_t> current_position(const std::vector<const CallRecord*>& calls,
                                            const std::optional<std::string>& selected);
std::optional<std::size_t> current_position(const std::vector<const AgentRun*>& runs,
                                            const std::optional<std::string>& selected);

// The current call of the Calls screen and the current run of the Agents screen; null when the
// screen's list is empty.
const CallRecord* current_call(const App& app);
const AgentRun* current_run(const App& app);

// The step under the cursor when the focus is in the current run's steps (the cursor stays within
// them); null otherwise. For whatever acts on "the selected step".
const StepRecord* selected_step(const App& app);

// The position of that step among its run's steps.
std::optional<std::size_t> selected_step_index(const App& app);

// The call shown in full on the Calls screen; null when none is open.
const CallRecord* open_call(const App& app);

}  // namespace vw
