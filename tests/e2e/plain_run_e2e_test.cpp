// Whole plain runs through the built binary: a launched program, an events file appended to while
// it is followed, events piped in, replays and a recording changed under one, start-up errors,
// stop signals, closed standard descriptors and a closed standard output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_files.hpp"
#include "e2e/run_binary.hpp"
#include "wait_until.hpp"

namespace vw::test {
namespace {

namespace fs = std::filesystem;

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// Plain lines tell the time of day in UTC; here it is the zone too.
RunOptions utc_options_in(const ScratchDir& tmp) {
    RunOptions o = test::options_in(tmp);
    o.env["TZ"] = "UTC";
    return o;
}

std::string call_line(int id, double t, const std::string& value) {
    return R"({"v":1,"event":"call.start","pid":7,"id":)" + std::to_string(id) + R"(,"t":)" + std::to_string(t) +
           R"(,"function":"f"})" + "\n" + R"({"v":1,"event":"call.end","pid":7,"id":)" + std::to_string(id) +
           R"(,"t":)" + std::to_string(t) + R"(,"ok":true,"attempts":1,"seconds":1,"value":")" + value + "\"}\n";
}

TEST(PlainRunE2e, LaunchedProgramKeepsItsOutputAndExitStatusAndGetsEveryEvent) {
    ScratchDir tmp;
    // Standard output is a pipe and --plain is not given: plain mode, and the program writes
    // straight to the same streams instead of having its output captured.
    const RunResult r =
        run_binary({"--python", "python3", fixture("burst_program.py"), "300", "3"}, utc_options_in(tmp));
    ASSERT_TRUE(r.exited_with(3)) << r.err;

    // The program's own output, untouched, with its events file in the temporary directory.
    const std::vector<std::string> out = lines_of(r.out);
    ASSERT_EQ(out.size(), 1u) << r.out;
    EXPECT_TRUE(starts_with(out[0], "program out: events at " + tmp.path().string() + "/vorda-watch-")) << out[0];
    EXPECT_NE(r.err.find("program err: \x1b[1mstays as written\x1b[0m\n"), std::string::npos);

    // Every event written in the burst just before the exit is printed, in order, on standard
    // error with the prefix; then the report.
    std::vector<std::string> vorda;
    for (const std::string& line : lines_of(r.err)) {
        if (starts_with(line, "vorda  ")) vorda.push_back(line.substr(7));
    }
    ASSERT_EQ(vorda.size(), 300u) << r.err;
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(without_time(vorda[static_cast<size_t>(i)]), "call   work  → r" + std::to_string(i) + "  (500ms)");
    }
    EXPECT_NE(r.err.find("\n\nvorda watch: "), std::string::npos);
    EXPECT_NE(r.err.find(" wall time  ·  the program exited 3\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\nwork        300       0        0       0   2m30.0s    500ms"), std::string::npos) << r.err;

    // The temporary events file is gone.
    EXPECT_TRUE(tmp.entries().empty());
}

TEST(PlainRunE2e, SaveEventsEmptiesTheFileAndKeepsIt) {
    ScratchDir tmp;
    const std::string kept = tmp / "kept.jsonl";
    test::write_file(kept, "old content that must go\n");
    const RunResult r =
        run_binary({"--plain", "--save-events", kept, "--python", "python3", fixture("burst_program.py"), "50", "0"},
                   utc_options_in(tmp));
    ASSERT_TRUE(r.exited_with(0)) << r.err;
    EXPECT_EQ(r.out, "program out: events at " + kept + "\n");
    const std::vector<std::string> lines = lines_of(read_text(kept));
    ASSERT_EQ(lines.size(), 100u);
    EXPECT_NE(lines.front().find(R"("event": "call.start")"), std::string::npos) << lines.front();
    EXPECT_EQ(tmp.entries(), std::vector<std::string>{"kept.jsonl"});
}

TEST(PlainRunE2e, StopSignalsEndTheRunWithoutReportAndRemoveTheEventsFile) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        ScratchDir tmp;
        RunOptions o = utc_options_in(tmp);
        o.signal_when_output_contains = "program ready";
        o.signal_number = sig;  // to the whole group, as a terminal sends Ctrl+C
        const RunResult r = run_binary(
            {"--plain", "--python", "python3", fixture("burst_program.py"), "5", "0", "--wait-for-signal"}, o);
        EXPECT_TRUE(r.signal_sent);
        EXPECT_TRUE(r.exited_with(128 + sig)) << r.exit_code << " " << r.term_signal << "\n" << r.err;
        EXPECT_EQ(r.err.find("vorda watch:"), std::string::npos) << r.err;
        EXPECT_TRUE(tmp.entries().empty());
    }
}

TEST(PlainRunE2e, EventsFileIsFollowedAsItGrowsUntilInterrupted) {
    ScratchDir tmp;
    const std::string events = tmp / "events.jsonl";
    test::write_file(events, call_line(1, 3600, "one"));
    // Each append waits for the line before it to be printed, so that the file grows while it is
    // followed: a whole line with the first piece of the next, then the rest of that one.
    const std::string third = call_line(3, 3602, "three");
    int appended = 0;
    RunOptions o = utc_options_in(tmp);
    o.on_output = [&](const std::string& out, const std::string&) {
        if (appended == 0 && out.find("one") != std::string::npos) {
            test::append_file(events, call_line(2, 3601, "two") + third.substr(0, third.size() - 20));
            ++appended;
        } else if (appended == 1 && out.find("two") != std::string::npos) {
            test::append_file(events, third.substr(third.size() - 20));
            ++appended;
        }
        return false;
    };
    o.signal_when_output_contains = "three";
    const RunResult r = run_binary({"--events", events}, o);
    EXPECT_TRUE(r.exited_with(130)) << r.exit_code << " " << r.term_signal;
    // Standard output, no prefix, no report.
    EXPECT_EQ(r.out,
              "01:00:00  call   f  → one  (1.0s)\n"
              "01:00:01  call   f  → two  (1.0s)\n"
              "01:00:02  call   f  → three  (1.0s)\n");
    EXPECT_EQ(r.err, "");
}

// A pipe's end of input ends the run as a finished replay ends, with the report; a last line
// without its newline still counts.
TEST(PlainRunE2e, EventsFromStandardInputAndFromANamedPipeEndWithTheirInput) {
    ScratchDir tmp;
    const std::string both = call_line(1, 3600, "one") + "not an event\n" + call_line(2, 3601, "two");
    const std::string expected_out =
        "01:00:00  call   f  → one  (1.0s)\n"
        "01:00:01  call   f  → two  (1.0s)\n";

    RunOptions o = utc_options_in(tmp);
    o.stdin_data = both.substr(0, both.size() - 1);
    const RunResult piped = run_binary({"--events", "-", "--plain"}, o);
    ASSERT_TRUE(piped.exited_with(0)) << piped.err;
    EXPECT_EQ(piped.out, expected_out);
    EXPECT_NE(piped.err.find("CALLS"), std::string::npos) << piped.err;

    // The named pipe is opened before its writer comes, and read until the writer has gone.
    const std::string fifo = tmp / "events.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The writer comes only once the program holds the pipe open, and writes its second line only
    // once the first is printed.
    std::atomic<bool> first_printed = false;
    std::thread writer([&] {
        const int fd = test::open_pipe_once_read(fifo, std::chrono::seconds(30));
        if (fd < 0) return;  // the run times out and fails
        const std::string one = call_line(1, 3600, "one");
        EXPECT_EQ(::write(fd, one.data(), one.size()), static_cast<ssize_t>(one.size()));
        wait_until([&] { return first_printed.load(); }, std::chrono::seconds(30));
        const std::string two = call_line(2, 3601, "two");
        if (first_printed) {
            EXPECT_EQ(::write(fd, two.data(), two.size()), static_cast<ssize_t>(two.size()));
        }
        ::close(fd);
    });
    RunOptions named_options = utc_options_in(tmp);
    named_options.on_output = [&](const std::string& out, const std::string&) {
        if (out.find("one") != std::string::npos) first_printed = true;
        return false;
    };
    const RunResult named = run_binary({"--events", fifo, "--plain"}, named_options);
    writer.join();
    ASSERT_TRUE(named.exited_with(0)) << named.err;
    EXPECT_EQ(named.out, expected_out);
    EXPECT_NE(named.err.find("CALLS"), std::string::npos) << named.err;
}

TEST(PlainRunE2e, ReplayOfTheDemoPrintsEveryLineThenTheReport) {
    ScratchDir tmp;
    const std::string demo = std::string(VW_SOURCE_DIR) + "/examples/demo.jsonl";
    const RunResult r = run_binary({"--replay", demo, "--speed", "0", "--plain"}, utc_options_in(tmp));
    ASSERT_TRUE(r.exited_with(0)) << r.err;
    EXPECT_EQ(r.out, read_text(fixture("demo_replay.out")));
    EXPECT_EQ(r.err, read_text(fixture("demo_replay.err")));
}

TEST(PlainRunE2e, ReplayPlaysInTimeOrderAtItsSpeed) {
    ScratchDir tmp;
    const std::string rec = tmp / "rec.jsonl";
    // Out of time order, two events at the same time, CR LF line ends.
    std::string text = call_line(3, 101, "late") + call_line(1, 100, "first") + call_line(2, 100, "second");
    std::string crlf;
    for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    test::write_file(rec, crlf);

    const auto started = std::chrono::steady_clock::now();
    const RunResult r = run_binary({"--replay", rec, "--speed", "2"}, utc_options_in(tmp));
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(r.exited_with(0)) << r.err;
    EXPECT_EQ(r.out,
              "00:01:40  call   f  → first  (1.0s)\n"
              "00:01:40  call   f  → second  (1.0s)\n"
              "00:01:41  call   f  → late  (1.0s)\n");
    // One event second at speed 2 takes at least half a wall second.
    EXPECT_GE(took, std::chrono::milliseconds(500));
    EXPECT_TRUE(starts_with(r.err, "\nvorda watch: 1.0s wall time\n")) << r.err;
}

TEST(PlainRunE2e, NonFiniteSpeedPlaysEverythingAtOnce) {
    ScratchDir tmp;
    const std::string rec = tmp / "rec.jsonl";
    test::write_file(rec, call_line(1, 100, "a") + call_line(2, 100000, "b"));
    for (const char* speed : {"inf", "nan", "-1"}) {
        const RunResult r = run_binary({"--replay", rec, "--speed", speed}, utc_options_in(tmp));
        EXPECT_TRUE(r.exited_with(0)) << speed;
        EXPECT_EQ(lines_of(r.out).size(), 2u) << speed;
    }
}

TEST(PlainRunE2e, RunWithNothingPrintedAndNoCallsHasNoReport) {
    ScratchDir tmp;
    const std::string rec = tmp / "rec.jsonl";
    test::write_file(rec, R"({"event":"agent.reply","pid":1,"id":1,"t":5,"n":1,"seconds":1})"
                          "\n");
    const RunResult r = run_binary({"--replay", rec, "--speed", "0"}, utc_options_in(tmp));
    EXPECT_TRUE(r.exited_with(0));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

TEST(PlainRunE2e, StartUpErrorsEndWithStatusTwoAndLeaveNothingBehind) {
    ScratchDir tmp;
    const std::string empty = tmp / "empty.jsonl";
    test::write_file(empty, "");
    const std::string not_utf8 = tmp / "latin1.jsonl";
    test::write_file(not_utf8, "caf\xe9\n");
    struct Case {
        std::vector<std::string> args;
        std::string tmpdir;  // TMPDIR for the run
        std::string err;     // the whole standard error, or its start when `prefix_only`
        bool prefix_only = false;
    };
    const std::string dir = tmp.path().string();
    const Case cases[] = {
        {{"--", "/nonexistent/prog", "x"},
         dir,
         "vorda-watch: can't start /nonexistent/prog: No such file or directory\n"},
        {{"--save-events", dir + "/no/such/e.jsonl", "--", "true"},
         dir,
         "vorda-watch: can't write the events file " + dir + "/no/such/e.jsonl: No such file or directory\n"},
        {{"--", "true"},
         "/nonexistent-tmp",
         "vorda-watch: can't write the events file /nonexistent-tmp/vorda-watch-",
         true},
        {{"--replay", dir + "/missing.jsonl"},
         dir,
         "vorda-watch: can't read " + dir + "/missing.jsonl: No such file or directory\n"},
        {{"--replay", empty}, dir, "vorda-watch: " + empty + " has no vorda events or session records\n"},
        {{"--replay", not_utf8}, dir, "vorda-watch: can't read " + not_utf8 + ": ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        RunOptions o = utc_options_in(tmp);
        o.env["TMPDIR"] = c.tmpdir;
        const RunResult r = run_binary(c.args, o);
        EXPECT_TRUE(r.exited_with(2)) << r.exit_code;
        EXPECT_EQ(r.out, "");
        if (c.prefix_only) {
            EXPECT_TRUE(starts_with(r.err, c.err)) << r.err;
            EXPECT_EQ(lines_of(r.err).size(), 1u) << r.err;
        } else {
            EXPECT_EQ(r.err, c.err);
        }
    }
    // A program that could not be started leaves no events file behind.
    std::vector<std::string> left = tmp.entries();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"empty.jsonl", "latin1.jsonl"}));
}

TEST(PlainRunE2e, ClosedStandardOutputEndsTheRunQuietly) {
    ScratchDir tmp;
    const std::string big = tmp / "big.jsonl";
    std::string text;
    for (int i = 0; i < 20000; ++i) text += call_line(i, 1000 + i, "v");
    test::write_file(big, text);
    const std::string few = tmp / "few.jsonl";
    test::write_file(few, call_line(1, 1, "a") + call_line(2, 2, "b") + call_line(3, 3, "c") + call_line(4, 4, "d"));

    struct Case {
        std::string name;
        std::vector<std::string> args;
    };
    // A replay with far more to print than a pipe holds, and an events file that never ends and
    // has nothing more to print once the reader has gone.
    const Case cases[] = {{"replay", {"--replay", big, "--speed", "0", "--plain"}}, {"events", {"--events", few}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions o = utc_options_in(tmp);
        o.program = "/bin/bash";
        std::vector<std::string> args{"-c", "set -o pipefail; \"$0\" \"$@\" | head -3; echo \"status $?\"", VW_BINARY};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = run_binary(args, o);
        ASSERT_FALSE(r.timed_out);
        const std::vector<std::string> out = lines_of(r.out);
        ASSERT_EQ(out.size(), 4u) << r.out;
        EXPECT_EQ(out[3], "status 141");
        EXPECT_EQ(r.err, "");
    }
}

// Events piped in far faster than a pipe holds: every line arrives as from the same bytes in a
// file given as standard input, however the reads cut them.
TEST(PlainRunE2e, EventsPipedInAreReadAsTheSameBytesInAFileAre) {
    ScratchDir tmp;
    const std::string big = tmp / "big.jsonl";
    std::string text;
    for (int i = 0; i < 20000; ++i) text += call_line(i, 1000 + i, std::string(static_cast<std::size_t>(i % 300), 'v'));
    test::write_file(big, text);
    RunOptions o = utc_options_in(tmp);
    o.program = "/bin/sh";
    const RunResult piped = run_binary({"-c", "cat \"$1\" | exec \"$0\" --events - --plain", VW_BINARY, big}, o);
    const RunResult file = run_binary({"-c", "exec \"$0\" --events - --plain < \"$1\"", VW_BINARY, big}, o);
    ASSERT_TRUE(piped.exited_with(0)) << piped.err;
    ASSERT_TRUE(file.exited_with(0)) << file.err;
    EXPECT_EQ(lines_of(piped.out).size(), 20000u);
    EXPECT_TRUE(piped.out == file.out) << "the piped lines differ from the file's";
}

// A standard descriptor left closed by the caller is opened on /dev/null before anything else, so
// that no pipe or file of vorda-watch's own takes its place: events from a closed standard input
// end at once, and lines for a closed standard output or error go nowhere.
TEST(PlainRunE2e, ClosedStandardDescriptorsAreTheNullDevice) {
    ScratchDir tmp;
    struct Case {
        const char* name;
        const char* redirect;
        const char* out;
        bool report_on_stderr;
    };
    const Case cases[] = {
        {"standard input", "<&-", "", false},
        {"standard output", ">&-", "", true},
        {"standard error", "2>&-", "01:00:00  call   f  → one  (1.0s)\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions o = utc_options_in(tmp);
        o.program = "/bin/sh";
        o.stdin_data = call_line(1, 3600, "one");
        const RunResult r =
            run_binary({"-c", std::string("exec \"$0\" --events - --plain ") + c.redirect, VW_BINARY}, o);
        ASSERT_TRUE(r.exited_with(0)) << r.exit_code << (r.timed_out ? " (timed out)" : "") << "\n" << r.err;
        EXPECT_EQ(r.err.find("CALLS") != std::string::npos, c.report_on_stderr) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
}

// A replay plays the recording it scanned: one overwritten or truncated while it plays ends the
// run with the error of a recording that cannot be read, status 2 and no report, before a line of
// the new contents is printed. One renamed over it leaves the scanned file to play to its end.
TEST(PlainRunE2e, AReplayWhoseRecordingChangesWhileItPlaysEndsWithThatError) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> change;
        int status;
    };
    const std::string other = call_line(1, 1, "other") + call_line(2, 2, "other");
    const Case cases[] = {
        {"overwritten", [&](const std::string& p) { test::write_file(p, other); }, 2},
        {"truncated", [](const std::string& p) { fs::resize_file(p, 150); }, 2},
        {"replaced by a rename",
         [&](const std::string& p) {
             test::write_file(p + ".new", other);
             fs::rename(p + ".new", p);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir tmp;
        const std::string rec = tmp / "rec.jsonl";
        // Fifty calls over five seconds, played at speed 1: the change comes after the first one.
        std::string text;
        for (int i = 0; i < 50; ++i) text += call_line(i, 3600 + i * 0.1, "old");
        test::write_file(rec, text);
        // Its time set well back, so that a rewrite within the clock's tick still moves it.
        const timespec old[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, rec.c_str(), old, 0), 0);
        RunOptions o = utc_options_in(tmp);
        bool changed = false;
        o.on_output = [&](const std::string& out, const std::string&) {
            if (!changed && out.find("→ old") != std::string::npos) {
                c.change(rec);
                changed = true;
            }
            return false;
        };
        const RunResult r = run_binary({"--replay", rec, "--plain"}, o);
        ASSERT_TRUE(changed) << r.out << r.err;
        ASSERT_TRUE(r.exited_with(c.status)) << r.exit_code << "\n" << r.err;
        EXPECT_EQ(r.out.find("other"), std::string::npos) << r.out;
        if (c.status == 0) {
            EXPECT_EQ(lines_of(r.out).size(), 50u) << r.out;
            continue;
        }
        EXPECT_EQ(r.err, "vorda-watch: can't read " + rec + ": the recording changed while it was played\n");
        EXPECT_LT(lines_of(r.out).size(), 50u);
    }
}

TEST(PlainRunE2e, MissingAgentsDirectoryIsAnnouncedOnce) {
    ScratchDir tmp;
    const std::string dir = tmp / "agents";
    RunOptions o = utc_options_in(tmp);
    o.signal_when_output_contains = "waiting";
    const RunResult r = run_binary({"--agents", dir}, o);
    EXPECT_TRUE(r.exited_with(130));
    EXPECT_EQ(r.err, "vorda-watch: " + dir + " doesn't exist yet; waiting for an agent's first run there.\n");
    EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace vw::test
