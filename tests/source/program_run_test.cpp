// ProgramRun with small shell programs: events file, environment, captured output, exit codes,
// stops reaching the whole process group, and clean-up.
#include "source/program_run.hpp"
#include "sys/posix.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "process_gone.hpp"
#include "scratch_dir.hpp"
#include "wait_until.hpp"

namespace vw {
namespace {

namespace fs = std::filesystem;
using test::process_gone;
using Words = std::vector<std::string>;

using test::eventually;

// Whether this process has no child left, running or ended and unreaped. With the marker a
// child would make, it tells without waiting that a failed start ran nothing: a child that ran
// is either still here or has left its marker.
bool no_child_left() {
    // With WNOHANG the call returns 0 for a child still running and its id for one that has ended;
    // only -1 with ECHILD means there is none. It reaps an ended child, so it must not be called
    // while a ProgramRun still needs its exit status.
    int status = 0;
    return ::waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

// Binary, so that line ends compare exactly. A missing file gives an empty string, like an empty
// one.
std::string read_file(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Waits until the child has ended without reaping it, so its process group still exists.
void wait_exited_not_reaped(pid_t pid) {
    // WNOWAIT leaves the ended child to be waited for again. Without it, the run's own wait or
    // poll would later find no child and lose the exit code.
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
}

// A copy of the stored output, split by stream. The order of lines within a stream is kept; the
// order between the two streams is lost.
struct Captured {
    Words out;
    Words err;
    uint64_t dropped = 0;
};

// The lines are copied inside the callback, so the checks work on a fixed state while more output
// may still be coming in.
Captured captured(const ProgramRun& run) {
    Captured c;
    run.output()->read([&](const std::deque<OutputLine>& lines, uint64_t dropped) {
        for (const auto& line : lines) (line.stream == OutputStream::Stdout ? c.out : c.err).push_back(line.text);
        c.dropped = dropped;
    });
    return c;
}

// Counts both streams together. Tests poll this after wait(), because the program's exit doesn't
// mean that its last output has been stored already.
size_t captured_count(const ProgramRun& run) {
    size_t n = 0;
    run.output()->read([&](const std::deque<OutputLine>& lines, uint64_t) { n = lines.size(); });
    return n;
}

// Points TMPDIR at an empty folder of the test's own, so any temporary events file left behind
// shows up there and nowhere else.
class ProgramRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = scratch_.path();
        tmp_ = root_ / "tmp";
        fs::create_directory(tmp_);
        // The value is copied at once, since the setenv below may invalidate the pointer getenv
        // returned. The optional stays empty if TMPDIR was not set, which is not the same as set
        // to nothing.
        if (const char* old = std::getenv("TMPDIR")) old_tmpdir_ = old;
        setenv("TMPDIR", tmp_.c_str(), 1);
    }
    void TearDown() override {
        if (old_tmpdir_) {
            setenv("TMPDIR", old_tmpdir_->c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }

    // With `sh -c`, the word after the script becomes $0. The extra "sh" fills that place, so the
    // first of `args` is $1 in the script.
    static ProgramLaunch shell(const std::string& script, Words args = {}) {
        ProgramLaunch launch;
        launch.program = {"/bin/sh", "-c", script, "sh"};
        launch.program.insert(launch.program.end(), args.begin(), args.end());
        return launch;
    }

    // For tests where a failed start is not the point. There is no run to return then, and ASSERT
    // can't be used in a function that returns a value, so the failure is recorded and the process
    // aborted.
    static ProgramRun must_start(const ProgramLaunch& launch) {
        auto run = ProgramRun::start(launch);
        if (!run.ok()) {
            ADD_FAILURE() << run.error().text();
            std::abort();
        }
        return std::move(*run);
    }

    bool tmp_is_empty() const { return fs::is_empty(tmp_); }

    test::ScratchDir scratch_;
    fs::path root_;
    fs::path tmp_;
    std::optional<std::string> old_tmpdir_;
};

TEST_F(ProgramRunTest, TemporaryEventsFileIsPrivateNamedAndGoneAfterRelease) {
    // Inherited values are replaced, not duplicated.
    setenv("VORDA_EVENTS", "/elsewhere", 1);
    setenv("PYTHONUNBUFFERED", "0", 1);
    // Removed so that the script's "unset" can only mean that the launch didn't set it.
    unsetenv("VORDA_EVENTS_CAPTURE");
    for (const bool capture : {false, true}) {
        SCOPED_TRACE(capture ? "with capture" : "without capture");
        // Prints five lines: the events path, the two other variables, how many VORDA_EVENTS
        // entries the environment holds, and what standard input is connected to.
        auto launch = shell(
            "printf '%s\\n' \"$VORDA_EVENTS\" \"$PYTHONUNBUFFERED\" \"${VORDA_EVENTS_CAPTURE-unset}\";"
            "env | grep -c '^VORDA_EVENTS='; readlink /proc/$$/fd/0");
        launch.capture = capture;
        // Held in an optional so that the run can be destroyed at a chosen moment, after it has
        // been moved from.
        std::optional<ProgramRun> run(must_start(launch));
        const std::string path = run->events_path();

        const std::string prefix = tmp_.string() + "/vorda-watch-" + std::to_string(getpid()) + "-";
        ASSERT_EQ(path.rfind(prefix, 0), 0u) << path;
        // The 6 is the length of ".jsonl". What is left between prefix and ending must be one to
        // nine digits.
        const std::string nanos = path.substr(prefix.size(), path.size() - prefix.size() - 6);
        EXPECT_EQ(path.substr(path.size() - 6), ".jsonl");
        ASSERT_FALSE(nanos.empty());
        EXPECT_LE(nanos.size(), 9u);
        EXPECT_EQ(nanos.find_first_not_of("0123456789"), std::string::npos) << nanos;

        struct stat st {};
        // lstat, so that a link to a regular file would not pass for one.
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_size, 0);

        // The label is the words joined by single spaces, without quoting, so the script's own
        // quotes and spaces show as they are.
        EXPECT_EQ(run->label(), "/bin/sh -c " + launch.program[2] + " sh");
        EXPECT_FALSE(run->keeps_events_file());
        EXPECT_TRUE(run->captures_output());
        EXPECT_EQ(*run->wait(), 0);
        // The exit was seen above, but the output may still be on its way into the store.
        ASSERT_TRUE(eventually([&] { return captured_count(*run) == 5; }));
        // The fourth line, "1", shows that the inherited VORDA_EVENTS was replaced: a second entry
        // would have made it 2. Standard input is /dev/null, so the program can't take the tests'
        // input.
        EXPECT_EQ(captured(*run).out, (Words{path, "1", capture ? "1" : "unset", "1", "/dev/null"}));

        // Moving the run moves the ownership of the file, not its deletion.
        ProgramRun moved = std::move(*run);
        // Destroys the moved-from run, which must not delete a file it no longer owns. The file
        // goes only with the last owner, `gone`.
        run.reset();
        EXPECT_TRUE(fs::exists(path));
        { ProgramRun gone = std::move(moved); }
        EXPECT_FALSE(fs::exists(path));
        EXPECT_TRUE(tmp_is_empty());
    }
}

TEST_F(ProgramRunTest, OutputIsCapturedLineByLineWithItsStream) {
    // "out2" has no line feed, so the later "x" on the same stream continues it, although error
    // output was written in between.
    auto run = must_start(
        shell("printf 'out1\\n\\nout2' ; printf 'err1\\r\\r\\n\\n  err3 \\377\\n' >&2; printf 'x\\r\\ny\\n'"));
    EXPECT_EQ(*run.wait(), 0);
    // Four lines of standard output and three of standard error.
    ASSERT_TRUE(eventually([&] { return captured_count(run) == 7; }));
    const Captured c = captured(run);
    // Each reader keeps its own stream's order; a last line without a newline still counts.
    EXPECT_EQ(c.out, (Words{"out1", "", "out2x", "y"}));
    // Both carriage returns before the line feed are dropped, leading spaces are kept, and the
    // byte 0xFF, which is never valid in UTF-8, becomes U+FFFD.
    EXPECT_EQ(c.err, (Words{"err1", "", "  err3 \ufffd"}));
    EXPECT_EQ(c.dropped, 0u);
}

TEST_F(ProgramRunTest, OutputKeepsTheLastTwentyThousandLinesAndCountsTheRest) {
    auto run = must_start(shell("seq 1 20005"));
    EXPECT_EQ(*run.wait(), 0);
    // Waits for the last line by its text: the number of stored lines stops growing at the
    // maximum, so a count could not tell when all had arrived.
    ASSERT_TRUE(eventually([&] {
        const Captured c = captured(run);
        return !c.out.empty() && c.out.back() == "20005";
    }));
    const Captured c = captured(run);
    EXPECT_EQ(c.out.size(), OutputStore::max_lines);
    // 20005 lines less the 20000 kept: 1 to 5 are gone, so the oldest one left is "6".
    EXPECT_EQ(c.dropped, 5u);
    EXPECT_EQ(c.out.front(), "6");
}

TEST_F(ProgramRunTest, ExitCodePassesThroughAndASignalGivesOneHundredTwentyEightPlusIt) {
    const struct {
        const char* script;
        int32_t code;
    } cases[] = {
        {"exit 0", 0},          {"exit 3", 3},          {"exit 255", 255},
        {"kill -TERM $$", 143}, {"kill -KILL $$", 137}, {"kill -INT $$", 130},
    };
    for (const auto& c : cases) {
        // Also covers both ways of learning the exit: a blocking wait for inherited streams,
        // repeated polls for captured ones.
        for (const bool inherit : {false, true}) {
            SCOPED_TRACE(std::string(c.script) + (inherit ? " inherited" : " captured"));
            auto launch = shell(c.script);
            launch.inherit_streams = inherit;
            auto run = must_start(launch);
            if (inherit) {
                EXPECT_EQ(*run.wait(), c.code);
            } else {
                // The comma makes poll() run first; it is what notices the exit without blocking.
                // Its events are thrown away, as these scripts write none.
                ASSERT_TRUE(eventually([&] { return run.poll(), run.exit_code().has_value(); }));
            }
            EXPECT_EQ(run.exit_code(), c.code);
            EXPECT_EQ(*run.wait(), c.code);  // a second wait does not touch the reaped id
            EXPECT_TRUE(run.stop().ok());    // nor does a stop
        }
    }
}

TEST_F(ProgramRunTest, EventsWrittenJustBeforeExitAreReadByThePollThatSeesTheExit) {
    // The script waits for this file before it goes on, so the first polls can see the first event
    // only and the program is sure to be still running.
    const std::string go = (root_ / "go").string();
    auto run =
        must_start(shell("e() { printf '%s\\n' \"$1\" >> \"$VORDA_EVENTS\"; };"
                         "e '{\"event\":\"call.start\",\"pid\":7,\"id\":1,\"function\":\"f\"}';"
                         "while [ ! -e \"$1\" ]; do sleep 0.01; done;"
                         "e '{\"event\":\"call.attempt\",\"pid\":7,\"id\":1,\"n\":1,\"ok\":true}';"
                         "e 'not an event'; e '   ';"
                         "e '{\"event\":\"call.end\",\"pid\":7,\"id\":1,\"ok\":true}';"
                         "printf '{\"event\":\"call.start\",\"pid\":7,\"id\":2}' >> \"$VORDA_EVENTS\";"
                         "exit 7",
                         {go}));

    std::vector<Event> events;
    ASSERT_TRUE(eventually([&] {
        for (auto& e : run.poll()) events.push_back(std::move(e));
        return !events.empty();
    }));
    EXPECT_FALSE(run.exit_code().has_value());
    ASSERT_EQ(events.size(), 1u);
    // The key is the event's pid and id joined by a colon. The pid is the 7 in the text, not the
    // id of the real process.
    EXPECT_EQ(events[0].key, "7:1");
    EXPECT_EQ(events[0].function, "f");

    std::ofstream(go) << "";
    // Makes sure that everything has been written and the program has ended before the next poll,
    // while leaving the exit status for that poll to collect.
    wait_exited_not_reaped(run.pid());
    // One poll sees the exit and everything written before it; the partial line waits.
    for (auto& e : run.poll()) events.push_back(std::move(e));
    // The attempt and the end are new. The text that isn't an event and the blank line give
    // nothing. The start of call 2 has no line feed, so it isn't taken as an event, and no end is
    // made up for it either.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].kind, EventKind::CallAttempt);
    EXPECT_EQ(events[2].kind, EventKind::CallEnd);
    EXPECT_EQ(run.exit_code(), 7);
    EXPECT_TRUE(run.poll().empty());
}

TEST_F(ProgramRunTest, FirstStopInterruptsTheWholeGroup) {
    // The grandchild runs in the foreground of the shell, so SIGINT is not ignored there.
    auto run = must_start(shell("sh -c 'echo $$; exec sleep 1000'; echo survived"));
    ASSERT_TRUE(eventually([&] { return !captured(run).out.empty(); }));
    // exec keeps the process id, so the number the inner shell printed is now that of sleep.
    const pid_t grandchild = std::stoi(captured(run).out.front());
    EXPECT_FALSE(process_gone(grandchild));

    // The count decides what stop() does: the first one interrupts, a later one kills. It has to
    // be set before the call.
    run.set_stop_count(1);
    EXPECT_TRUE(run.stop().ok());
    // 128 + 2: the shell itself was ended by SIGINT.
    EXPECT_EQ(*run.wait(), 130);
    EXPECT_TRUE(eventually([&] { return process_gone(grandchild); }));
    // "survived" is missing, so the shell didn't go on after its child was interrupted.
    EXPECT_EQ(captured(run).out, (Words{std::to_string(grandchild)}));
}

TEST_F(ProgramRunTest, LaterStopKillsWhatIgnoresTheInterrupt) {
    // A background job of a non-interactive shell ignores SIGINT.
    auto run = must_start(shell("sleep 1000 & echo $!; wait"));
    ASSERT_TRUE(eventually([&] { return !captured(run).out.empty(); }));
    const pid_t grandchild = std::stoi(captured(run).out.front());

    run.set_stop_count(1);
    EXPECT_TRUE(run.stop().ok());
    // The interrupt ended the shell but not its background job. Waiting without reaping keeps the
    // leader's process id, and so the group's, from being used again.
    wait_exited_not_reaped(run.pid());
    EXPECT_FALSE(process_gone(grandchild));

    // The leader has exited but is not reaped: its group still belongs to it.
    run.set_stop_count(2);
    EXPECT_TRUE(run.stop().ok());
    EXPECT_TRUE(eventually([&] { return process_gone(grandchild); }));
    // Still the code of the first stop: the shell was dead before the second one, which only
    // reached the job.
    EXPECT_EQ(*run.wait(), 130);
}

TEST_F(ProgramRunTest, InheritedStreamsShareOurTerminalGroupAndAreNotCaptured) {
    const std::string out_file = (root_ / "stdout").string();
    const std::string pgid_file = (root_ / "pgid").string();
    // The fifth field of /proc/<pid>/stat is the process group. Splitting at spaces works because
    // the program name, the second field, has none here.
    const std::string script = "echo hello; echo oops >&2; cut -d' ' -f5 /proc/$$/stat > \"$1\"";

    // Captured: a group of its own.
    {
        auto run = must_start(shell(script, {pgid_file}));
        EXPECT_EQ(*run.wait(), 0);
        // Group and process id are equal, so the program leads a new group. That is what lets a
        // stop reach its children without reaching the tests.
        EXPECT_EQ(read_file(pgid_file), std::to_string(run.pid()) + "\n");
        ASSERT_TRUE(eventually([&] { return captured_count(run) == 2; }));
    }

    // Inherited: our own standard output and our process group; nothing captured.
    std::fflush(stdout);
    // Kept so that the real standard output can be put back after descriptor 1 has been pointed at
    // the file.
    const int saved = dup(STDOUT_FILENO);
    const int file = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    dup2(file, STDOUT_FILENO);
    close(file);
    auto launch = shell(script, {pgid_file});
    launch.inherit_streams = true;
    auto run = ProgramRun::start(launch);
    // No assertion yet, since its output would go into the file and an early return would leave
    // descriptor 1 redirected. A failed start is held as -1 until both are put right.
    const int32_t code = run.ok() ? *run->wait() : -1;
    dup2(saved, STDOUT_FILENO);
    close(saved);

    ASSERT_TRUE(run.ok()) << run.error().text();
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(run->captures_output());
    // Only "hello": the "oops" went to our standard error, which isn't redirected.
    EXPECT_EQ(read_file(out_file), "hello\n");
    EXPECT_EQ(read_file(pgid_file), std::to_string(getpgrp()) + "\n");
    EXPECT_EQ(captured_count(*run), 0u);
}

TEST_F(ProgramRunTest, StopOfAnInheritingProgramSignalsItAlone) {
    // Were the signal sent to the group, this test process would get it too.
    auto launch = shell("exec sleep 1000");
    launch.inherit_streams = true;
    auto run = must_start(launch);
    // The same first stop as for a captured program, but sent to one process, because the program
    // shares our group.
    run.set_stop_count(1);
    EXPECT_TRUE(run.stop().ok());
    EXPECT_EQ(*run.wait(), 130);
}

TEST_F(ProgramRunTest, IgnoredAndBlockedSignalsDoNotReachTheProgram) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction old_int {};
    // Ignored signals and the blocked mask both pass through fork and exec. Unless the start
    // resets them, the scripts' kill would do nothing and they would reach "exit 0".
    sigaction(SIGINT, &ignore, &old_int);
    sigset_t block;
    sigset_t old_mask;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &block, &old_mask);

    std::optional<int32_t> by_int;
    std::optional<int32_t> by_term;
    for (const bool inherit : {false, true}) {
        auto launch = shell("kill -INT $$; exit 0");
        launch.inherit_streams = inherit;
        // Calls start directly because must_start aborts on failure, and the changed signal state
        // is still to be put back.
        auto a = ProgramRun::start(launch);
        if (a.ok()) by_int = *a->wait();
        launch.program[2] = "kill -TERM $$; exit 0";
        auto b = ProgramRun::start(launch);
        if (b.ok()) by_term = *b->wait();
        // EXPECT and not ASSERT: returning early would leave SIGINT ignored and SIGTERM blocked
        // for the tests that follow.
        EXPECT_EQ(by_int, 130);
        EXPECT_EQ(by_term, 143);
    }

    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    sigaction(SIGINT, &old_int, nullptr);
}

TEST_F(ProgramRunTest, ProgramThatCannotStartLeavesNothingBehind) {
    // Written by a plain stream, so it has no execute bit and can be found but not run.
    const std::string plain_file = (root_ / "not-executable").string();
    std::ofstream(plain_file) << "echo hi\n";
    const struct {
        std::string word;
        std::string error;
    } cases[] = {
        {"/nonexistent/prog", "can't start /nonexistent/prog: No such file or directory"},
        {"vorda-watch-test-no-such-program", "can't start vorda-watch-test-no-such-program: No such file or directory"},
        {"/nonexistent/\xff", "can't start /nonexistent/\ufffd: No such file or directory"},
        {plain_file, "can't start " + plain_file + ": Permission denied"},
    };
    // The search result depends on PATH (a directory we may not enter gives EACCES): pin it.
    const std::string old_path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    setenv("PATH", "/usr/local/bin:/usr/bin:/bin", 1);
    for (const auto& c : cases) {
        ProgramLaunch launch;
        launch.program = {c.word, "arg"};
        for (const bool inherit : {false, true}) {
            launch.inherit_streams = inherit;
            // A failed exec happens in the child, yet it is reported here as a failed start and
            // not as an exit code, with the same text for both stream settings.
            auto run = ProgramRun::start(launch);
            ASSERT_FALSE(run.ok());
            EXPECT_EQ(run.error().text(), c.error);
            // The events file is needed before the program runs, so a start that fails later has
            // to remove it again.
            EXPECT_TRUE(tmp_is_empty());
        }
    }
    setenv("PATH", old_path.c_str(), 1);
}

TEST_F(ProgramRunTest, EventsFileThatCannotBeWrittenStartsNothing) {
    const std::string marker = (root_ / "ran").string();
    // The script's only effect is to create the marker, so its absence later shows that the
    // program never ran.
    auto launch = shell("touch \"$1\"", {marker});

    launch.save_events = (root_ / "missing" / "events.jsonl").string();
    auto run = ProgramRun::start(launch);
    ASSERT_FALSE(run.ok());
    EXPECT_EQ(run.error().text(), "can't write the events file " + *launch.save_events + ": No such file or directory");

    launch.save_events.reset();
    // Without a path to save to, the events file goes under TMPDIR, which now names a folder that
    // doesn't exist. TearDown puts the variable back.
    setenv("TMPDIR", (root_ / "missing").c_str(), 1);
    run = ProgramRun::start(launch);
    ASSERT_FALSE(run.ok());
    const std::string expected = "can't write the events file " + (root_ / "missing").string() + "/vorda-watch-";
    // Only the beginning is compared, since the rest of the name changes from run to run.
    EXPECT_EQ(run.error().text().rfind(expected, 0), 0u) << run.error().text();

    // Asked first: once no child is left, nothing can create the marker after it has been looked
    // for.
    EXPECT_TRUE(no_child_left());
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(ProgramRunTest, SavedEventsFileThatIsNotARegularFileStartsNothingAtOnce) {
    const std::string marker = (root_ / "ran").string();
    auto launch = shell("touch \"$1\"", {marker});
    const fs::path fifo = root_ / "events.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO without a reader would block the open forever; a device never keeps the events.
    for (const std::string& path : {fifo.string(), std::string("/dev/null"), root_.string()}) {
        launch.save_events = path;
        auto run = ProgramRun::start(launch);
        ASSERT_FALSE(run.ok()) << path;
        // The folder gets this text too, not the system's own message about directories.
        EXPECT_EQ(run.error().text(), "can't write the events file " + path + ": not a regular file");
    }
    EXPECT_TRUE(no_child_left());
    EXPECT_FALSE(fs::exists(marker));
}

// What the program leaves unfinished when it exits is ended for it, as a failure at the time the
// exit was seen: nothing of a dead program keeps spinning.
TEST_F(ProgramRunTest, CallsAndRunsLeftOpenAtTheExitGetAFailedEnd) {
    // Call 1 has one failed attempt and no end, call 2 is complete, and agent run 3 has one step
    // and no end. Only 1 and 3 are open when the program exits.
    const std::string lines = R"({"event":"call.start","pid":1,"id":1,"t":10,"function":"slow"})"
                              "\n"
                              R"({"event":"call.attempt","pid":1,"id":1,"t":11,"n":1,"ok":false})"
                              "\n"
                              R"({"event":"call.start","pid":1,"id":2,"t":12})"
                              "\n"
                              R"({"event":"call.end","pid":1,"id":2,"t":13,"ok":true})"
                              "\n"
                              R"({"event":"agent.start","pid":1,"id":3,"t":14})"
                              "\n"
                              R"({"event":"agent.step","pid":1,"id":3,"t":15,"n":1})"
                              "\n";
    // Passed as an argument and printed with %s, so the quotes in the JSON need no escaping for
    // the shell.
    auto run = must_start(shell("printf '%s' \"$1\" >> \"$VORDA_EVENTS\"", {lines}));
    std::vector<Event> events;
    ASSERT_TRUE(eventually([&] {
        // The argument is the time to take as now. A fixed 100 makes the times of the made-up ends
        // exact.
        for (auto& e : run.poll(100.0)) events.push_back(std::move(e));
        return run.exit_code().has_value();
    }));
    // Six events as written, then one end for each of the two left open. Call 2 gets none, as it
    // had ended itself.
    ASSERT_EQ(events.size(), 8u);
    const Event& call = events[6];
    EXPECT_EQ(call.kind, EventKind::CallEnd);
    EXPECT_EQ(call.key, "1:1");
    EXPECT_FALSE(call.ok);
    // One failed attempt was reported, and the call was then waiting for a second: 1 + 1 = 2.
    EXPECT_EQ(call.attempts, 2u) << "the attempt it was waiting for counts";
    EXPECT_EQ(call.t, 100.0);
    // From the start at t = 10 to the exit seen at 100.
    EXPECT_EQ(call.seconds, 90.0);
    EXPECT_EQ(call.error, "stopped without finishing: the program exited");
    const Event& agent = events[7];
    EXPECT_EQ(agent.kind, EventKind::AgentEnd);
    EXPECT_EQ(agent.key, "1:3");
    EXPECT_FALSE(agent.ok);
    EXPECT_EQ(agent.steps, 1u);
    EXPECT_EQ(agent.t, 100.0);
    EXPECT_EQ(agent.error, "stopped without finishing: the program exited");
    EXPECT_TRUE(run.poll(200.0).empty()) << "ended once";
}

// An exit learnt outside a poll (the end of a dashboard run waits for the program) still times
// the made-up ends by when it was seen, not by the epoch.
TEST_F(ProgramRunTest, AnExitSeenByAWaitTimesTheMadeUpEnds) {
    auto run = must_start(shell(R"(printf '%s\n' '{"event":"call.start","pid":1,"id":1,"t":10}' >> "$VORDA_EVENTS")"));
    // Read before the wait, so the time at which the exit is seen can't be earlier.
    const double before = posix::wall_clock_seconds();
    ASSERT_TRUE(run.wait().ok());
    std::vector<Event> events;
    // A time far in the future: had the made-up end taken the poll's time, it couldn't be mistaken
    // for that of the wait.
    for (auto& e : run.poll(1e12)) events.push_back(std::move(e));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_GE(events[1].t, before);
    EXPECT_LT(events[1].t, 1e12) << "the time of the wait, not of the later poll";
    // The length follows from the same time: the end's t less the start's 10.
    EXPECT_EQ(events[1].seconds, events[1].t - 10);
}

// A program printing one endless line (a progress bar redrawn with carriage returns) keeps only
// the line's start; the rest is counted, and the line shows it was cut.
TEST_F(ProgramRunTest, OverlongOutputLineIsCutAtAWholeCharacter) {
    // 65535 bytes of 'a' then 'é' (two bytes) straddles the limit; then 200 KB more.
    auto run =
        must_start(shell("head -c 65535 /dev/zero | tr '\\0' a; printf '\\303\\251'; "
                         "head -c 200000 /dev/zero | tr '\\0' b; printf '\\nnext\\n'"));
    EXPECT_EQ(*run.wait(), 0);
    ASSERT_TRUE(eventually([&] { return captured_count(run) == 2; }));
    const Captured c = captured(run);
    ASSERT_EQ(c.out.size(), 2u);
    // The limit of 65536 bytes falls between the two bytes of the accented letter, so the letter
    // is left out whole. The ellipsis marks the cut.
    EXPECT_EQ(c.out[0], std::string(65535, 'a') + "\u2026");
    EXPECT_EQ(c.out[1], "next");
    // The line is 65535 + 2 + 200000 = 265537 bytes, and 265537 - 65536 = 200001. The letter's
    // first byte, within the limit but not shown, isn't counted.
    EXPECT_EQ(run.output()->cut_bytes(), 200001u);
}

TEST_F(ProgramRunTest, SavedEventsFileIsEmptiedAtStartAndKept) {
    const fs::path saved = root_ / "events.jsonl";
    std::ofstream(saved) << "{\"event\":\"call.start\",\"pid\":1,\"id\":1}\n";
    auto launch = shell("echo '{\"event\":\"call.start\",\"pid\":2,\"id\":2}' >> \"$VORDA_EVENTS\"");
    launch.save_events = (root_ / "sub" / ".." / "events.jsonl").string();
    // The system resolves "sub/.." step by step, so the folder must exist before the start opens
    // the path.
    fs::create_directory(root_ / "sub");
    {
        auto run = must_start(launch);
        // The path is tidied: "sub/.." is gone from it.
        EXPECT_EQ(run.events_path(), saved.string());
        EXPECT_TRUE(run.keeps_events_file());
        std::vector<Event> events;
        ASSERT_TRUE(eventually([&] {
            for (auto& e : run.poll()) events.push_back(std::move(e));
            return run.exit_code().has_value();
        }));
        ASSERT_EQ(events.size(), 2u) << "the start, and the end made up at the exit";
        EXPECT_EQ(events[0].key, "2:2");
    }
    // The old line is gone and the program's own is there. The end made up at the exit went to the
    // caller only and was not written to the file.
    EXPECT_EQ(read_file(saved), "{\"event\":\"call.start\",\"pid\":2,\"id\":2}\n");
    EXPECT_TRUE(tmp_is_empty());

    // A new file is created private.
    fs::remove(saved);
    launch.save_events = saved.string();
    {
        auto run = must_start(launch);
        EXPECT_EQ(*run.wait(), 0);
    }
    struct stat st {};
    ASSERT_EQ(stat(saved.c_str(), &st), 0);
    // A file created the usual way under a mask of 022 would be 0644; here only the owner gets
    // access.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace vw
