/*
 * Decides whether one call or run matches a search by testing its texts in turn until one matches.
 * An empty search matches everything before any text is read, and an absent optional text counts
 * as no match. active_search picks the words to look for; the list builders prepare them once and
 * pass them here for every record that their other filters let through.
 */
#include "app/search.hpp"

#include <algorithm>
#include <optional>
#include <string>

namespace vw {

namespace {

bool found_in(const FoldedSearch& search, const std::optional<std::string>& text) {
    return text && search.found_in(*text);
}

// A match must lie within one name or one text, since the two are tested separately and not
// joined.
bool found_in(const FoldedSearch& search, const Pairs& pairs) {
    return std::any_of(pairs.begin(), pairs.end(),
                       [&](const auto& p) { return search.found_in(p.first) || search.found_in(p.second); });
}

}  // namespace

bool call_found(const CallRecord& call, const FoldedSearch& search) {
    if (search.empty()) return true;
    if (search.found_in(call.function) || found_in(search, call.inputs)) return true;
    if (call.outcome && (found_in(search, call.outcome->value) || found_in(search, call.outcome->error))) return true;
    return std::any_of(call.attempts.begin(), call.attempts.end(), [&](const AttemptRecord& a) {
        return found_in(search, a.problem) || found_in(search, a.reply);
    });
}

bool run_found(const AgentRun& run, const FoldedSearch& search) {
    if (search.empty()) return true;
    if (search.found_in(run.agent) || search.found_in(run.task) || found_in(search, run.inputs)) return true;
    if (run.outcome && (found_in(search, run.outcome->value) || found_in(search, run.outcome->error))) return true;
    return std::any_of(run.steps.begin(), run.steps.end(), [&](const StepRecord& s) {
        return search.found_in(s.tool) || search.found_in(s.target) || search.found_in(s.result);
    });
}

// An open prompt wins even while it is blank, so a kept search has no effect until the prompt
// closes. The result is a view of text held elsewhere: use it before that text changes.
std::string_view active_search(const App& app) {
    if (app.search_prompt) return *app.search_prompt;
    if (app.search) return *app.search;
    return {};
}

}  // namespace vw
