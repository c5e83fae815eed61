// Pausing changes what is shown, never what is measured: a paused and resumed run reports what the
// same run unpaused reports, whatever the source; while paused the clock shown stands still; and
// the events held meanwhile are bounded, the source keeping the rest.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/run_control.hpp"
#include "app_test_support.hpp"
#include "scratch_dir.hpp"
#include "source/replay.hpp"
#include "state/event_bytes.hpp"
#include "summary/report_json.hpp"
#include "summary/run_report.hpp"
#include "summary/words.hpp"

namespace vw {
namespace {

using namespace std::chrono_literals;
using test::t0;

const std::string demo_path = std::string(VW_SOURCE_DIR) + "/examples/demo.jsonl";
constexpr double demo_end = 1797310766.0817754;  // the demo's last event

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits, up to a minute, until the program has exited, without reaping it: its exit is then seen
// by the first tick, at the wall time that tick is given.
void await_exit_unseen(const App& app) {
    const pid_t pid = app.source.program()->pid();
    EXPECT_TRUE(test::eventually([&] {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
    })) << "the program did not exit";
}

// The demo's events in a pipe whose writer has gone.
App demo_pipe() {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    const std::string text = read_all(demo_path);  // smaller than a pipe's buffer
    EXPECT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fds[1]);
    return App(EventSource(EventsFile("a pipe", PipeFollower(posix::UniqueFd(fds[0])))), 100);
}

App demo_replay() {
    Result<Replay> replay = load_replay(demo_path, 1);
    EXPECT_TRUE(replay.ok());
    return App(EventSource(std::move(*replay)), 100);
}

// What a run's end reports: the text report and the JSON one.
std::string reports(const App& app) {
    const std::string suffix = closing_text(program_standing(app.source));
    std::string out;
    for (const ReportLine& line : build_report(app.state, suffix, shows_wall_time(app.source))) {
        out += line.text + "\n";
    }
    const ReportEnd end{.head_suffix = suffix,
                        .closing = "",
                        .exit_status = 0,
                        .show_wall_time = shows_wall_time(app.source),
                        .skipped_lines = 0};
    return out + report_json(app.state, end);
}

// The ages of the calls in flight, as the screens show them.
std::vector<double> in_flight_ages(const App& app) {
    std::vector<double> ages;
    for (const CallRecord& call : app.state.calls()) {
        if (call.in_flight()) ages.push_back(call.elapsed(app.state.now()));
    }
    return ages;
}

struct Schedule {
    int pause_at = -1;  // the turn before which p is pressed; -1: never
    int resume_at = -1;
};

// Twenty seconds of a dashboard's turns, 100 ms apart on both clocks from `wall`, with the pause
// of `schedule`. While paused, the clock and the ages in flight stay as they were at the pause.
void run_turns(App& app, double wall, Schedule schedule) {
    std::optional<double> paused_now;
    std::vector<double> paused_ages;
    std::optional<int> moved;  // the first paused turn whose clock or ages were not those of the pause
    for (int turn = 0; turn <= 200; ++turn) {
        const MonoTime mono = t0() + turn * 100ms;
        if (turn == schedule.pause_at || turn == schedule.resume_at) {
            toggle_pause(app, mono);
            if (app.paused) {
                paused_now = app.state.now();
                paused_ages = in_flight_ages(app);
            }
        }
        tick(app, wall + turn * 0.1, mono);
        if (app.paused && !moved && (app.state.now() != *paused_now || in_flight_ages(app) != paused_ages)) {
            moved = turn;
        }
    }
    EXPECT_FALSE(moved) << "the clock moved while paused, at turn " << *moved;
    EXPECT_FALSE(app.paused);
    EXPECT_TRUE(app.held_events.empty());
}

TEST(PauseMeasures, APausedRunReportsWhatTheSameRunUnpausedReports) {
    struct Case {
        std::string name;
        std::function<App()> make;
        double wall;  // at the first turn
        Schedule pause;
    };
    const std::string program = "cat '" + demo_path + "' >> \"$VORDA_EVENTS\"";
    const std::vector<Case> cases = {
        // Its exit is seen while paused, 14 s before the resume.
        {"a launched program", [&] { return test::launched_app(program); }, demo_end + 0.5, {0, 140}},
        // Paused 2 s in, with calls in flight, until 5 s after it has played everything.
        {"a replay", demo_replay, 5000, {20, 160}},
        {"a pipe", demo_pipe, demo_end + 86400, {0, 140}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App unpaused = c.make();
        test::ProgramReaper reap_unpaused(unpaused);
        App paused = c.make();
        test::ProgramReaper reap_paused(paused);
        if (unpaused.source.program() != nullptr) {
            await_exit_unseen(unpaused);
            await_exit_unseen(paused);
        }
        run_turns(unpaused, c.wall, {});
        run_turns(paused, c.wall, c.pause);
        ASSERT_TRUE(unpaused.ended_at);
        ASSERT_FALSE(unpaused.state.calls().empty());
        EXPECT_EQ(paused.ended_at, unpaused.ended_at);
        EXPECT_EQ(paused.state.now(), unpaused.state.now());
        EXPECT_EQ(reports(paused), reports(unpaused));
    }
}

// Lines of about 1 MiB each, enough to pass the bound of held events.
std::string big_lines(int count) {
    std::string text;
    const std::string value(std::size_t{1} << 20, 'x');
    for (int i = 0; i < count; ++i) {
        text += "{\"event\":\"call.end\",\"pid\":1,\"id\":" + std::to_string(i) + ",\"t\":" + std::to_string(100 + i) +
                ",\"ok\":true,\"seconds\":0.5,\"value\":\"" + value + "\"}\n";
    }
    return text;
}

TEST(PauseMeasures, HeldEventsStopBeingTakenInAtTheirBoundUntilTheResume) {
    constexpr int line_count = 48;
    test::ScratchDir dir;
    const auto file = dir / "events.jsonl";
    test::write_file(file, big_lines(line_count));
    App app(EventSource(EventsFile(file.string())), 50);
    toggle_pause(app, t0());

    std::size_t held = 0;
    for (int turn = 0; turn < 100; ++turn) tick(app, 500 + turn, t0());
    EXPECT_TRUE(held_events_full(app));
    held = app.held_events.size();
    EXPECT_LT(held, static_cast<std::size_t>(line_count));  // the file keeps the rest
    EXPECT_GE(app.held_bytes, held_events_bound);
    std::size_t bytes = 0;
    for (const Event& event : app.held_events) bytes += event_bytes(event);
    EXPECT_EQ(app.held_bytes, bytes);
    // At most a slice past the bound.
    EXPECT_LT(app.held_bytes, held_events_bound + Slice{}.bytes + 2 * event_bytes(app.held_events.back()));
    tick(app, 700, t0());
    EXPECT_EQ(app.held_events.size(), held);

    toggle_pause(app, t0());
    EXPECT_EQ(app.held_bytes, 0u);
    EXPECT_EQ(app.state.calls().size(), held);
    for (int turn = 0; turn < 100 && app.state.calls().size() < line_count; ++turn) tick(app, 800 + turn, t0());
    ASSERT_EQ(app.state.calls().size(), static_cast<std::size_t>(line_count));
    EXPECT_EQ(app.state.calls().back().key, "1:" + std::to_string(line_count - 1));
}

// Past the bound a launched program's events file is no longer read, but its exit still shows, at
// the time it was seen, which the run's figures end at.
TEST(PauseMeasures, AProgramsExitIsSeenPastTheBound) {
    test::ScratchDir dir;
    const auto lines = dir / "lines.jsonl";
    test::write_file(lines, big_lines(40));
    const auto go = dir / "go";
    App app = test::launched_app("cat '" + lines.string() + "' >> \"$VORDA_EVENTS\"; while [ ! -e '" + go.string() +
                                 "' ]; do sleep 0.02; done");
    test::ProgramReaper reaper(app);
    toggle_pause(app, t0());
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!held_events_full(app) && std::chrono::steady_clock::now() < deadline) {
        tick(app, 1000, t0());
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(held_events_full(app));
    EXPECT_TRUE(program_running(app));

    test::write_file(go, "");
    await_exit_unseen(app);
    const std::size_t held = app.held_events.size();
    tick(app, 2000, t0());
    EXPECT_FALSE(program_running(app));
    EXPECT_EQ(app.held_events.size(), held);
    EXPECT_EQ(app.source.program()->exit_seen_at(), 2000);

    toggle_pause(app, t0());
    for (int turn = 0; turn < 100 && !app.ended_at; ++turn) tick(app, 3000 + turn, t0());
    ASSERT_TRUE(app.ended_at);
    EXPECT_EQ(*app.ended_at, 2000);
    EXPECT_EQ(app.state.now(), 2000);
    EXPECT_EQ(app.state.calls().size(), 40u);
}

}  // namespace
}  // namespace vw
