// The edges of a run's life, through the built binary: a launched program never outlives
// vorda-watch (signals, a kill), the calls of a program that exited stop being in flight, no
// source blocks where a signal cannot end the wait, failed writes are not success, and the time
// of day is UTC whatever the zone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "blocked_call.hpp"
#include "e2e/e2e_files.hpp"
#include "e2e/run_binary.hpp"
#include "process_gone.hpp"
#include "wait_until.hpp"

namespace vw::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

pid_t pid_in(const fs::path& file) {
    std::ifstream in(file);
    pid_t pid = 0;
    in >> pid;
    return pid;
}

// A launched program that notes its pid, says it is ready and waits; `trap` set to "" makes it
// ignore the interrupt a stop sends first.
std::vector<std::string> waiting_program(const ScratchDir& dir, const std::string& trap = "-") {
    return {"--plain", "--", "/bin/sh", "-c",
            "trap " + trap + " INT; echo $$ > " + (dir / "program.pid").string() +
                "; echo program ready; while :; do sleep 0.05; done"};
}

// The waiting program run in plain mode, and `sig` sent to vorda-watch alone (by some process, not
// typed at the terminal) once the program is ready.
RunResult signalled_once_ready(const ScratchDir& dir, int sig, const std::string& trap = "-") {
    RunOptions o = options_in(dir);
    o.signal_when_output_contains = "program ready";
    o.signal_number = sig;
    o.signal_child_only = true;
    return run_binary(waiting_program(dir, trap), o);
}

TEST(LifecycleE2e, SignalsToVordaWatchAloneStopThePlainModeProgramFirst) {
    for (const int sig : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(sig);
        ScratchDir dir;
        const RunResult r = signalled_once_ready(dir, sig);
        ASSERT_TRUE(r.signal_sent);
        EXPECT_TRUE(r.exited_with(128 + sig)) << r.exit_code << " " << r.term_signal << "\n" << r.err;
        EXPECT_TRUE(process_gone(pid_in(dir / "program.pid"))) << "stopped and reaped before vorda-watch ended";
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"program.pid"}) << "the temporary events file is deleted";
    }
}

TEST(LifecycleE2e, AProgramThatIgnoresTheInterruptIsKilledAfterTheGraceAndTheWaitIsSaid) {
    ScratchDir dir;
    const RunResult r = signalled_once_ready(dir, SIGTERM, "''");
    EXPECT_TRUE(r.exited_with(128 + SIGTERM)) << r.err;
    EXPECT_NE(r.err.find("Waiting for the program to stop (Ctrl+C to force it)…\n"), std::string::npos) << r.err;
    EXPECT_TRUE(process_gone(pid_in(dir / "program.pid")));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"program.pid"});
}

TEST(LifecycleE2e, AKilledVordaWatchTakesItsProgramAlong) {
    ScratchDir dir;
    const RunResult r = signalled_once_ready(dir, SIGKILL);
    EXPECT_EQ(r.term_signal, SIGKILL);
    EXPECT_TRUE(eventually([&] { return process_gone(pid_in(dir / "program.pid")); }))
        << "the program hears of its parent's death";
}

TEST(LifecycleE2e, ACallInFlightWhenTheProgramExitsEndsAsAFailure) {
    ScratchDir dir;
    const std::string script =
        "import json, os, time\n"
        "with open(os.environ['VORDA_EVENTS'], 'a') as f:\n"
        "    f.write(json.dumps({'event': 'call.start', 'pid': 1, 'id': 1, 't': time.time(),"
        " 'function': 'classify'}) + '\\n')\n";
    const RunResult r = run_binary({"--plain", "--", "python3", "-c", script}, options_in(dir));
    ASSERT_TRUE(r.exited_with(0)) << r.err;
    EXPECT_NE(r.err.find("  FAIL   classify  stopped without finishing: the program exited  ("), std::string::npos)
        << r.err;
    // The report's row: FUNCTION CALLS CACHED RETRIES FAILED ...
    std::vector<std::string> row;
    for (const std::string& line : test::split_lines(r.err)) {
        if (line.rfind("classify ", 0) != 0) continue;
        std::istringstream words(line);
        for (std::string w; words >> w;) row.push_back(w);
    }
    ASSERT_GE(row.size(), 5u) << "the report counts it\n" << r.err;
    EXPECT_EQ(row[1], "1");
    EXPECT_EQ(row[4], "1");
    EXPECT_TRUE(dir.entries().empty());
}

// A named pipe, as process substitution gives one: read to its end once a writer comes.
TEST(LifecycleE2e, ReplayOfANamedPipeReadsWhatItsWriterSends) {
    ScratchDir dir;
    const std::string fifo = (dir / "run.fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The writer comes only once the program holds the pipe open.
    std::thread writer([&] {
        const int fd = test::open_pipe_once_read(fifo, 30s);
        if (fd < 0) return;  // the run times out and fails
        const std::string lines = R"({"event":"call.start","pid":1,"id":1,"t":3600,"function":"f"})"
                                  "\n"
                                  R"({"event":"call.end","pid":1,"id":1,"t":3601,"ok":true,"seconds":1,"value":"v"})"
                                  "\n";
        EXPECT_EQ(::write(fd, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
        ::close(fd);
    });
    const RunResult r = run_binary({"--replay", fifo, "--speed", "0", "--plain"}, options_in(dir));
    writer.join();
    ASSERT_TRUE(r.exited_with(0)) << r.err;
    EXPECT_EQ(r.out, "01:00:01  call   f  → v  (1.0s)\n");
}

// Nothing may block where a signal cannot end the wait, nor read a device without end.
TEST(LifecycleE2e, SourcesThatWouldHangEndAtOnceOrAtTheSignal) {
    ScratchDir dir;
    const std::string fifo = (dir / "run.fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    for (const bool plain : {true, false}) {
        SCOPED_TRACE(plain);
        RunOptions o = options_in(dir);
        // Once it waits for the pipe's first writer: an open that blocked would never get there.
        o.signal_when = [&](pid_t child) { return test::waits_on(child, fifo, test::Io::Read); };
        o.signal_once_caught = true;
        o.signal_number = SIGINT;
        o.signal_child_only = true;
        o.timeout = 20s;
        std::vector<std::string> args = {"--replay", fifo};
        if (plain) {
            args.push_back("--plain");
        } else {
            args.insert(args.end(), {"--dump-screens", "80x24"});
        }
        const RunResult r = run_binary(args, o);
        ASSERT_TRUE(r.signal_sent);
        EXPECT_FALSE(r.timed_out);
        EXPECT_TRUE(r.exited_with(128 + SIGINT)) << r.exit_code << " " << r.term_signal << " " << r.err;
    }

    const RunResult zero = run_binary({"--replay", "/dev/zero", "--plain"}, options_in(dir));
    EXPECT_TRUE(zero.exited_with(2));
    EXPECT_EQ(zero.err, "vorda-watch: can't read /dev/zero: not a regular file\n");

    const RunResult save = run_binary({"--plain", "--save-events", fifo, "--", "/bin/true"}, options_in(dir));
    EXPECT_TRUE(save.exited_with(2));
    EXPECT_EQ(save.err, "vorda-watch: can't write the events file " + fifo + ": not a regular file\n");
}

// Output lost on a full disk is an error, not success; a closed pipe still ends quietly.
TEST(LifecycleE2e, AFailedWriteOfTheOutputIsAnError) {
    ScratchDir dir;
    const std::string demo = std::string(VW_SOURCE_DIR) + "/examples/demo.jsonl";
    RunOptions o = options_in(dir);
    o.program = "/bin/sh";
    for (const std::vector<std::string>& display :
         {std::vector<std::string>{"--speed", "0", "--plain"}, std::vector<std::string>{"--dump-screens", "80x24"}}) {
        std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" > /dev/full", VW_BINARY, "--replay", demo};
        args.insert(args.end(), display.begin(), display.end());
        const RunResult r = run_binary(args, o);
        EXPECT_TRUE(r.exited_with(2)) << display.back() << ": " << r.exit_code << "\n" << r.err;
        EXPECT_EQ(r.err.rfind("vorda-watch: can't write the output: No space left on device\n", 0), 0u) << r.err;
    }
}

TEST(LifecycleE2e, PlainLinesShowTheUtcTimeOfDayInAnyZone) {
    ScratchDir dir;
    const fs::path events = dir / "r.jsonl";
    std::ofstream(events) << R"({"event":"call.start","pid":1,"id":1,"t":3722,"function":"f"})"
                             "\n"
                          << R"({"event":"call.end","pid":1,"id":1,"t":3723.9,"ok":true,"seconds":1,"value":"v"})"
                             "\n";
    for (const char* zone : {"UTC0", "JST-9", "Asia/Tokyo", "HST10"}) {
        RunOptions o = options_in(dir);
        o.env["TZ"] = zone;
        const RunResult r = run_binary({"--replay", events.string(), "--speed", "0", "--plain"}, o);
        ASSERT_TRUE(r.exited_with(0)) << r.err;
        EXPECT_EQ(r.out, "01:02:03  call   f  → v  (1.0s)\n") << zone;
    }
}

}  // namespace
}  // namespace vw::test
