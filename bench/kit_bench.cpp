// Costs paid on every redraw: fitting column texts, sparklines, drawing a full frame of lines into
// the cell grid, and building the run report for a large state.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kit/grid.hpp"
#include "kit/text.hpp"
#include "state/watch_state.hpp"
#include "summary/run_report.hpp"

namespace {

using namespace vw;

void BM_FitClean(benchmark::State& st) {
    const std::string text = "app.main.<locals>.summarize_document";
    // Kept outside the loop so that its buffer is reused from pass to pass and the timing is not
    // dominated by allocating it.
    std::string out;
    for (auto _ : st) {
        out.clear();
        // The text is 36 columns wide, so at 17 this measures the case where it has to be cut.
        fit_into(out, text, 17);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_FitClean);

void BM_FitNeedsCleaning(benchmark::State& st) {
    // The colour sequence and the tab are what set this apart from BM_FitClean; the visible text
    // is still far wider than 17 columns.
    const std::string text = "\x1b[31mapp.main.<locals>.summarize\tdocument";
    std::string out;
    for (auto _ : st) {
        out.clear();
        fit_into(out, text, 17);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_FitNeedsCleaning);

void BM_FitRightDuration(benchmark::State& st) {
    std::string out;
    for (auto _ : st) {
        out.clear();
        // Seven characters in a field of ten, so three columns are left over.
        fit_right_into(out, "1m02.5s", 10);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_FitRightDuration);

void BM_Sparkline90(benchmark::State& st) {
    std::vector<double> v(90);
    // A sawtooth from 0 to 16: five full ramps, then 0 to 4 for the last five values.
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<double>(i % 17);
    std::string out;
    for (auto _ : st) {
        out.clear();
        sparkline_into(out, v);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Sparkline90);

// A 200x60 frame: clear the grid and draw 60 lines of styled spans.
void BM_GridFrame200x60(benchmark::State& st) {
    Grid grid(200, 60);
    std::vector<Line> lines;
    for (int r = 0; r < 60; ++r) {
        Line l;
        l.push(Span::borrowed(" ▸ ", Style{215, std::nullopt, Attr::Bold}));
        // The name is 30 characters for rows 0 to 9 and 31 from row 10 on, so most rows need a
        // cut. With the marker, eight columns of 10 and the 80 x's, a line fills 193 of the 200
        // columns.
        l.push(Span(fit("app.main.<locals>.fetch_page_" + std::to_string(r), 30)));
        for (int c = 0; c < 8; ++c) l.push(Span(fit_right("12.5s", 10), Style{245, std::nullopt, 0}));
        l.push(Span(std::string(80, 'x')));
        l.style = Style{std::nullopt, 236, 0};
        lines.push_back(std::move(l));
    }
    for (auto _ : st) {
        grid.clear();
        grid.draw_lines(grid.area(), lines);
        benchmark::DoNotOptimize(&grid.at(0, 0));
    }
}
BENCHMARK(BM_GridFrame200x60)->Unit(benchmark::kMicrosecond);

Event make(EventKind kind, std::string key, double t) {
    Event e;
    e.kind = kind;
    e.key = std::move(key);
    e.t = t;
    return e;
}

// 50 functions with 100 000 durations each, about 4000 calls listed, 100 agent runs.
WatchState big_state() {
    WatchState s(1e6);
    uint64_t id = 0;
    for (int f = 0; f < 50; ++f) {
        const std::string name = "app.main.<locals>.function_" + std::to_string(f);
        for (int i = 0; i < 100000; ++i) {
            // The key takes the id before the increment, while the lines below use it after: the
            // first call has key 1:0, t 1000.001 and seconds 1.019. The id runs on across
            // functions, so no two calls share a key.
            const std::string key = "1:" + std::to_string(id++);
            const double t = 1000.0 + static_cast<double>(id) * 0.001;
            Event st = make(EventKind::CallStart, key, t);
            st.function = name;
            s.apply_event(std::move(st));
            Event en = make(EventKind::CallEnd, key, t + 0.5);
            // 7919 shares no factor with 1000, so the remainders run through all thousand values
            // in scattered order, giving durations from 0.1 to 1.099. They are independent of the
            // 0.5 between the two event times.
            en.seconds = 0.1 + static_cast<double>((id * 7919) % 1000) / 1000.0;
            en.ok = (id % 50) != 0;
            en.attempts = 1;
            s.apply_event(std::move(en));
        }
    }
    for (int r = 0; r < 100; ++r) {
        // The 2: prefix keeps the runs' keys apart from the calls' keys, which begin with 1:.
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
        // Odd runs get no end event, so 50 stay open. Of the even ones, multiples of four fail:
        // run 0 fails, run 2 succeeds.
        if (r % 2 == 0) {
            Event e = make(EventKind::AgentEnd, key, 2003.0 + r);
            e.ok = r % 4 != 0;
            s.apply_event(std::move(e));
        }
    }
    return s;
}

void BM_BuildReportLargeState(benchmark::State& st) {
    // Built before the loop, so the ten million call events are not timed, but they are applied
    // again each time the library calls this function.
    const WatchState s = big_state();
    for (auto _ : st) {
        ReportLines lines = build_report(s, "  ·  so far; the program is still running", true);
        benchmark::DoNotOptimize(lines.data());
    }
}
BENCHMARK(BM_BuildReportLargeState)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
