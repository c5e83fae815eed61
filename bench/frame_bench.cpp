// The cost of one redraw: draw_frame of a 200x60 Summary screen for a large state, then a
// cell-by-cell comparison with the previous frame (the terminal sends only what changed); and a
// frame of every screen for a state like the 1M-event recording's (the Timeline's among them):
// warm, right after a change, and with its cache emptied.
#include <benchmark/benchmark.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "app/screen.hpp"
#include "kit/grid.hpp"
#include "screens/frame.hpp"
#include "screens/overview_screen.hpp"
#include "source/event_source.hpp"

namespace {

using namespace vw;

Event make(EventKind kind, std::string key, double t) {
    Event e;
    e.kind = kind;
    e.key = std::move(key);
    e.t = t;
    return e;
}

// 50 functions with 100 000 durations each (about 4000 calls still listed), 100 agent runs.
WatchState big_state() {
    WatchState s(1e6);
    uint64_t id = 0;
    for (int f = 0; f < 50; ++f) {
        const std::string name = "app.main.<locals>.function_" + std::to_string(f);
        const std::string model = "model-" + std::to_string(f % 3);
        for (int i = 0; i < 100000; ++i) {
            const std::string key = "1:" + std::to_string(id++);
            const double t = 1000.0 + static_cast<double>(id) * 0.001;
            Event st = make(EventKind::CallStart, key, t);
            st.function = name;
            st.backend = "local";
            st.model = model;
            s.apply_event(std::move(st));
            Event en = make(EventKind::CallEnd, key, t + 0.5);
            en.seconds = 0.1 + static_cast<double>((id * 7919) % 1000) / 1000.0;
            en.ok = (id % 50) != 0;
            en.attempts = 1;
            s.apply_event(std::move(en));
        }
    }
    // Calls still in flight, so that the list is near its usual size.
    for (int i = 0; i < 1000; ++i) {
        Event st = make(EventKind::CallStart, "3:" + std::to_string(i), 6000.0 + i * 0.01);
        st.function = "app.main.<locals>.function_" + std::to_string(i % 50);
        st.backend = "local";
        st.model = "model-0";
        s.apply_event(std::move(st));
    }
    for (int r = 0; r < 100; ++r) {
        const std::string key = "2:" + std::to_string(r);
        Event a = make(EventKind::AgentStart, key, 2000.0 + r);
        a.agent = "agent_" + std::to_string(r % 5);
        a.task = "task_" + std::to_string(r % 7);
        s.apply_event(std::move(a));
        Event rep = make(EventKind::AgentReply, key, 2000.5 + r);
        rep.n = 1;
        rep.seconds = 0.4;
        s.apply_event(std::move(rep));
        for (int k = 0; k < 10; ++k) {
            Event stp = make(EventKind::AgentStep, key, 2001.0 + r + k * 0.01);
            stp.n = static_cast<uint32_t>(k + 1);
            stp.tool = k % 3 == 0 ? "read" : (k % 3 == 1 ? "edit" : "reply");
            stp.seconds = 0.05;
            s.apply_event(std::move(stp));
        }
        if (r % 2 == 0) {
            Event e = make(EventKind::AgentEnd, key, 2003.0 + r);
            e.ok = r % 4 != 0;
            s.apply_event(std::move(e));
        }
    }
    s.set_now(7000);
    return s;
}

// Built once: a hundred seconds of set-up would otherwise repeat for each benchmark.
App& big_app() {
    static App* app = [] {
        // A replay shows the wall-time lines of the report, as a launched program does.
        auto* a = new App(EventSource(Replay()), 7000);
        a->state = big_state();
        a->screen = Screen::Summary;
        a->rows.selected = RowKey::function("app.main.<locals>.function_7");
        return a;
    }();
    return *app;
}

size_t changed_cells(const Grid& a, const Grid& b) {
    size_t n = 0;
    for (uint16_t y = 0; y < a.height(); ++y) {
        for (uint16_t x = 0; x < a.width(); ++x) n += a.at(x, y) == b.at(x, y) ? 0 : 1;
    }
    return n;
}

void BM_SummaryFrame200x60(benchmark::State& st) {
    App& app = big_app();
    Grid previous(200, 60);
    Grid current(200, 60);
    size_t changed = 0;
    for (auto _ : st) {
        std::vector<ClickTarget> targets = draw_frame(app, current);
        changed += changed_cells(previous, current);
        benchmark::DoNotOptimize(targets.data());
        std::swap(previous, current);
        ++app.tick_count;
    }
    st.counters["changed_cells"] = benchmark::Counter(static_cast<double>(changed), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SummaryFrame200x60)->Unit(benchmark::kMicrosecond);

// The same frame with the help dialog over it.
void BM_SummaryFrameWithHelp200x60(benchmark::State& st) {
    App& app = big_app();
    app.overlay = Overlay::Help;
    Grid previous(200, 60);
    Grid current(200, 60);
    for (auto _ : st) {
        std::vector<ClickTarget> targets = draw_frame(app, current);
        benchmark::DoNotOptimize(changed_cells(previous, current));
        benchmark::DoNotOptimize(targets.data());
        std::swap(previous, current);
    }
    app.overlay = Overlay::None;
}
BENCHMARK(BM_SummaryFrameWithHelp200x60)->Unit(benchmark::kMicrosecond);

// The Overview of the same state: its body alone (what the screen builds: only the shown rows), and
// the whole frame around it. About 1000 calls are in flight: the in-flight rows come from a pass
// over those the state keeps open.
void BM_OverviewBody200x60(benchmark::State& st) {
    App& app = big_app();
    for (auto _ : st) {
        Body body = draw_overview(app, 200, 55);
        benchmark::DoNotOptimize(body.lines().data());
        ++app.tick_count;
    }
}
BENCHMARK(BM_OverviewBody200x60)->Unit(benchmark::kMicrosecond);

void BM_OverviewFrame200x60(benchmark::State& st) {
    App& app = big_app();
    const Screen before = app.screen;
    app.screen = Screen::Overview;
    Grid previous(200, 60);
    Grid current(200, 60);
    size_t changed = 0;
    for (auto _ : st) {
        std::vector<ClickTarget> targets = draw_frame(app, current);
        changed += changed_cells(previous, current);
        benchmark::DoNotOptimize(targets.data());
        std::swap(previous, current);
        ++app.tick_count;
    }
    st.counters["changed_cells"] = benchmark::Counter(static_cast<double>(changed), benchmark::Counter::kAvgIterations);
    app.screen = before;
}
BENCHMARK(BM_OverviewFrame200x60)->Unit(benchmark::kMicrosecond);

// ---- every screen over a state like the 1M-event recording's ---------------------------------

// What bench/replay_bench.sh records, rebuilt without a file: a dozen functions and about 270 000
// calls (some cached, some retried, a few failed; all but the last few thousand compacted away),
// with about 16 000 agent runs of two to six steps among them. Each next() gives the events of one
// more call or run, so that the recording can go on past its end.
class RecordingEvents {
public:
    std::vector<Event> next() {
        std::vector<Event> out;
        const std::uint64_t id = id_++;
        const std::string key = "4120:" + std::to_string(id);
        t_ += 0.001 + 0.019 * random();
        if (random() < 0.06) {
            run(out, key, id);
        } else {
            call(out, key);
        }
        return out;
    }
    double t() const { return t_; }

private:
    double random() {
        rng_ = rng_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(rng_ >> 11) / 9007199254740992.0;  // [0, 1)
    }

    void run(std::vector<Event>& out, const std::string& key, std::uint64_t id) {
        static const char* const tools[] = {"read", "edit", "shell", "search", "reply", "finish"};
        Event a = make(EventKind::AgentStart, key, t_);
        a.agent = "fixer";
        a.task = "main.<locals>.repair";
        a.session = "s-" + std::to_string(id);
        a.inputs = {{"goal", "'the order arrived broken'"}, {"repo", "'./shop'"}};
        out.push_back(std::move(a));
        const auto steps = static_cast<std::uint32_t>(2 + random() * 5);
        for (std::uint32_t n = 1; n <= steps; ++n) {
            t_ += 0.01 + 0.04 * random();
            Event r = make(EventKind::AgentReply, key, t_);
            r.n = n;
            r.seconds = 0.2 + 1.8 * random();
            out.push_back(std::move(r));
            const std::string tool = tools[static_cast<std::size_t>(random() * 6)];
            Event u = make(EventKind::AgentTool, key, t_);
            u.tool = tool;
            u.target = "src/cart.py";
            out.push_back(std::move(u));
            t_ += 0.01 + 0.04 * random();
            Event st = make(EventKind::AgentStep, key, t_);
            st.n = n;
            st.tool = tool;
            st.target = "src/cart.py";
            st.result = "the parcel was handed over on time";
            st.seconds = 0.3 + 2.7 * random();
            st.denied = random() < 0.05;
            out.push_back(std::move(st));
        }
        Event e = make(EventKind::AgentEnd, key, t_);
        e.ok = random() < 0.9;
        e.steps = steps;
        e.files_changed = {"src/cart.py"};
        if (e.ok)
            e.value = "Report(fixed=1)";
        else
            e.error = "ToolError: the delivery service";
        out.push_back(std::move(e));
    }

    void call(std::vector<Event>& out, const std::string& key) {
        static const char* const functions[] = {"classify_ticket", "summarise",           "extract_entities",
                                                "translate",       "main.<locals>.score", "rank_results",
                                                "draft_reply",     "detect_language",     "pipeline.<locals>.clean",
                                                "tag_topics",      "route_ticket",        "grade_answer"};
        Event st = make(EventKind::CallStart, key, t_);
        st.function = functions[static_cast<std::size_t>(random() * 12)];
        st.backend = "local";
        st.model = "small-1";
        st.inputs = {{"text", "'the customer wants a refund before the weekend'"}, {"limit", "7"}};
        out.push_back(std::move(st));
        Event en = make(EventKind::CallEnd, key, t_);
        if (random() < 0.15) {
            en.t = t_ + 0.001;
            en.ok = true;
            en.cached = true;
            en.seconds = 0.001;
            en.value = "'refund'";
        } else {
            const std::uint32_t attempts = 1u + (random() < 0.2 ? 1u : 0u) + (random() < 0.05 ? 1u : 0u);
            double total = 0;
            for (std::uint32_t n = 1; n <= attempts; ++n) {
                const double secs = 0.1 + 2.9 * random();
                total += secs;
                Event at = make(EventKind::CallAttempt, key, t_ + total);
                at.n = n;
                at.seconds = secs;
                at.ok = n == attempts;
                if (!at.ok) at.problem = "reply did not match the schema";
                at.reply = "{\"label\": \"the\"}";
                out.push_back(std::move(at));
            }
            en.t = t_ + total;
            en.ok = random() >= 0.02;
            en.attempts = attempts;
            en.seconds = total;
            if (en.ok)
                en.value = "'refund service delivery'";
            else
                en.error = "VordaError: the order arrived";
        }
        out.push_back(std::move(en));
    }

    double t_ = 1700000000.0;
    std::uint64_t rng_ = 1234;
    std::uint64_t id_ = 1;
};

// The recording played to its end, shown as the dashboard shows it then, and the events that
// would come next. Built once.
struct Recording {
    App app{EventSource(Replay()), 1700000000.0};
    RecordingEvents source;
    std::deque<Event> waiting;

    Recording() {
        WatchState s(1700000000.0);
        while (s.changes() < 1000000) {
            for (Event& e : source.next()) s.apply_event(std::move(e));
        }
        s.set_now(source.t());
        app.state = std::move(s);
        app.ended_at = app.state.now();
    }

    // Applies the next event of the recording, the clock following it.
    void apply_next() {
        if (waiting.empty()) {
            for (Event& e : source.next()) waiting.push_back(std::move(e));
        }
        Event e = std::move(waiting.front());
        waiting.pop_front();
        const double t = e.t;
        app.state.apply_event(std::move(e));
        if (t > app.state.now()) app.state.set_now(t);
    }
};

Recording& recording() {
    static Recording* r = new Recording();
    return *r;
}

constexpr Screen all_screens[] = {Screen::Overview, Screen::Calls,  Screen::Agents,
                                  Screen::Summary,  Screen::Output, Screen::Timeline};

// One frame of screen `range(0)` (in the order of all_screens) at 200x60: with nothing changed since
// the last (what the cache keeps is reused), or, with `changed`, right after the next event of
// the recording (a call's or a run's, in the recording's own mix) has been applied.
void screen_frame(benchmark::State& st, bool changed) {
    Recording& r = recording();
    App& app = r.app;
    app.screen = all_screens[st.range(0)];
    Grid grid(200, 60);
    for (auto _ : st) {
        if (changed) {
            st.PauseTiming();
            r.apply_next();
            st.ResumeTiming();
        }
        std::vector<ClickTarget> targets = draw_frame(app, grid);
        benchmark::DoNotOptimize(targets.data());
        ++app.tick_count;
    }
    st.SetLabel(std::string(tab_name(app.screen)));
}

void BM_RecordingFrame200x60(benchmark::State& st) { screen_frame(st, false); }
BENCHMARK(BM_RecordingFrame200x60)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

void BM_RecordingFrameAfterChange200x60(benchmark::State& st) { screen_frame(st, true); }
BENCHMARK(BM_RecordingFrameAfterChange200x60)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

// The first frame of each screen once the cache is emptied: what the frame takes from the whole
// run is then made again from the state as it stands.
void BM_RecordingFrameCacheEmptied200x60(benchmark::State& st) {
    App& app = recording().app;
    app.screen = all_screens[st.range(0)];
    Grid grid(200, 60);
    for (auto _ : st) {
        app.cache.clear();
        std::vector<ClickTarget> targets = draw_frame(app, grid);
        benchmark::DoNotOptimize(targets.data());
        ++app.tick_count;
    }
    st.SetLabel(std::string(tab_name(app.screen)));
}
BENCHMARK(BM_RecordingFrameCacheEmptied200x60)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
