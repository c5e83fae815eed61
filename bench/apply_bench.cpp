// Applying a long, deterministic event stream to the watch state, and reading every function's
// figures the way the dashboard does at each frame; and the main thread's share of a replay of
// the benchmarks' recording: applying each event, with or without its plain line.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "main/plain_mode.hpp"
#include "source/batch_queue.hpp"
#include "source/replay.hpp"
#include "state/durations.hpp"
#include "state/event.hpp"
#include "state/watch_state.hpp"

namespace {

using vw::Event;
using vw::EventKind;

// Small deterministic generator, so every run applies the same stream.
struct Rng {
    std::uint64_t s;
    std::uint64_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
};

const std::array<const char*, 8> function_names = {
    "app.pipeline.summarize",
    "app.pipeline.classify",
    "app.extract.<locals>.entities",
    "app.review.score",
    "translate",
    "app.search.rank_results",
    "app.pipeline.<locals>.title",
    "app.mail.draft_reply",
};

// One call or run in progress: the events it still has to send, oldest first.
struct Script {
    std::deque<Event> events;
};

Event base(EventKind kind, const std::string& key) {
    Event e;
    e.kind = kind;
    e.key = key;
    return e;
}

Script call_script(Rng& rng, std::uint64_t id) {
    const std::string key = "4120:" + std::to_string(id);
    Script s;
    Event start = base(EventKind::CallStart, key);
    start.function = function_names[rng.below(function_names.size())];
    start.backend = "openai";
    start.model = "gpt-4o-mini";
    start.inputs = {{"document", "'The quarterly report shows a steady rise in revenue across all regions, with...'"},
                    {"max_words", "120"}};
    s.events.push_back(std::move(start));

    const bool cached = rng.below(10) == 0;
    const std::uint32_t attempts = cached ? 0 : 1 + rng.below(3);
    double total = 0;
    for (std::uint32_t n = 1; n <= attempts; ++n) {
        Event a = base(EventKind::CallAttempt, key);
        a.n = n;
        a.seconds = 0.2 + 2.0 * rng.unit();
        a.ok = n == attempts;
        if (!a.ok) a.problem = "output did not match the schema: missing field 'title'";
        a.reply = "{\"title\": \"Revenue up\", \"summary\": \"Revenue rose in every region.\"}";
        total += a.seconds;
        s.events.push_back(std::move(a));
    }
    Event end = base(EventKind::CallEnd, key);
    end.cached = cached;
    end.attempts = attempts;
    end.seconds = cached ? 0.001 : total + 0.01;
    end.ok = rng.below(30) != 0;
    if (end.ok) {
        end.value = "'Revenue rose in every region; the strongest growth came from the north.'";
    } else {
        end.error = "VordaError: no valid answer after 3 attempts";
    }
    s.events.push_back(std::move(end));
    return s;
}

Script run_script(Rng& rng, std::uint64_t id) {
    const std::string key = "4120:" + std::to_string(id);
    Script s;
    Event start = base(EventKind::AgentStart, key);
    start.agent = "coder";
    start.task = "app.agents.<locals>.fix_bug";
    start.returns = "str";
    start.session = "session-" + std::to_string(id);
    start.inputs = {{"issue", "'The parser drops the last line when the file has no newline'"}};
    s.events.push_back(std::move(start));
    const std::uint32_t steps = 2 + rng.below(6);
    for (std::uint32_t n = 1; n <= steps; ++n) {
        Event reply = base(EventKind::AgentReply, key);
        reply.n = n;
        reply.seconds = 1.0 + rng.unit();
        s.events.push_back(std::move(reply));
        Event tool = base(EventKind::AgentTool, key);
        tool.n = n;
        tool.tool = "edit_file";
        tool.target = "src/parser.py";
        s.events.push_back(std::move(tool));
        Event step = base(EventKind::AgentStep, key);
        step.n = n;
        step.tool = "edit_file";
        step.target = "src/parser.py";
        step.result = "applied 1 hunk";
        step.seconds = 0.5 + rng.unit();
        step.denied = rng.below(12) == 0;
        s.events.push_back(std::move(step));
    }
    Event end = base(EventKind::AgentEnd, key);
    end.ok = rng.below(5) != 0;
    end.steps = steps;
    end.files_changed = {"src/parser.py", "tests/test_parser.py"};
    if (end.ok) {
        end.value = "'Fixed: the last line is now kept.'";
    } else {
        end.error = "gave up after too many steps";
    }
    s.events.push_back(std::move(end));
    return s;
}

// A million events (and the few that finish what is still in flight): up to 16 calls and 2 runs
// in flight at once, interleaved at random.
const std::vector<Event>& event_stream() {
    static const std::vector<Event> stream = [] {
        constexpr std::size_t target = 1'000'000;
        Rng rng{0x9e3779b97f4a7c15ULL};
        std::vector<Event> out;
        out.reserve(target + 64);
        std::vector<Script> active;
        std::uint64_t next_id = 1;
        std::size_t runs_active = 0;
        double t = 1'700'000'000.0;
        while (out.size() < target || !active.empty()) {
            if (out.size() < target) {
                while (active.size() < 16) active.push_back(call_script(rng, next_id++));
                if (runs_active < 2 && rng.below(40) == 0) {
                    active.push_back(run_script(rng, next_id++));
                    ++runs_active;
                }
            }
            const std::size_t pick = rng.below(static_cast<std::uint32_t>(active.size()));
            Event e = std::move(active[pick].events.front());
            active[pick].events.pop_front();
            t += 0.002;
            e.t = t;
            if (e.kind == EventKind::AgentEnd) --runs_active;
            out.push_back(std::move(e));
            if (active[pick].events.empty()) {
                active[pick] = std::move(active.back());
                active.pop_back();
            }
        }
        return out;
    }();
    return stream;
}

void BM_ApplyEvents(benchmark::State& state) {
    const std::vector<Event>& stream = event_stream();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Event> events = stream;  // apply_event consumes its events
        auto watch = std::make_unique<vw::WatchState>(0.0);
        state.ResumeTiming();
        for (Event& e : events) watch->apply_event(std::move(e));
        benchmark::DoNotOptimize(watch->feed().size());
        state.PauseTiming();
        watch.reset();
        events.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_ApplyEvents)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The same stream handed over in batches of 256 freshly copied events, as the decoder hands over
// what one poll read: the events are warm in the cache, as they are in the program. Only the
// thread's CPU time spent applying is counted (pausing the timer per batch costs more than that).
double thread_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void BM_ApplyFreshEvents(benchmark::State& state) {
    const std::vector<Event>& stream = event_stream();
    constexpr std::size_t batch_size = 256;
    for (auto _ : state) {
        auto watch = std::make_unique<vw::WatchState>(0.0);
        double applying = 0;
        for (std::size_t at = 0; at < stream.size(); at += batch_size) {
            const auto first = stream.begin() + static_cast<std::ptrdiff_t>(at);
            const auto last = stream.begin() + static_cast<std::ptrdiff_t>(std::min(stream.size(), at + batch_size));
            std::vector<Event> batch(first, last);
            const double start = thread_seconds();
            for (Event& e : batch) watch->apply_event(std::move(e));
            applying += thread_seconds() - start;
        }
        benchmark::DoNotOptimize(watch->feed().size());
        state.SetIterationTime(applying);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_ApplyFreshEvents)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);

// The same stream applied from const events, as a caller that keeps them would.
void BM_ApplyEventsByCopy(benchmark::State& state) {
    const std::vector<Event>& stream = event_stream();
    for (auto _ : state) {
        auto watch = std::make_unique<vw::WatchState>(0.0);
        for (const Event& e : stream) watch->apply_event(e);
        benchmark::DoNotOptimize(watch->feed().size());
        state.PauseTiming();
        watch.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_ApplyEventsByCopy)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The recording that bench/replay_bench.sh plays (python3 bench/recording.py FILE 1000000), or
// the file named by VW_BENCH_RECORDING.
std::string recording_path() {
    const char* path = std::getenv("VW_BENCH_RECORDING");
    return path != nullptr ? path : "/tmp/vorda-replay-bench-1000000.jsonl";
}

// Plays the recording at once, as `--replay FILE --speed 0` does: the events are decoded ahead on
// a second thread and taken in slices. The slice's events and the calls the state retires are
// handed back to the decoding thread, as the program does, so that they are freed there. Only this
// thread's CPU time spent in `take` and in handing them back is counted: what the main thread of a
// replay spends on each event after decoding.
template <typename Take>
void replay_recording(benchmark::State& state, Take take) {
    std::uint64_t events = 0;
    for (auto _ : state) {
        vw::Result<vw::Replay> loaded = vw::load_replay(recording_path(), 0.0);
        if (!loaded) {
            state.SkipWithError("no recording: python3 bench/recording.py FILE 1000000");
            return;
        }
        vw::Replay& replay = *loaded;
        auto watch = std::make_unique<vw::WatchState>(0.0);
        watch->send_compacted_calls_to([recycling = replay.recycling()](std::vector<vw::CallRecord>&& calls) {
            recycling->give_calls(std::move(calls));
        });
        double applying = 0;
        while (replay.remaining() > 0) {
            std::vector<Event> slice = replay.poll(vw::Replay::Clock::now(), replay.slice_events());
            const double start = thread_seconds();
            for (Event& e : slice) take(std::move(e), *watch);
            events += slice.size();
            if (const std::shared_ptr<vw::Recycling> back = replay.recycling_of_last_poll()) back->give_events(slice);
            slice.clear();
            applying += thread_seconds() - start;
        }
        benchmark::DoNotOptimize(watch->feed().size());
        state.SetIterationTime(applying);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(events));
}

void BM_ReplayApply(benchmark::State& state) {
    replay_recording(state, [](Event&& e, vw::WatchState& watch) { watch.apply_event(std::move(e)); });
}
BENCHMARK(BM_ReplayApply)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The same with each event's plain line made into one reused buffer, as plain mode does.
void BM_ReplayPlainLines(benchmark::State& state) {
    std::string line;
    std::uint64_t bytes = 0;
    replay_recording(state, [&](Event&& e, vw::WatchState& watch) {
        line.clear();
        if (vw::apply_plain_line(line, std::move(e), watch)) bytes += line.size();
    });
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_ReplayPlainLines)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// 50 functions with 100 000 durations each, built through apply_event.
const vw::WatchState& big_state() {
    static const vw::WatchState watch = [] {
        vw::WatchState w(0.0);
        Rng rng{42};
        std::vector<std::string> names;
        for (int f = 0; f < 50; ++f) names.push_back("app.module.function_" + std::to_string(f));
        std::uint64_t id = 0;
        for (int i = 0; i < 100'000; ++i) {
            for (const std::string& name : names) {
                Event start;
                start.kind = EventKind::CallStart;
                start.key = "1:" + std::to_string(++id);
                start.function = name;
                w.apply_event(Event(start));
                Event end;
                end.kind = EventKind::CallEnd;
                end.key = start.key;
                end.t = 1.0 + i;
                end.ok = true;
                end.attempts = 1;
                end.seconds = 0.05 + 10.0 * rng.unit() * rng.unit();
                w.apply_event(std::move(end));
            }
        }
        return w;
    }();
    return watch;
}

// One dashboard frame's worth of figures: mean, p95 and maximum of every function.
void BM_StatsQueries(benchmark::State& state) {
    const vw::WatchState& watch = big_state();
    for (auto _ : state) {
        double acc = 0;
        for (const vw::FunctionStats& f : watch.functions()) {
            acc += f.mean().value_or(0) + f.p95().value_or(0) + f.max().value_or(0);
        }
        benchmark::DoNotOptimize(acc);
    }
    state.counters["functions"] = static_cast<double>(watch.functions().size());
    state.counters["durations_each"] = static_cast<double>(watch.functions().front().durations.size());
}
BENCHMARK(BM_StatsQueries)->Unit(benchmark::kMicrosecond);

// The same figures recomputed from scratch by the reference definitions, for comparison.
void BM_StatsRecomputed(benchmark::State& state) {
    const vw::WatchState& watch = big_state();
    for (auto _ : state) {
        double acc = 0;
        for (const vw::FunctionStats& f : watch.functions()) {
            const auto& v = f.durations.values();
            acc += vw::mean(v).value_or(0) + vw::p95(v).value_or(0) + vw::maximum(v).value_or(0);
        }
        benchmark::DoNotOptimize(acc);
    }
}
BENCHMARK(BM_StatsRecomputed)->Unit(benchmark::kMillisecond)->Iterations(3);

// What a function's figures cost to keep up: one add per finished call.
void BM_DurationsAdd(benchmark::State& state) {
    Rng rng{7};
    std::vector<double> values(1'000'000);
    for (double& v : values) v = 0.05 + 10.0 * rng.unit() * rng.unit();
    for (auto _ : state) {
        vw::Durations d;
        for (double v : values) d.add(v);
        benchmark::DoNotOptimize(d.p95());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}
BENCHMARK(BM_DurationsAdd)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
