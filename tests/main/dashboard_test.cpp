// The dashboard loop and the end of a dashboard run over a scripted terminal: the pace of draws
// and reads, input bursts, signals, terminal errors, and what is printed and returned at the end,
// with real launched programs.
#include "main/dashboard.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app_test_support.hpp"
#include "kit/grid.hpp"
#include "scratch_dir.hpp"
#include "source/replay_load_support.hpp"

namespace vw {
namespace {

using namespace std::chrono_literals;
using test::app_for;
using test::launched_app;

// A terminal that plays a script: each read_input asks `on_read`, which sees the last frame
// drawn. It logs every call so that tests can check the loop's pace.
class FakeTerminal final : public Terminal {
public:
    using Reader = std::function<Result<std::optional<TerminalInput>>(FakeTerminal&, std::chrono::milliseconds)>;

    explicit FakeTerminal(Reader reader) : reader_(std::move(reader)) {}

    TerminalSize size() const override { return size_; }
    Status draw(const Grid& grid) override {
        log.push_back("draw");
        last = grid;
        ++draws;
        if (draw_error) return Error("screen gone");
        return ok_status();
    }
    Result<std::optional<TerminalInput>> read_input(std::chrono::milliseconds wait) override {
        log.push_back("read " + std::to_string(wait.count()));
        return reader_(*this, wait);
    }
    void wake_on(int fd) override { wakes.push_back(fd); }
    Status copy_to_clipboard(std::string_view text) override {
        log.push_back("clipboard");
        clipboard.emplace_back(text);
        return ok_status();
    }
    void invalidate() override { log.push_back("invalidate"); }
    Status suspend() override {
        log.push_back("suspend");
        return ok_status();
    }
    Status resume() override {
        log.push_back("resume");
        return ok_status();
    }
    TerminalRestore close() override {
        log.push_back("close");
        ++closes;
        return restore;
    }

    // The text of the last frame drawn.
    std::string screen() const { return grid_text(last); }

    TerminalSize size_{100, 30};
    Grid last;
    int draws = 0;
    int closes = 0;
    bool draw_error = false;
    TerminalRestore restore;
    std::vector<std::string> log;
    std::vector<std::string> clipboard;  // every text copied, in order
    std::vector<int> wakes;              // the descriptor set to end each turn's wait, in order

private:
    Reader reader_;
};

using Input = std::optional<TerminalInput>;

// Hands out the given inputs one per read (an empty optional: nothing ready); after them nothing,
// for a while, then an error, so that a test which never quits ends instead of spinning.
FakeTerminal::Reader script(std::vector<Input> inputs) {
    auto queue = std::make_shared<std::deque<Input>>(inputs.begin(), inputs.end());
    auto idle = std::make_shared<int>(0);
    return [queue, idle](FakeTerminal&, std::chrono::milliseconds) -> Result<Input> {
        if (queue->empty()) {
            if (++*idle > 200) return Error("script finished");
            return Input{};
        }
        Input next = queue->front();
        queue->pop_front();
        return next;
    };
}

// Reads nothing until `ready` holds, then plays `then` as script() does. The deadline is
// generous: a busy machine must not fail the test.
FakeTerminal::Reader once(std::function<bool(FakeTerminal&)> ready, std::vector<Input> then) {
    auto rest = script(std::move(then));
    auto deadline = std::chrono::steady_clock::now() + 60s;
    auto seen = std::make_shared<bool>(false);
    return [=](FakeTerminal& t, std::chrono::milliseconds wait) -> Result<Input> {
        if (!*seen && !ready(t)) {
            if (std::chrono::steady_clock::now() > deadline) return Error("never ready");
            if (wait.count() > 0) std::this_thread::sleep_for(10ms);
            return Input{};
        }
        *seen = true;
        return rest(t, wait);
    };
}

// Once the frame shows `text`.
FakeTerminal::Reader when_shown(std::string text, std::vector<Input> then) {
    return once([text](FakeTerminal& t) { return t.screen().find(text) != std::string::npos; }, std::move(then));
}

// Once the launched program has written a line.
FakeTerminal::Reader when_program_spoke(App& app, std::vector<Input> then) {
    return once(
        [&app](FakeTerminal&) {
            bool spoke = false;
            app.source.program()->output()->read([&](const auto& lines, std::uint64_t) { spoke = !lines.empty(); });
            return spoke;
        },
        std::move(then));
}

Input key(char32_t c) { return KeyEvent::character(c); }
Input ctrl_c() { return KeyEvent::ctrl('c'); }

// Asks `next` for one input a turn, with the terminal as drawn so far; an error once more than
// `frames` frames are drawn, so that a test that never quits ends.
FakeTerminal::Reader per_frame(int frames, std::function<Input(FakeTerminal&)> next) {
    return [frames, next](FakeTerminal& t, std::chrono::milliseconds wait) -> Result<Input> {
        if (wait.count() == 0) return Input{};  // one input per turn
        if (t.draws > frames) return Error("too many frames");
        return next(t);
    };
}

// What the loop's looks at the signals find, the first look being 1: nothing at the others.
std::function<PendingSignals()> signals_at(std::map<int, PendingSignals> looks) {
    auto count = std::make_shared<int>(0);
    return [count, looks = std::move(looks)] {
        const auto it = looks.find(++*count);
        return it == looks.end() ? PendingSignals{} : it->second;
    };
}

// Plays `stop` once the launched program has written a line; once the program has been asked to
// stop, quits when its end is shown.
FakeTerminal::Reader stop_then_quit(App& app, std::vector<Input> stop) {
    FakeTerminal::Reader first = when_program_spoke(app, std::move(stop));
    FakeTerminal::Reader then = when_shown("The program has ended", {key('q')});
    return [&app, first, then](FakeTerminal& t, std::chrono::milliseconds wait) -> Result<Input> {
        return app.source.program()->stop_count() == 0 ? first(t, wait) : then(t, wait);
    };
}

// Output files for the end of the run, read back by the test.
class Captured {
public:
    Captured()
        : out_fd(::open((dir_ / "out").c_str(), O_RDWR | O_CREAT | O_EXCL, 0600)),
          err_fd(::open((dir_ / "err").c_str(), O_RDWR | O_CREAT | O_EXCL, 0600)) {}
    ~Captured() {
        ::close(out_fd);
        ::close(err_fd);
    }
    Captured(const Captured&) = delete;
    Captured& operator=(const Captured&) = delete;

    std::string out() const { return read(dir_ / "out"); }
    std::string err() const { return read(dir_ / "err"); }

private:
    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    test::ScratchDir dir_;

public:
    const int out_fd;
    const int err_fd;
};

// An environment that touches nothing of this process: no signals noted, output to files,
// short waits.
DashboardEnv test_env(const Captured& files) {
    DashboardEnv env;
    env.out_fd = files.out_fd;
    env.err_fd = files.err_fd;
    env.signals = [] { return PendingSignals{}; };
    env.stop_process = [] { ADD_FAILURE() << "the test process must not be stopped"; };
    env.input_wait = 100ms;
    env.grace = 300ms;
    env.exit_check = 10ms;
    return env;
}

// Appends event lines to a file, as a watched program's library does.
void append(const std::string& path, const std::string& lines) {
    std::ofstream f(path, std::ios::app);
    f << lines;
}

std::string finished_call(int id, double t, const std::string& function) {
    return "{\"v\": 1, \"event\": \"call.start\", \"pid\": 7, \"id\": " + std::to_string(id) +
           ", \"t\": " + std::to_string(t) + ", \"function\": \"" + function + "\"}\n" +
           "{\"v\": 1, \"event\": \"call.end\", \"pid\": 7, \"id\": " + std::to_string(id) +
           ", \"t\": " + std::to_string(t + 0.5) +
           ", \"ok\": true, \"attempts\": 1, \"seconds\": 0.5, \"value\": \"done\"}\n";
}

// y sends the selected call to the terminal's clipboard; e writes it to a new file in the
// working folder, never over one that is there, and each says so in the status line.
TEST(DashboardLoop, CopyGoesToTheTerminalAndExportToANewFileHere) {
    Captured files;
    const test::ScratchDir scratch;
    const std::string folder = scratch.path().string();
    std::ofstream(folder + "/vorda-call-7-1.json") << "taken";
    char before[4096];
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    ASSERT_EQ(::chdir(folder.c_str()), 0);

    App app = app_for(SourceKind::EventsFile);
    Event start;
    start.kind = EventKind::CallStart;
    start.key = "7:1";
    start.function = "classify";
    app.state.apply_event(std::move(start));
    app.screen = Screen::Calls;
    FakeTerminal terminal(script({key('y'), Input{}, key('e'), Input{}, Input{}, key('q')}));
    Result<std::uint32_t> status = run_dashboard(app, terminal, test_env(files));
    ASSERT_EQ(::chdir(before), 0);
    ASSERT_TRUE(status.ok()) << status.error().text();

    ASSERT_EQ(terminal.clipboard.size(), 1u);
    EXPECT_NE(terminal.clipboard[0].find("\"function\": \"classify\""), std::string::npos) << terminal.clipboard[0];
    std::ifstream exported(folder + "/vorda-call-7-1-2.json", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(exported), {}), terminal.clipboard[0]);
    std::ifstream kept(folder + "/vorda-call-7-1.json", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "taken");
    ASSERT_TRUE(app.status_message.has_value());
    EXPECT_EQ(app.status_message->text, "Saved call 7:1 as JSON to vorda-call-7-1-2.json");
    ::unlink((folder + "/vorda-call-7-1.json").c_str());
    ::unlink((folder + "/vorda-call-7-1-2.json").c_str());
    ::rmdir(folder.c_str());
}

TEST(DashboardLoop, DrawsThenWaitsThenDrainsReadyInputBeforeTheNextFrame) {
    Captured files;
    App app = app_for(SourceKind::EventsFile);
    FakeTerminal terminal(script({Input{}, key('3'), key('4'), Input{}, key('q'), Input{}}));
    Result<std::uint32_t> status = run_dashboard(app, terminal, test_env(files));
    ASSERT_TRUE(status.ok()) << status.error().text();
    EXPECT_EQ(*status, 0u);
    const std::vector<std::string> expected = {"draw",   "read 100",  // nothing came within the wait
                                               "draw",   "read 100", "read 0",
                                               "read 0",  // a burst of two keys, then nothing ready
                                               "draw",   "read 100", "read 0",  // q, then the loop ends
                                               "close"};
    EXPECT_EQ(terminal.log, expected);
    EXPECT_EQ(app.screen, Screen::Summary) << "both keys of the burst were handled";
    EXPECT_EQ(files.err(), "") << "no calls: no report";
}

// Events from a pipe: each turn's wait also ends once the pipe has more, but not while paused (the
// loop keeps its pace then) and no longer once the pipe has ended.
TEST(DashboardLoop, APipeEndsTheWaitUntilItEndsButNotWhilePaused) {
    Captured files;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    App app(EventSource(EventsFile("standard input", PipeFollower(posix::UniqueFd(fds[0])))), 100);
    int turns = 0;
    FakeTerminal terminal([&](FakeTerminal&, std::chrono::milliseconds wait) -> Result<Input> {
        if (wait.count() == 0) return Input{};  // nothing more ready at once
        switch (++turns) {
            case 1: return Input(key('p'));           // pause
            case 2: return Input(key('p'));           // resume
            case 3: ::close(fds[1]); return Input{};  // the writer goes
            case 4: return Input{};
            default: return Input(key('q'));
        }
    });
    ASSERT_TRUE(run_dashboard(app, terminal, test_env(files)).ok());
    EXPECT_EQ(terminal.wakes, (std::vector<int>{fds[0], -1, fds[0], -1, -1}));
    EXPECT_TRUE(app.ended_at.has_value()) << "the end of the pipe ended the source";
}

// A replay that has ended shows a still frame: turns with nothing new draw nothing, a key draws;
// the loop waits four times as long between its turns, since only keys can change anything.
TEST(DashboardLoop, TurnsWithNothingNewDrawNothing) {
    Captured files;
    App app = app_for(SourceKind::Replay);
    FakeTerminal terminal(script({Input{}, Input{}, key('3'), Input{}, Input{}, key('q'), Input{}}));
    Result<std::uint32_t> status = run_dashboard(app, terminal, test_env(files));
    ASSERT_TRUE(status.ok()) << status.error().text();
    const std::vector<std::string> expected = {"draw",     "read 400",            // the first frame
                                               "read 400", "read 400", "read 0",  // nothing new, then 3
                                               "draw",     "read 400",            // the Calls screen
                                               "read 400", "read 0",              // nothing new, then q
                                               "close"};
    EXPECT_EQ(terminal.log, expected);
    EXPECT_EQ(app.screen, Screen::Calls);
}

// Ctrl+L asks for the whole screen again: the loop has the terminal forget what it shows and
// draws at once, though nothing changed.
TEST(DashboardLoop, CtrlLSendsTheWholeScreenAgain) {
    Captured files;
    App app = app_for(SourceKind::Replay);
    FakeTerminal terminal(script({Input{}, KeyEvent::ctrl('l'), Input{}, Input{}, key('q'), Input{}}));
    Result<std::uint32_t> status = run_dashboard(app, terminal, test_env(files));
    ASSERT_TRUE(status.ok()) << status.error().text();
    const std::vector<std::string> expected = {"draw",       "read 400", "read 400", "read 0",  // Ctrl+L
                                               "invalidate", "draw",     "read 400",            // repainted
                                               "read 400",   "read 0",   "close"};
    EXPECT_EQ(terminal.log, expected);
}

TEST(DashboardLoop, FramesFollowTheTerminalSizeAndKeepTheClickTargets) {
    Captured files;
    App app = app_for(SourceKind::EventsFile);
    FakeTerminal terminal(per_frame(3, [&](FakeTerminal& t) -> Input {
        if (t.draws == 1) {
            EXPECT_EQ(t.last.width(), 100);
            EXPECT_NE(t.screen().find("Overview"), std::string::npos);
            EXPECT_FALSE(app.targets.empty()) << "the tabs can be clicked";
            t.size_ = TerminalSize{60, 20};
            return Input{ResizeEvent{}};
        }
        if (t.draws == 2) {
            EXPECT_EQ(t.last.width(), 60);
            EXPECT_EQ(t.last.height(), 20);
            t.size_ = TerminalSize{30, 5};
            return Input{};
        }
        EXPECT_NE(t.screen().find("at least 50×10"), std::string::npos);
        return key('q');
    }));
    Result<std::uint32_t> status = run_dashboard(app, terminal, test_env(files));
    ASSERT_TRUE(status.ok()) << status.error().text();
    EXPECT_EQ(terminal.draws, 3);
}

TEST(DashboardLoop, ClickOnATabSwitchesScreens) {
    Captured files;
    App app = app_for(SourceKind::EventsFile);
    FakeTerminal terminal(per_frame(2, [&](FakeTerminal& t) -> Input {
        if (t.draws == 1) {
            const std::string row = grid_text_rows(t.last)[1];
            const size_t at = row.find("Calls");
            EXPECT_NE(at, std::string::npos);
            return Input{MouseEvent::left_press(static_cast<uint16_t>(at), 1)};
        }
        EXPECT_EQ(app.screen, Screen::Calls);
        return key('q');
    }));
    ASSERT_TRUE(run_dashboard(app, terminal, test_env(files)).ok());
    EXPECT_EQ(app.screen, Screen::Calls);
}

// A terminal that can no longer be drawn to or read (a closed window) ends the run as a hangup:
// restored as far as it goes, the reason said on standard error, a launched program stopped.
TEST(DashboardLoop, LostTerminalEndsTheRunAsAHangup) {
    {
        Captured files;
        App app = app_for(SourceKind::EventsFile);
        FakeTerminal terminal(script({}));
        terminal.draw_error = true;
        Result<std::uint32_t> status = run_dashboard(app, terminal, test_env(files));
        ASSERT_TRUE(status.ok()) << status.error().text();
        EXPECT_EQ(*status, 128u + SIGHUP);
        EXPECT_EQ(terminal.log, (std::vector<std::string>{"draw", "close"}));
        EXPECT_EQ(files.err(), "vorda-watch: screen gone\n");
    }
    {
        Captured files;
        App app = launched_app("echo started; while :; do sleep 0.05; done");
        FakeTerminal terminal(script({}));  // the first read fails
        DashboardEnv env = test_env(files);
        env.grace = 30s;  // the program ends at its interrupt; the kill must not come first
        Result<std::uint32_t> status = run_dashboard(app, terminal, env);
        ASSERT_TRUE(status.ok()) << status.error().text();
        EXPECT_EQ(*status, 128u + SIGHUP);
        EXPECT_EQ(terminal.closes, 1);
        ASSERT_TRUE(app.source.program()->exit_code().has_value()) << "stopped and reaped";
        EXPECT_EQ(app.source.program()->stop_count(), 1) << "interrupted, not killed";
        EXPECT_EQ(files.out(), "") << "no output printed for a lost terminal";
    }
}

TEST(DashboardLoop, RestoreFailuresAreReportedAndTheRunGoesOn) {
    Captured files;
    App app = app_for(SourceKind::EventsFile);
    FakeTerminal terminal(script({key('q')}));
    terminal.restore = TerminalRestore{Error("raw mode stuck"), Error("no cursor")};
    Result<std::uint32_t> status = run_dashboard(app, terminal, test_env(files));
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(*status, 0u);
    EXPECT_EQ(files.err(), "Failed to restore terminal: raw mode stuck\nFailed to show the cursor: no cursor\n");
}

// Ctrl+C typed while the terminal is not in raw mode arrives as a signal, and acts as the key.
TEST(DashboardSignals, TypedInterruptActsAsCtrlC) {
    Captured files;
    App app = app_for(SourceKind::EventsFile);
    DashboardEnv env = test_env(files);
    env.signals = signals_at({{2, {.interrupts = 1}}});
    FakeTerminal terminal(script({Input{}, Input{}}));
    Result<std::uint32_t> status = run_dashboard(app, terminal, env);
    ASSERT_TRUE(status.ok()) << status.error().text();
    EXPECT_EQ(*status, 0u);
    EXPECT_TRUE(app.quit);
}

TEST(DashboardSignals, JobStopGivesTheTerminalBackAndTakesItAgain) {
    Captured files;
    App app = app_for(SourceKind::EventsFile);
    DashboardEnv env = test_env(files);
    // The SIGCONT that woke us is noted as well.
    env.signals = signals_at({{2, {.stop = true}}, {3, {.continued = true}}});
    std::vector<std::string>* log = nullptr;
    env.stop_process = [&] { log->push_back("stopped"); };
    FakeTerminal terminal(script({Input{}, Input{}, key('q'), Input{}}));
    log = &terminal.log;
    ASSERT_TRUE(run_dashboard(app, terminal, env).ok());
    const std::vector<std::string> expected = {"draw",     "read 100", "suspend", "stopped",  "resume", "draw",
                                               "read 100", "resume",   "draw",    "read 100", "read 0", "close"};
    EXPECT_EQ(terminal.log, expected);
}

// Ctrl+Z, which the raw terminal hands over as a key, stops the job as SIGTSTP does: the
// terminal given back first, taken again and drawn whole once continued; the app never sees it.
TEST(DashboardSignals, CtrlZStopsTheJobLikeAJobStop) {
    Captured files;
    App app = app_for(SourceKind::EventsFile);
    const Screen shown = app.screen;
    DashboardEnv env = test_env(files);
    std::vector<std::string>* log = nullptr;
    env.stop_process = [&] { log->push_back("stopped"); };
    FakeTerminal terminal(script({KeyEvent::ctrl('z'), Input{}, key('q'), Input{}}));
    log = &terminal.log;
    ASSERT_TRUE(run_dashboard(app, terminal, env).ok());
    const std::vector<std::string> expected = {"draw",   "read 100", "suspend",  "stopped", "resume",
                                               "read 0", "draw",     "read 100", "read 0",  "close"};
    EXPECT_EQ(terminal.log, expected);
    EXPECT_EQ(app.screen, shown);
}

TEST(DashboardSignals, TerminationStopsTheProgramAndPrintsNothing) {
    Captured files;
    App app = launched_app("echo started; while :; do sleep 0.05; done");
    DashboardEnv env = test_env(files);
    int calls = 0;
    env.signals = [&] {
        PendingSignals p;
        if (++calls >= 2) p.terminate = SIGTERM;
        return p;
    };
    env.grace = 30s;  // the program ends at its first interrupt; the kill must not come first
    FakeTerminal terminal(script({Input{}}));
    Result<std::uint32_t> status = run_dashboard(app, terminal, env);
    ASSERT_TRUE(status.ok()) << status.error().text();
    EXPECT_EQ(*status, 128u + SIGTERM);
    ASSERT_TRUE(app.source.program()->exit_code().has_value()) << "stopped and reaped";
    EXPECT_EQ(app.source.program()->stop_count(), 1) << "stopped as the quit dialog does: interrupted first";
    EXPECT_EQ(files.out(), "");
    EXPECT_EQ(files.err(), "");
}

TEST(DashboardEnd, ProgramThatEndsShowsItsReportThenPrintsOutputReportAndStatus) {
    Captured files;
    App app = launched_app("printf '%s' '" + finished_call(1, 1000, "classify") +
                           "' >> \"$VORDA_EVENTS\"; "
                           "echo one; echo two >&2; echo three; exit 3");
    FakeTerminal terminal(when_shown("The program has ended: here is its report. Press q to quit.", {key('q')}));
    terminal.size_ = TerminalSize{200, 40};  // room for the whole message in the footer
    Result<std::uint32_t> status = run_dashboard(app, terminal, test_env(files));
    ASSERT_TRUE(status.ok()) << status.error().text();
    EXPECT_EQ(*status, 3u);
    EXPECT_EQ(app.screen, Screen::Summary);
    EXPECT_EQ(files.out(), "one\nthree\n");
    const std::string err = files.err();
    ASSERT_EQ(err.rfind("two\n\n", 0), 0u) << err;  // the program's line, then the report after a blank line
    EXPECT_NE(err.find("exited 3"), std::string::npos) << err;
    EXPECT_NE(err.find("classify"), std::string::npos) << err;
}

TEST(DashboardEnd, LinesWrittenAsTheProgramStopsAreNotLost) {
    Captured files;
    // The shell runs its trap once the interrupted sleep has ended: "bye" comes after the stop.
    App app = launched_app("trap 'echo bye; exit 5' INT; echo ready; while :; do sleep 0.05; done");
    FakeTerminal terminal(when_program_spoke(app, {key('q'), key('y')}));
    DashboardEnv env = test_env(files);
    env.grace = 30s;
    Result<std::uint32_t> status = run_dashboard(app, terminal, env);
    ASSERT_TRUE(status.ok()) << status.error().text();
    EXPECT_EQ(*status, 5u);
    EXPECT_EQ(files.out(), "ready\nbye\n");
}

TEST(DashboardEnd, CtrlCStopsTheProgramAndTheDashboardStaysForTheReport) {
    Captured files;
    App app = launched_app("trap 'echo stopped; exit 7' INT; echo go; while :; do sleep 0.05; done");
    FakeTerminal terminal(stop_then_quit(app, {ctrl_c()}));
    terminal.size_ = TerminalSize{200, 40};
    Result<std::uint32_t> status = run_dashboard(app, terminal, test_env(files));
    ASSERT_TRUE(status.ok()) << status.error().text();
    EXPECT_EQ(*status, 7u);
    EXPECT_EQ(app.source.program()->stop_count(), 1);
    EXPECT_EQ(files.out(), "go\nstopped\n");
}

// Two Ctrl+C read together are two stop requests, carried out in turn: the second kills.
TEST(DashboardEnd, TwoCtrlCReadTogetherKillAProgramThatIgnoresTheFirst) {
    Captured files;
    App app = launched_app("trap '' INT; echo stubborn; while :; do sleep 0.05; done");
    FakeTerminal terminal(stop_then_quit(app, {ctrl_c(), ctrl_c()}));
    terminal.size_ = TerminalSize{200, 40};
    Result<std::uint32_t> status = run_dashboard(app, terminal, test_env(files));
    ASSERT_TRUE(status.ok()) << status.error().text();
    EXPECT_EQ(*status, 128u + SIGKILL);
    EXPECT_EQ(app.source.program()->stop_count(), 2);
}

TEST(DashboardEnd, ProgramThatIgnoresTheStopIsKilledAfterTheGracePeriod) {
    Captured files;
    App app = launched_app("trap '' INT; echo stubborn; while :; do sleep 0.05; done");
    FakeTerminal terminal(when_program_spoke(app, {key('q'), key('y')}));
    Result<std::uint32_t> status = run_dashboard(app, terminal, test_env(files));
    ASSERT_TRUE(status.ok()) << status.error().text();
    EXPECT_EQ(*status, 128u + SIGKILL);
    EXPECT_EQ(app.source.program()->stop_count(), 3) << "raised to 2, then one more";
    EXPECT_EQ(files.out(), "stubborn\n");
}

TEST(DashboardEnd, DroppedLinesAreNotedFirst) {
    Captured files;
    App app = launched_app("seq 1 20001");
    FakeTerminal terminal(when_shown("The program has ended", {key('q')}));
    Result<std::uint32_t> status = run_dashboard(app, terminal, test_env(files));
    ASSERT_TRUE(status.ok()) << status.error().text();
    EXPECT_EQ(*status, 0u);
    EXPECT_EQ(files.err(), "[vorda-watch: the first 1 lines of output are not shown]\n");
    const std::string out = files.out();
    EXPECT_EQ(out.rfind("2\n3\n", 0), 0u);
    EXPECT_EQ(out.size() - out.rfind("\n20001\n"), 7u);
}

TEST(DashboardEnd, EventsHeldByAPauseReachTheReport) {
    Captured files;
    const test::ScratchDir scratch;
    const std::string path = (scratch / "events.jsonl").string();
    test::write_file(path, "");
    App app(EventSource(EventsFile(path)), 100);
    int turns = 0;
    FakeTerminal terminal([&](FakeTerminal&, std::chrono::milliseconds wait) -> Result<Input> {
        if (wait.count() == 0) return Input{};  // one input per turn
        switch (turns++) {
            case 0: return key('p');
            case 1: append(path, finished_call(1, 1000, "summarise")); return Input{};
            case 2: return Input{};  // this turn's tick holds the events
            default:
                EXPECT_EQ(app.held_events.size(), 2u);
                if (turns > 10) return Error("never quit");
                return key('q');
        }
    });
    Result<std::uint32_t> status = run_dashboard(app, terminal, test_env(files));
    ASSERT_TRUE(status.ok()) << status.error().text();
    EXPECT_NE(files.err().find("summarise"), std::string::npos) << files.err();
}

// Ended by a signal while paused: no report is printed, but the state the JSON report is written
// from holds the held events, on the source's clock rather than the pause's.
TEST(DashboardEnd, EventsHeldByAPauseReachTheStateWhenASignalEndsTheRun) {
    Captured files;
    const test::ScratchDir scratch;
    const std::string path = (scratch / "events.jsonl").string();
    test::write_file(path, "");
    App app(EventSource(EventsFile(path)), 100);
    DashboardEnv env = test_env(files);
    int turns = 0;
    bool held = false;
    env.signals = [&] {
        PendingSignals p;
        if (held) p.terminate = SIGTERM;
        return p;
    };
    FakeTerminal terminal([&](FakeTerminal&, std::chrono::milliseconds wait) -> Result<Input> {
        if (wait.count() == 0) return Input{};  // one input per turn
        switch (turns++) {
            case 0: return key('p');
            case 1: append(path, finished_call(1, 1000, "summarise")); return Input{};
            default:
                held = app.held_events.size() == 2;
                if (turns > 1000) return Error("never held");
                return Input{};
        }
    });
    Result<std::uint32_t> status = run_dashboard(app, terminal, env);
    ASSERT_TRUE(status.ok()) << status.error().text();
    EXPECT_EQ(*status, 128u + SIGTERM);
    EXPECT_EQ(files.err(), "");
    EXPECT_FALSE(app.paused);
    ASSERT_EQ(app.state.calls().size(), 1u);
    EXPECT_GE(app.state.now(), 1000);  // the events' clock, not the 100 it stood at when paused
}

// A recording of two blocks, loading under a hold after its first: half of it read.
class HalfLoaded {
public:
    HalfLoaded() {
        std::string text;
        for (std::size_t i = 0; i < 2 * test::block_bytes / 128; ++i)
            text += test::sized_call_line(static_cast<int>(i), 50);
        test::write_file(dir_ / "rec.jsonl", text);
    }
    std::filesystem::path path() const { return dir_ / "rec.jsonl"; }

private:
    test::ScratchDir dir_;
};

// While a recording loads, the dashboard shows how far it has read and answers keys; q or Ctrl+C
// ends the run there, as quitting a replay does, with nothing to report.
TEST(DashboardLoad, KeysWorkWhileARecordingLoadsAndQuitEndsTheRunThere) {
    const std::vector<Input> quits[] = {{key('q')}, {ctrl_c()}};
    for (const std::vector<Input>& quit : quits) {
        Captured files;
        HalfLoaded recording;
        test::ScanHold hold(2);
        App app(EventSource(test::loading_replay(recording.path(), 1, hold.callback())), 100);
        const auto let_go = hold.let_go_at_exit();
        std::vector<Input> keys = {key('3'), Input{}, key('?'), Input{}, key('q'), Input{}};  // q closes the help
        keys.insert(keys.end(), quit.begin(), quit.end());
        std::string shown;
        FakeTerminal terminal(once(
            [&](FakeTerminal& t) {
                shown = t.screen();
                return shown.find("replay  ·  reading 50%") != std::string::npos;
            },
            keys));
        Result<std::uint32_t> status = run_dashboard(app, terminal, test_env(files));
        ASSERT_TRUE(status.ok()) << status.error().text();
        EXPECT_EQ(*status, 0u);
        EXPECT_NE(shown.find("● replay ×1"), std::string::npos) << shown;
        EXPECT_EQ(app.screen, Screen::Calls);
        EXPECT_EQ(app.overlay, Overlay::None);
        EXPECT_EQ(terminal.closes, 1);
        EXPECT_EQ(files.err(), "") << "nothing taken in: no report";
        EXPECT_TRUE(app.source.replay()->loading()) << "ended while loading";
    }
}

// An error only the scan finds ends the dashboard, the terminal restored first, with the error a
// load before the dashboard would have given.
TEST(DashboardLoad, AnErrorFoundByTheScanEndsTheRunWithIt) {
    Captured files;
    test::ScratchDir dir;
    test::write_file(dir / "rec.jsonl", test::sized_call_line(1, 5) + "\xff\n");
    Result<Replay> started = start_replay_load(dir / "rec.jsonl", 1);
    ASSERT_TRUE(started.ok()) << started.error().text();
    App app(EventSource(std::move(*started)), 100);
    FakeTerminal terminal(once([&](FakeTerminal&) { return source_error(app.source) != nullptr; }, {}));
    Result<std::uint32_t> status = run_dashboard(app, terminal, test_env(files));
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().text(), "can't read " + (dir / "rec.jsonl").string() + ": the file is not valid UTF-8");
    EXPECT_EQ(terminal.log.back(), "close");
    EXPECT_EQ(files.err(), "") << "the caller tells the error";
}

}  // namespace
}  // namespace vw
