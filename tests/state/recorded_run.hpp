// A long run in the shape of the benchmarks' recording (bench/recording.py), made in code, and
// the figures of the whole run worked out by a walk over all its events that shares nothing with
// the watch state: for tests that the figures still count every call once most are compacted.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "state/event_builders.hpp"

namespace vw::test {

struct RecordedRun {
    std::vector<Event> events;
    double last_time = 0;  // the largest t
};

// `events` events or a few more: calls of a dozen functions (attempts, some rejected, some
// cached, some failed) with runs of an agent among them, each started a little after the one
// before and overlapping the next ones, the last call left in flight. With `model_within_time`
// every call's attempts and every run's replies fit in its own time, as a real program's do; else
// a run's replies claim more than it lasted, as in the benchmarks' recording.
inline RecordedRun recorded_run(std::size_t events, bool model_within_time, std::uint64_t seed = 1234) {
    std::mt19937_64 rng(seed);
    const auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    const auto chance = [&](double p) { return uniform(0, 1) < p; };
    const char* const functions[] = {"classify_ticket",         "summarise",    "extract_entities", "translate",
                                     "main.<locals>.score",     "rank_results", "draft_reply",      "detect_language",
                                     "pipeline.<locals>.clean", "tag_topics",   "route_ticket",     "grade_answer"};
    RecordedRun run;
    std::vector<Event>& out = run.events;
    double t = 1700000000.0;
    for (std::uint64_t id = 1; out.size() < events; ++id) {
        const std::string key = "4120:" + std::to_string(id);
        t += uniform(0.001, 0.02);
        if (chance(0.06)) {
            out.push_back(agent_start(key, t, "fixer", "main.<locals>.repair"));
            double at = t;
            const std::uint32_t steps = static_cast<std::uint32_t>(2 + rng() % 5);
            for (std::uint32_t n = 1; n <= steps; ++n) {
                const double think = uniform(0.2, 2.0);
                const double work = uniform(0.3, 3.0);
                at += model_within_time ? think : uniform(0.01, 0.05);
                out.push_back(agent_reply(key, at, n, think));
                out.push_back(agent_tool(key, at, "read", "src/cart.py"));
                at += model_within_time ? work : uniform(0.01, 0.05);
                out.push_back(agent_step(key, at, n, n % 2 == 0 ? "edit" : "read", "src/cart.py", work, chance(0.05)));
            }
            out.push_back(agent_end(key, at, chance(0.9), steps));
            continue;
        }
        out.push_back(call_start(key, t, functions[rng() % 12]));
        if (chance(0.15)) {
            out.push_back(call_end(key, t + 0.001, {.seconds = 0.001, .cached = true, .attempts = 0}));
            continue;
        }
        const std::uint32_t attempts = 1u + (chance(0.2) ? 1u : 0u) + (chance(0.05) ? 1u : 0u);
        double total = 0;
        for (std::uint32_t n = 1; n <= attempts; ++n) {
            const double s = uniform(0.1, 3.0);
            total += s;
            out.push_back(call_attempt(key, t + total, n, s, n == attempts, "reply did not match the schema"));
        }
        // The whole call a little longer than its attempts: the time between them.
        const double seconds = total + uniform(0, 0.05);
        if (out.size() + 1 >= events) break;  // the last call stays in flight
        out.push_back(call_end(key, t + seconds, {.seconds = seconds, .ok = !chance(0.02), .attempts = attempts}));
    }
    for (const Event& e : out) run.last_time = std::max(run.last_time, e.t);
    return run;
}

// The figures of the whole run at `now`, by the definitions of the report, from every event.
struct ReferenceFigures {
    double wall_seconds = 0;
    double union_seconds = 0;
    double sum_seconds = 0;
    double model_seconds = 0;
    std::uint64_t calls = 0;           // every call seen
    std::uint64_t finished_calls = 0;  // CallEnd events
    bool slowest_is_run = false;
    std::string slowest_function;  // of a call
    std::string slowest_key;
    double slowest_seconds = 0;
    std::vector<std::pair<double, double>> spans;  // every call's and run's, from start to end, sorted
};

inline ReferenceFigures reference_figures(const std::vector<Event>& events, double now) {
    struct Call {
        double started = 0;
        std::optional<double> seconds;
        double attempts = 0;
        std::string function = "(vorda.call)";
    };
    struct Run {
        std::string key;
        double started = 0;
        std::optional<double> ended;
        std::uint32_t rounds = 0;
        double model = 0;
    };
    std::map<std::string, std::size_t> call_at;
    std::map<std::string, std::size_t> run_at;
    std::vector<std::pair<std::string, Call>> calls;  // in order of creation
    std::vector<Run> runs;
    ReferenceFigures f;
    std::optional<double> first;
    double last = 0;
    for (const Event& e : events) {
        if (e.t > 0) {
            first = first ? std::min(*first, e.t) : e.t;
            last = std::max(last, e.t);
        }
        const bool is_call =
            e.kind == EventKind::CallStart || e.kind == EventKind::CallAttempt || e.kind == EventKind::CallEnd;
        if (is_call) {
            auto [it, fresh] = call_at.try_emplace(e.key, calls.size());
            if (fresh) {
                Call c;
                c.started = e.t;
                calls.emplace_back(e.key, c);
            }
            Call& c = calls[it->second].second;
            if (e.kind == EventKind::CallStart) {
                c.started = e.t;
                c.function = e.function;
            } else if (e.kind == EventKind::CallAttempt) {
                c.attempts += e.seconds;
            } else {
                c.seconds = e.seconds;
                f.model_seconds += c.attempts;
                ++f.finished_calls;
            }
            continue;
        }
        auto [it, fresh] = run_at.try_emplace(e.key, runs.size());
        if (fresh) {
            Run r;
            r.key = e.key;
            r.started = e.t;
            runs.push_back(r);
        }
        Run& r = runs[it->second];
        if (e.kind == EventKind::AgentStart) r.started = e.t;
        if (e.kind == EventKind::AgentReply) {
            r.rounds = std::max(r.rounds, e.n);
            r.model += e.seconds;
        }
        if (e.kind == EventKind::AgentEnd) r.ended = e.t;
    }
    f.calls = calls.size();
    f.wall_seconds = first ? std::max(now, last) - *first : 0;

    std::vector<std::pair<double, double>>& spans = f.spans;
    bool found = false;
    const auto offer = [&](double d, bool is_run, const std::string& function, const std::string& key) {
        if (found && d < f.slowest_seconds) return;
        found = true;
        f.slowest_is_run = is_run;
        f.slowest_seconds = d;
        f.slowest_function = function;
        f.slowest_key = key;
    };
    for (const auto& [key, c] : calls) {
        const double d = c.seconds ? *c.seconds : now - c.started;
        spans.emplace_back(c.started, c.started + d);
        offer(d, false, c.function, key);
    }
    for (const Run& r : runs) {
        const double end = r.ended ? *r.ended : now;
        spans.emplace_back(r.started, end);
        offer(end - r.started, true, "", r.key);
        if (r.rounds != 0) f.model_seconds += r.model;
    }
    std::sort(spans.begin(), spans.end());
    std::optional<std::pair<double, double>> segment;
    for (const auto& [start, end] : spans) {
        f.sum_seconds += end - start;
        if (segment && start <= segment->second) {
            segment->second = std::max(segment->second, end);
            continue;
        }
        if (segment) f.union_seconds += segment->second - segment->first;
        segment = std::pair(start, end);
    }
    if (segment) f.union_seconds += segment->second - segment->first;
    return f;
}

}  // namespace vw::test
