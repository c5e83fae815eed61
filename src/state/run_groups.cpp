#include "state/run_groups.hpp"

#include <algorithm>
#include <utility>

#include "state/watch_state.hpp"
#include "text/clean_text.hpp"

namespace vw {

std::string group_text(const AgentRun& run) {
    std::string text = clean_text(run.agent);
    text += " · ";
    text += clean_text(short_name(run.task));
    return text;
}

double run_duration(const AgentRun& run, double now) { return (run.outcome ? run.outcome->ended : now) - run.started; }

double RunGroup::longest(double now) const {
    // Keeping the largest above 0 gives one value in any order: equal doubles above 0 are the
    // same, and a NaN never wins.
    double longest = ended_times.empty() ? 0.0 : *ended_times.rbegin();
    for (const auto& [order, run] : running) {
        const double d = run_duration(*run, now);
        if (d > longest) longest = d;
    }
    return longest;
}

void RunGroups::take_back(const Share& share, std::uint64_t run_order) {
    RunGroup& g = *share.group;
    g.steps -= share.steps;
    if (share.failed) --g.failed;
    if (share.untimed) --g.untimed;
    if (share.running) g.running.erase(run_order);
    if (share.ended_time > 0) g.ended_times.erase(g.ended_times.find(share.ended_time));
}

void RunGroups::update(const AgentRun& run, std::uint64_t run_order, bool regroup) {
    if (shares_.size() <= run_order) shares_.resize(run_order + 1);
    Share& share = shares_[run_order];
    RunGroup* group = share.group;
    if (group == nullptr || regroup) {
        std::string text = group_text(run);
        if (group == nullptr || group->text != text) {
            auto it = groups_.find(std::string_view(text));
            if (it == groups_.end()) {
                it = groups_.emplace(text, RunGroup{}).first;
                it->second.text = text;
            }
            group = &it->second;
        }
    }
    if (share.group != nullptr) {
        take_back(share, run_order);
        if (share.group != group) {
            RunGroup& old = *share.group;
            old.runs.erase(run_order);
            old.durations.erase(run_order);
            old.model_seconds.erase(run_order);
            old.tool_seconds.erase(run_order);
            if (old.runs.empty()) groups_.erase(groups_.find(std::string_view(old.text)));
        }
    }

    RunGroup& g = *group;
    share = Share{};
    share.group = group;
    share.steps = run.outcome ? run.outcome->steps : run.steps.size();
    share.failed = run.outcome && !run.outcome->ok;
    share.untimed = run.model_rounds == 0;
    share.running = !run.outcome;
    g.runs.try_emplace(run_order, &run);  // most updates find the run there: no node made then
    g.steps += share.steps;
    if (share.failed) ++g.failed;
    if (share.untimed) ++g.untimed;
    if (share.running) {
        g.running.try_emplace(run_order, &run);
        g.durations.set_open(run_order, run.started);
    } else {
        const double d = run_duration(run, 0);
        g.durations.set(run_order, d);
        if (d > 0) {
            share.ended_time = d;
            g.ended_times.insert(d);
        }
    }
    g.model_seconds.set(run_order, run.model_seconds);
    g.tool_seconds.set(run_order, run.tool_seconds);
}

}  // namespace vw
