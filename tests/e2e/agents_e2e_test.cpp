// `--agents DIR --plain` on a real agents directory changed while it is followed, and `--replay` of
// one session record, through the built binary. Nothing here depends on how fast the machine is:
// each change waits for the output that shows the previous one, within a generous time limit.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_files.hpp"
#include "e2e/run_binary.hpp"

namespace vw::test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

constexpr const char* gone_text = "stopped without finishing: its process ended";

size_t count_of(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// Session record lines, at 10:00:SS on 2025-03-01.
std::string at(int second) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "2025-03-01T10:00:%02dZ", second);
    return buf;
}
std::string start(const std::string& task, int second = 0, const std::string& inputs = "{}") {
    return R"({"event":"start","time":")" + at(second) + R"(","task":")" + task + R"(","inputs":)" + inputs + "}\n";
}
std::string step(int n, const std::string& tool, const std::string& args, const std::string& result, int second,
                 bool denied = false) {
    return R"({"event":"step","time":")" + at(second) + R"(","n":)" + std::to_string(n) + R"(,"tool":")" + tool +
           R"(","args":)" + args + R"(,"result":")" + result + "\"" + (denied ? R"(,"denied":true)" : "") + "}\n";
}
std::string finish(const std::string& value, int second) {
    return R"({"event":"finish","time":")" + at(second) + R"(","value":")" + value + R"(","files_changed":["a.py"]})" +
           "\n";
}

RunOptions options() {
    RunOptions o;
    o.env["TZ"] = "UTC";
    o.timeout = std::chrono::seconds(60);
    return o;
}

// One agents directory that shows every rule of the follower at once. Before the start:
//  - "alpha" (named "Alpha Bot" by its agent.json) has 31 finished runs, of which only the newest
//    30 are read, and files beside them that are not session records;
//  - "gone" has a started run and no .lock: it is declared gone two polls after it is read, and a
//    line appended after that is never read;
//  - "live" and "older" have started runs whose .lock names this test's process, which runs
//    throughout: they stay live;
//  - entries that are not agents hold records that must never be read.
// Once "gone" has ended, a new agent appears, "older" starts a newer run (which ends its older one)
// and "live" takes a step; the run is interrupted once all of that has been printed.
TEST(AgentsE2e, DirectoryChangedWhileFollowed) {
    ScratchDir tmp;
    const fs::path dir = tmp / "agents";
    const std::string me = std::to_string(::getpid()) + "\n";
    const std::string ignored = start("ignored.task");

    test::write_file(dir / "alpha" / "agent.json", R"({"name":"Alpha Bot"})");
    for (int run = 1; run <= 31; ++run) {
        char name[32];
        std::snprintf(name, sizeof name, "20250301T1000%02d.jsonl", run);
        const std::string v = "v" + std::to_string(run);
        test::write_file(dir / "alpha" / "sessions" / name,
                         start("alpha.task", 0, R"({"run":")" + v + "\"}") + finish(v, 9));
    }
    for (const char* name : {"notes.txt", ".jsonl", "SHOUT.JSONL", "run.jsonl.bak"}) {
        test::write_file(dir / "alpha" / "sessions" / name, ignored);
    }
    test::write_file(dir / "loose.jsonl", ignored);
    test::write_file(dir / "no-sessions" / "agent.json", R"({"name":"ignored"})");
    test::write_file(dir / "no-sessions" / "runs" / "a.jsonl", ignored);
    test::write_file(dir / "sessions-is-a-file" / "sessions", ignored);

    const fs::path gone = dir / "gone" / "sessions" / "r1.jsonl";
    test::write_file(gone, start("gone.task") + step(1, "read", R"({"path":"a.py"})", "40 lines", 5));
    const fs::path live = dir / "live" / "sessions" / "r1.jsonl";
    test::write_file(dir / "live" / ".lock", me);
    test::write_file(live,
                     start("live.task") + step(1, "search", R"({"pattern":"TODO","path":"src"})", "3 matches", 4));
    test::write_file(dir / "older" / ".lock", me + "held by this test\n");
    test::write_file(dir / "older" / "sessions" / "1.jsonl", start("older.first"));

    Lines first_picture;
    for (int run = 2; run <= 31; ++run) {
        const std::string v = "v" + std::to_string(run);
        first_picture.push_back("agent  Alpha Bot  started alpha.task(run=" + v + ")");
        first_picture.push_back("step   Alpha Bot  #1 finish " + v + "  accepted  (9.0s)");
        first_picture.push_back("agent  Alpha Bot  finished in 1 steps → " + v);
    }
    for (const std::string& line : Lines{
             "agent  gone  started gone.task()",
             "step   gone  #1 read a.py  40 lines  (5.0s)",
             "agent  live  started live.task()",
             "step   live  #1 search 'TODO' in src  3 matches  (4.0s)",
             "agent  older  started older.first()",
         }) {
        first_picture.push_back(line);
    }

    int stage = 0;
    RunOptions o = options();
    o.on_output = [&](const std::string& out, const std::string&) {
        if (stage == 0 && out.find(std::string("FAIL   gone  ") + gone_text) != std::string::npos) {
            stage = 1;
            test::append_file(gone, step(2, "read", R"({"path":"late.py"})", "never read", 30));
            test::write_file(dir / "newbie" / "agent.json", R"({"name":5})");  // not a text: named after its folder
            test::write_file(dir / "newbie" / "sessions" / "r.jsonl", start("newbie.task", 20) + finish("hello", 21));
            test::write_file(dir / "older" / "sessions" / "2.jsonl", start("older.second", 20));
            test::append_file(live, step(2, "shell", R"({"command":"make test"})", "ok", 11));
        }
        return stage == 1 && out.find("→ hello\n") != std::string::npos &&
               out.find(std::string("FAIL   older  ") + gone_text) != std::string::npos &&
               out.find("make test") != std::string::npos;
    };
    const RunResult r = run_binary({"--agents", dir.string(), "--plain"}, o);

    ASSERT_TRUE(r.signal_sent) << r.out << r.err;
    EXPECT_TRUE(r.exited_with(130)) << r.exit_code << " " << r.term_signal;
    EXPECT_EQ(r.err, "");  // interrupted: no report

    Lines got;
    for (const std::string& line : lines_of(r.out)) got.push_back(without_time(line));
    ASSERT_GE(got.size(), first_picture.size()) << r.out;
    // The first poll reads every record at once, in path order, each record's lines in order.
    EXPECT_EQ(Lines(got.begin(), got.begin() + static_cast<long>(first_picture.size())), first_picture);
    EXPECT_EQ(lines_of(r.out)[0].substr(0, 10), "10:00:00  ");

    // Then, in an order that depends on the polls: the made-up ends, the new agent, the newer run
    // and the new step. The run of a running process is never declared gone.
    Lines rest(got.begin() + static_cast<long>(first_picture.size()), got.end());
    std::sort(rest.begin(), rest.end());
    Lines expected_rest = {
        std::string("FAIL   gone  ") + gone_text,
        std::string("FAIL   older  ") + gone_text,
        "agent  newbie  finished in 1 steps → hello",
        "agent  newbie  started newbie.task()",
        "agent  older  started older.second()",
        "step   live  #2 shell make test  ok  (7.0s)",
        "step   newbie  #1 finish hello  accepted  (1.0s)",
    };
    std::sort(expected_rest.begin(), expected_rest.end());
    EXPECT_EQ(rest, expected_rest) << r.out;
    EXPECT_EQ(count_of(r.out, "ignored"), 0u);
    EXPECT_EQ(count_of(r.out, "never read"), 0u);
}

// A session record played back on its own: the agent is named from the record's grand-parent
// folder (its agent.json, else the folder's name), or "agent" when there is none.
TEST(AgentsE2e, ReplayOfASessionRecord) {
    ScratchDir tmp;
    const std::string record =
        start("fix.bug", 0, R"({"issue":"#12"})") + step(1, "read", R"({"path":"app.py"})", "120 lines", 3) +
        step(2, "shell", R"({"command":"rm -rf /"})", "refused: outside the sandbox", 5, true) + finish("fixed", 12);
    test::write_file(tmp / "named" / "agent.json", R"({"name":"Fixer"})");
    test::write_file(tmp / "named" / "sessions" / "run.jsonl", record);
    test::write_file(tmp / "by-folder" / "sessions" / "run.jsonl", record);
    test::write_file(tmp / "run.jsonl", record);

    struct Case {
        std::string path;  // relative to tmp, where the run happens
        std::string agent;
    };
    for (const Case& c : {Case{"named/sessions/run.jsonl", "Fixer"}, Case{"by-folder/sessions/run.jsonl", "by-folder"},
                          Case{"run.jsonl", "agent"}}) {
        SCOPED_TRACE(c.path);
        RunOptions o = options();
        o.cwd = tmp.path().string();
        const RunResult r = run_binary({"--replay", c.path, "--speed", "0", "--plain"}, o);
        EXPECT_TRUE(r.exited_with(0)) << r.exit_code << " " << r.term_signal << "\n" << r.err;
        EXPECT_EQ(lines_of(r.out), (Lines{
                                       "10:00:00  agent  " + c.agent + "  started fix.bug(issue=#12)",
                                       "10:00:03  step   " + c.agent + "  #1 read app.py  120 lines  (3.0s)",
                                       "10:00:05  step   " + c.agent +
                                           "  #2 shell rm -rf /  DENIED refused: outside the sandbox  (2.0s)",
                                       "10:00:12  step   " + c.agent + "  #3 finish fixed  accepted  (7.0s)",
                                       "10:00:12  agent  " + c.agent + "  finished in 3 steps → fixed",
                                   }));
        // The run report follows on standard error, after an empty line.
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(r.err[0], '\n');
        EXPECT_NE(r.err.find(c.agent), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace vw::test
