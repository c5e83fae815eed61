/*
 * Keeps each group's figures by difference instead of adding up its runs again. An update works
 * out what the run adds now, compares it with the Share kept from the last update, and applies the
 * difference to the group. A run whose text has changed first leaves its old group, then joins the
 * new one as if not seen before. A Share holds a plain pointer to its group, which stays good
 * while other groups come and go because map nodes do not move.
 */
#include "state/run_groups.hpp"

#include <algorithm>
#include <bit>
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
    double longest = longest_ended.get(runs);
    for (const auto& [order, run] : running) {
        const double d = run_duration(*run, now);
        if (d > longest) longest = d;
    }
    return longest;
}

namespace {

// Unlike ==, this finds a NaN equal to itself, so an unchanged NaN figure is not set again at each
// update; it also tells -0 from +0.
bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

}  // namespace

void RunGroups::leave(const Share& share, std::uint64_t run_order) {
    RunGroup& g = *share.group;
    g.steps -= share.steps;
    if (share.failed) --g.failed;
    if (share.untimed) --g.untimed;
    if (share.running) g.running.erase(run_order);
    if (share.ended_time > 0) g.longest_ended.remove(share.ended_time);
    g.runs.erase(run_order);
    g.durations.erase(run_order);
    g.model_seconds.erase(run_order);
    g.tool_seconds.erase(run_order);
    // Erasing the group destroys g and its text, so this comes last; share.group then dangles
    // until the caller resets the share.
    if (g.runs.empty()) groups_.erase(groups_.find(std::string_view(g.text)));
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
    // The new group already exists here and differs from the old one, so leaving cannot remove it.
    // With the share reset, the subtractions below take away nothing and the run counts as
    // joining.
    if (share.group != nullptr && share.group != group) {
        leave(share, run_order);
        share = Share{};
    }

    // What the run adds now; only what differs from what it added before changes in the group.
    RunGroup& g = *group;
    const bool joining = share.group == nullptr;
    Share next;
    next.group = group;
    next.steps = run.outcome ? run.outcome->steps : run.steps.size();
    next.failed = run.outcome && !run.outcome->ok;
    next.untimed = run.model_rounds == 0;
    next.running = !run.outcome;
    next.duration = next.running ? run.started : run_duration(run, 0);
    // A zero, negative or NaN duration fails this test and leaves ended_time at 0, which marks the
    // run as not entered in longest_ended.
    if (!next.running && next.duration > 0) next.ended_time = next.duration;
    next.model_seconds = run.model_seconds;
    next.tool_seconds = run.tool_seconds;

    if (joining) g.runs.add(run_order, &run);
    g.steps -= share.steps;
    g.steps += next.steps;
    if (share.failed) --g.failed;
    if (next.failed) ++g.failed;
    if (share.untimed) --g.untimed;
    if (next.untimed) ++g.untimed;
    if (share.running != next.running) {
        if (next.running) {
            g.running.add(run_order, &run);
        } else {
            g.running.erase(run_order);
        }
    }
    if (share.ended_time != next.ended_time) {
        if (share.ended_time > 0) g.longest_ended.remove(share.ended_time);
        if (next.ended_time > 0) g.longest_ended.add(next.ended_time);
    }
    // A value set again to itself would only make the next sum add from there once more.
    if (joining || share.running != next.running || !same_bits(share.duration, next.duration)) {
        // The change of running is tested apart because the stored number can stay the same: a run
        // started at 5 and ended at 10 has 5 before and after, yet its open entry must become a
        // fixed one.
        if (next.running) {
            g.durations.set_open(run_order, run.started);
        } else {
            g.durations.set(run_order, next.duration);
        }
    }
    if (joining || !same_bits(share.model_seconds, next.model_seconds)) {
        g.model_seconds.set(run_order, run.model_seconds);
    }
    if (joining || !same_bits(share.tool_seconds, next.tool_seconds)) g.tool_seconds.set(run_order, run.tool_seconds);
    share = next;
}

}  // namespace vw
