/*
 * Turns the recorded state into the ordered lists of calls and runs, and resolves a remembered
 * selection against them. Filters and search narrow a list first, then it is ordered newest start
 * first, with running runs ahead of ended ones. The App versions go through the App's cache, and
 * the current call, run and step are looked up afresh in those lists at each request. A selection
 * is kept as a key, not a position, so it follows its record when the list shifts.
 */
#include "app/selection_lists.hpp"

#include <algorithm>
#include <cstdint>

#include "app/search.hpp"
#include "text/total_order.hpp"

namespace vw {

namespace {

// Scans for the selected key from the front. A key that is no longer listed, say because a filter
// hides its record, falls back to position 0 just as no selection does, so only an empty list
// gives no position.
template <typename Record>
std::optional<std::size_t> position_of(const std::vector<const Record*>& list,
                                       const std::optional<std::string>& selected) {
    if (list.empty()) return std::nullopt;
    if (selected) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i]->key == *selected) return i;
        }
    }
    return 0;
}

}  // namespace

bool call_failed_or_retried(const CallRecord& call) {
    // A call without an outcome yet goes on to its attempts, so one rejected attempt lists it even
    // while it is unfinished or after it succeeded.
    if (call.outcome && !call.outcome->ok) return true;
    return std::any_of(call.attempts.begin(), call.attempts.end(), [](const AttemptRecord& a) { return !a.ok; });
}

bool run_failed_or_denied(const AgentRun& run) {
    if (run.outcome && !run.outcome->ok) return true;
    return std::any_of(run.steps.begin(), run.steps.end(), [](const StepRecord& s) { return s.denied; });
}

std::vector<const CallRecord*> visible_calls(const WatchState& state, const std::optional<std::string>& function_filter,
                                             bool failures_only, std::string_view search) {
    const FoldedSearch found(search);
    std::vector<const CallRecord*> list;
    list.reserve(state.calls().size());
    for (const CallRecord& call : state.calls()) {
        if (function_filter && call.function != *function_filter) continue;
        if (failures_only && !call_failed_or_retried(call)) continue;
        // Tested last, so that texts are searched only for calls that passed both filters.
        if (!call_found(call, found)) continue;
        list.push_back(&call);
    }
    // Calls nearly always arrive in the order they started: then newest first is the list turned
    // round, each run of equal times turned back. That is one pass instead of a sort, which with
    // 100 000 calls listed costs as much as the search itself (bench/search_bench.cpp).
    const auto key = [](const CallRecord* c) { return total_order_key(c->started); };
    if (std::is_sorted(list.begin(), list.end(),
                       [&](const CallRecord* a, const CallRecord* b) { return key(a) < key(b); })) {
        std::reverse(list.begin(), list.end());
        // Calls a, b, c, d started at 1, 2, 2, 3 are now d, c, b, a; turning the equal pair back
        // gives d, b, c, a, the same order as the stable sort below. Each group holds at least its
        // first call, so the loop always advances.
        for (auto run = list.begin(); run != list.end();) {
            const auto end = std::find_if(run, list.end(), [&](const CallRecord* c) { return key(c) != key(*run); });
            std::reverse(run, end);
            run = end;
        }
        return list;
    }
    std::stable_sort(list.begin(), list.end(),
                     [&](const CallRecord* a, const CallRecord* b) { return key(a) > key(b); });
    return list;
}

const std::vector<const CallRecord*>& visible_calls(const App& app) {
    return app.cache.calls(app.state, app.function_filter, app.failures_only, active_search(app));
}

std::vector<const AgentRun*> visible_runs(const WatchState& state, bool failures_only, std::string_view search) {
    const FoldedSearch found(search);
    std::vector<const AgentRun*> list;
    list.reserve(state.runs().size());
    for (const AgentRun& run : state.runs()) {
        if (failures_only && !run_failed_or_denied(run)) continue;
        if (!run_found(run, found)) continue;
        list.push_back(&run);
    }
    std::stable_sort(list.begin(), list.end(), [](const AgentRun* a, const AgentRun* b) {
        // Decides only between a running and an ended run; within a group the start time does.
        if (a->running() != b->running()) return a->running();
        return total_order_key(a->started) > total_order_key(b->started);
    });
    return list;
}

const std::vector<const AgentRun*>& visible_runs(const App& app) {
    return app.cache.runs(app.state, app.failures_only, active_search(app));
}

std::optional<std::size_t> current_position(const std::vector<const CallRecord*>& calls,
                                            const std::optional<std::string>& selected) {
    return position_of(calls, selected);
}

std::optional<std::size_t> current_position(const std::vector<const AgentRun*>& runs,
                                            const std::optional<std::string>& selected) {
    return position_of(runs, selected);
}

const CallRecord* current_call(const App& app) {
    const auto& list = visible_calls(app);
    const auto at = current_position(list, app.calls.selected);
    return at ? list[*at] : nullptr;
}

const AgentRun* current_run(const App& app) {
    const auto& list = visible_runs(app);
    const auto at = current_position(list, app.runs.selected);
    return at ? list[*at] : nullptr;
}

std::optional<std::size_t> selected_step_index(const App& app) {
    if (!app.steps.selected) return std::nullopt;
    const AgentRun* run = current_run(app);
    if (run == nullptr || run->steps.empty()) return std::nullopt;
    // The stored cursor may lie past the end after the current run changes: 7 in a run of 5 steps
    // gives 4. The subtraction can't wrap, since a run without steps has returned above.
    return std::min(*app.steps.selected, run->steps.size() - 1);
}

const StepRecord* selected_step(const App& app) {
    const std::optional<std::size_t> at = selected_step_index(app);
    // An index is present only when there is a current run with steps, so the run needs no null
    // check here.
    return at ? &current_run(app)->steps[*at] : nullptr;
}

// What is open is whichever call is current: if the selected one leaves the list, the first listed
// call is shown instead.
const CallRecord* open_call(const App& app) { return app.calls.open ? current_call(app) : nullptr; }

}  // namespace vw
