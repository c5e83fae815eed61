// The dashboard in a real terminal: the built binary runs in a tmux pane on a private server, the
// test types keys and reads the screen. Covered: the dashboard appearing, keys and a click
// switching screens, the help and quit dialogs, Ctrl+C stopping the program, the switch to the
// Summary screen, what is printed afterwards, the exit status, and a terminal left as the shell
// needs it however the run ends (q, SIGTERM, SIGHUP, a job stop, a crash).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <simdjson.h>

#include "e2e/e2e_files.hpp"
#include "e2e/pane_driver.hpp"
#include "e2e/run_binary.hpp"
#include "process_gone.hpp"
#include "wait_until.hpp"

namespace vw::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Everything waits for what it expects on screen with this much room: a busy machine is slow,
// never wrong.
constexpr auto wait_deadline = 60s;

// A tmux server of our own (its own socket, so nothing of the user's sessions is touched) with
// one pane running vorda-watch through a small shell script. The script then shows the exit
// status, records the terminal settings and reads a line, as a shell prompt would.
class Pane : public test::PaneDriver<Pane> {
public:
    // With `job_control`, the script runs vorda-watch as a job of its own, as an interactive shell
    // does: a job stop brings the script on (it shows "stopped prompt> " and reads a line), and
    // then `fg` continues the job.
    // With `feed`, a shell command whose output is piped into vorda-watch's standard input.
    Pane(const ScratchDir& dir, const std::vector<std::string>& args, bool job_control = false, int columns = 120,
         int rows = 40, const std::string& feed = {})
        : dir_(dir) {
        tmux_ = find_program("tmux");
        if (tmux_.empty()) return;
        static std::atomic<int> serial{0};
        socket_ = "vw-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);

        std::string quoted;
        for (const std::string& a : args) quoted += " " + quote(a);
        // The inner script becomes vorda-watch (exec), in the pane's foreground, after noting its
        // process id for the signal tests.
        const std::string err = " 2> " + quote((dir / "err.txt").string()) + "\n";
        write(dir / "inner.sh", "echo $$ > " + quote((dir / "vw.pid").string()) + "\n" +
                                    (feed.empty() ? "exec " + quote(VW_BINARY) + quoted + err
                                                  : feed + " | " + quote(VW_BINARY) + quoted + err));
        write(dir / "outer.sh",
              "export LANG=C.UTF-8 LC_ALL=C.UTF-8\n"
              "unset NO_COLOR\n"
              "cd " +
                  quote(dir.path().string()) + "\n" +
                  (job_control ? "set -m\n"
                                 "sh inner.sh\n"
                                 "echo \"vorda-watch stopped: $?\"\n"
                                 "stty -a > stty-stopped.txt\n"
                                 "printf 'stopped prompt> '\n"
                                 "read line\n"
                                 "fg\n"
                               : "sh inner.sh\n") +
                  "echo \"vorda-watch exit status: $?\"\n"
                  "stty -a > stty.txt\n"
                  "printf 'shell prompt> '\n"
                  "read line\n"
                  "echo \"you typed [$line]\"\n"
                  "sleep 600\n");
        write(dir / "tmux.conf",
              "set -g default-terminal tmux-256color\n"
              "set -g history-limit 5000\n"
              "set -sg escape-time 0\n");
        started_ = tmux({"-f", (dir / "tmux.conf").string(), "new-session", "-d", "-x", std::to_string(columns), "-y",
                         std::to_string(rows), "-s", "t", "sh " + quote((dir / "outer.sh").string())})
                       .exited_with(0);
    }
    ~Pane() {
        if (socket_.empty()) return;
        tmux({"kill-server"});
        test::end_left_behind(vorda_watch_pid());
    }

    bool available() const { return !tmux_.empty(); }
    bool started() const { return started_; }

    // Closes the terminal under whatever runs in it, as a closed window or a dropped ssh
    // connection does.
    void kill_session() { tmux({"kill-session", "-t", "t"}); }
    // Appends every byte the pane's program writes from now on to `path`, escape sequences and
    // all (the screen capture shows only their effect).
    void pipe_output(const fs::path& path) { tmux({"pipe-pane", "-o", "-t", "t", "cat >> " + quote(path.string())}); }
    // Bytes as the terminal would send them (a mouse report, say).
    void literal(const std::string& bytes) { tmux({"send-keys", "-l", "-t", "t", bytes}); }

    pid_t vorda_watch_pid() const {
        std::ifstream in(dir_ / "vw.pid");
        pid_t pid = 0;
        in >> pid;
        return pid;
    }

private:
    static std::string quote(const std::string& s) {
        std::string out = "'";
        for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    }
    static void write(const fs::path& path, const std::string& text) {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f << text;
    }
    friend class test::PaneDriver<Pane>;
    RunResult tmux(std::vector<std::string> args) {
        args.insert(args.begin(), {"-L", socket_});
        RunOptions options;
        options.program = tmux_;
        options.env["TMUX"] = std::nullopt;
        options.env["LC_ALL"] = "C.UTF-8";
        options.timeout = 30s;
        return run_binary(args, options);
    }

    const ScratchDir& dir_;
    std::string tmux_;
    std::string socket_;
    bool started_ = false;
};

#define START_PANE(pane)                                                  \
    do {                                                                  \
        if (!(pane).available()) GTEST_SKIP() << "tmux is not installed"; \
        ASSERT_TRUE((pane).started()) << "tmux did not start";            \
    } while (0)

std::vector<std::string> fixture_program(const ScratchDir& dir, const std::vector<std::string>& mode) {
    std::vector<std::string> args = {"--", "python3", source_path("tests/e2e/fixtures/dashboard_program.py"),
                                     dir.path().string()};
    args.insert(args.end(), mode.begin(), mode.end());
    return args;
}

// The terminal after vorda-watch has gone: main screen, cursor shown, no mouse or keypad modes,
// line editing and echo back on, and a shell that reads what is typed.
void expect_terminal_restored(Pane& pane, const ScratchDir& dir) {
    EXPECT_EQ(pane.flag("#{alternate_on}"), "0");
    EXPECT_EQ(pane.flag("#{cursor_flag}"), "1");
    EXPECT_EQ(pane.flag("#{mouse_any_flag}"), "0");
    EXPECT_EQ(pane.flag("#{keypad_cursor_flag}"), "0");
    ASSERT_TRUE(pane.wait_for("shell prompt>")) << pane.last();
    const std::string stty = read_text(dir / "stty.txt");
    EXPECT_NE(stty.find(" icanon"), std::string::npos) << stty;
    EXPECT_EQ(stty.find("-icanon"), std::string::npos) << stty;
    EXPECT_EQ(stty.find("-echo "), std::string::npos) << stty;
    EXPECT_EQ(stty.find("-isig"), std::string::npos) << stty;
    pane.keys({"hello", "Enter"});
    ASSERT_TRUE(pane.wait_for("you typed [hello]")) << pane.last();
    EXPECT_NE(pane.last().find("shell prompt> hello"), std::string::npos) << "typed text is echoed\n" << pane.last();
}

// The line of the screen that carries the selection marker, or "".
std::string marked_line(const std::string& screen) {
    std::istringstream lines(screen);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("▸") != std::string::npos) return line;
    }
    return {};
}

// The program's pid and events file, as the fixture noted them.
struct ProgramNote {
    pid_t pid = 0;
    std::string events;
};
ProgramNote program_note(const ScratchDir& dir) {
    ProgramNote note;
    std::ifstream in(dir / "program.txt");
    in >> note.pid >> note.events;
    return note;
}

TEST(DashboardE2E, LaunchedProgramKeysDialogsCtrlCSummaryAndWhatIsPrinted) {
    ScratchDir dir;
    Pane pane(dir, fixture_program(dir, {"wait"}));
    START_PANE(pane);

    ASSERT_TRUE(pane.wait_for("vorda watch")) << pane.last();
    ASSERT_TRUE(pane.wait_for("classify_ticket")) << "the events reach the screen\n" << pane.last();
    EXPECT_EQ(pane.flag("#{alternate_on}"), "1");
    EXPECT_EQ(pane.flag("#{cursor_flag}"), "0");
    EXPECT_EQ(pane.flag("#{mouse_any_flag}"), "1") << "button presses reported";

    // Keys switch screens: the footer hint tells which one is shown.
    pane.keys({"3"});
    ASSERT_TRUE(pane.wait_for("click a call to see its attempts")) << pane.last();
    // End and Home (as tmux sends them) move the marked call to the last and back to the first.
    const std::string first = marked_line(pane.last());
    ASSERT_NE(first, "") << pane.last();
    pane.keys({"End"});
    ASSERT_TRUE(pane.wait_until([&](const std::string& s) { return marked_line(s) != first; })) << pane.last();
    pane.keys({"Home"});
    ASSERT_TRUE(pane.wait_until([&](const std::string& s) { return marked_line(s) == first; })) << pane.last();
    pane.keys({"o"});
    ASSERT_TRUE(pane.wait_for("fixture err: still working")) << "the Output screen\n" << pane.last();
    pane.keys({"Left"});
    ASSERT_TRUE(pane.wait_for("or click again to open  esc back")) << "Summary, one to the left\n" << pane.last();
    pane.keys({"Escape"});
    ASSERT_TRUE(pane.wait_gone("esc back")) << "back to the Overview\n" << pane.last();

    // The help dialog, and q does not quit from it.
    pane.keys({"?"});
    ASSERT_TRUE(pane.wait_for("switch screens")) << pane.last();
    pane.keys({"q"});
    ASSERT_TRUE(pane.wait_gone("switch screens")) << pane.last();

    // q while the program runs asks first; n keeps watching.
    pane.keys({"q"});
    ASSERT_TRUE(pane.wait_for("The program is still running.")) << pane.last();
    pane.keys({"n"});
    ASSERT_TRUE(pane.wait_gone("The program is still running.")) << pane.last();
    EXPECT_EQ(pane.flag("#{alternate_on}"), "1") << "still in the dashboard";

    // Ctrl+C stops the program; its end switches to the Summary with the message.
    pane.keys({"C-c"});
    ASSERT_TRUE(pane.wait_for("The program has ended: here is its report. Press q to quit.")) << pane.last();
    EXPECT_NE(pane.last().find("CALLS"), std::string::npos) << "the report on the Summary screen\n" << pane.last();

    pane.keys({"q"});
    ASSERT_TRUE(pane.wait_for("vorda-watch exit status: 4")) << pane.last();
    // Standard output carried the program's output lines, the last one written as it stopped.
    EXPECT_NE(pane.last().find("fixture out: working"), std::string::npos) << pane.last();
    EXPECT_NE(pane.last().find("fixture out: interrupted, bye"), std::string::npos) << pane.last();
    EXPECT_EQ(pane.last().find("fixture err: still working"), std::string::npos) << "stderr went to the file";
    // Standard error: the program's own line, then the report.
    const std::string err = read_text(dir / "err.txt");
    EXPECT_EQ(err.rfind("fixture err: still working\n\n", 0), 0u) << err;
    EXPECT_NE(err.find("exited 4"), std::string::npos) << err;
    EXPECT_NE(err.find("classify_ticket"), std::string::npos) << err;

    expect_terminal_restored(pane, dir);
    EXPECT_FALSE(fs::exists(program_note(dir).events)) << "the temporary events file is deleted";
}

TEST(DashboardE2E, ProgramThatExitsWaitsForQAndExitsWithItsCode) {
    ScratchDir dir;
    Pane pane(dir, fixture_program(dir, {"exit", "3"}));
    START_PANE(pane);
    ASSERT_TRUE(pane.wait_for("The program has ended: here is its report. Press q to quit.")) << pane.last();
    // It stays until q: keys after the end are still answered.
    pane.keys({"?"});
    ASSERT_TRUE(pane.wait_for("switch screens")) << pane.last();
    pane.keys({"Escape"});
    ASSERT_TRUE(pane.wait_gone("switch screens")) << pane.last();
    EXPECT_EQ(pane.flag("#{alternate_on}"), "1");
    pane.keys({"q"});
    ASSERT_TRUE(pane.wait_for("vorda-watch exit status: 3")) << pane.last();
    EXPECT_NE(read_text(dir / "err.txt").find("exited 3"), std::string::npos);
    expect_terminal_restored(pane, dir);
}

TEST(DashboardE2E, ClickOnATabAndReplayEnd) {
    ScratchDir dir;
    Pane pane(dir, {"--replay", source_path("examples/demo.jsonl"), "--speed", "1000"});
    START_PANE(pane);
    ASSERT_TRUE(pane.wait_for("The program has ended: here is its report. Press q to quit.")) << pane.last();
    ASSERT_TRUE(pane.wait_for("or click again to open  esc back")) << "on the Summary\n" << pane.last();

    // A button-1 press on the Calls tab, as the terminal reports it (X10 encoding: ESC [ M, then
    // the button, the column and the row, each plus 32, counting from 1).
    const std::string tabs = [&] {
        std::istringstream lines(pane.last());
        std::string line;
        std::getline(lines, line);
        std::getline(lines, line);
        return line;
    }();
    const size_t column = tabs.find("Calls");
    ASSERT_NE(column, std::string::npos) << tabs;
    std::string press = "\x1b[M ";
    press += static_cast<char>(32 + 1 + column);
    press += static_cast<char>(32 + 1 + 1);
    pane.literal(press);
    ASSERT_TRUE(pane.wait_for("click a call to see its attempts")) << pane.last();

    pane.keys({"q"});
    ASSERT_TRUE(pane.wait_for("vorda-watch exit status: 0")) << pane.last();
    EXPECT_NE(read_text(dir / "err.txt").find("CALLS"), std::string::npos) << "the report";
    expect_terminal_restored(pane, dir);
}

// At 80x24: to a run's first step by keys (Agents, Enter into its steps, Home, Enter), and its
// whole result on screen, wrapped over as many rows as it needs.
TEST(DashboardE2E, OpenARunsStepByKeysAndReadItsWholeResult) {
    ScratchDir dir;
    std::string result;
    for (int i = 1; i <= 60; ++i) result += "chunk-" + std::to_string(i) + " ";
    result += "the-end";
    const std::string head = R"({"v": 1, "pid": 7, "id": 1, )";
    std::string events = head + R"("event": "agent.start", "t": 1000, "agent": "fixer", "task": "repair"})"
                                "\n";
    events += head + R"("event": "agent.step", "t": 1001, "n": 1, "tool": "read", "target": "notes.txt", "result": ")" +
              result +
              R"(", "seconds": 1, "denied": false})"
              "\n";
    for (int n = 2; n <= 3; ++n) {
        events += head + R"("event": "agent.step", "t": )" + std::to_string(1000 + n) + R"(, "n": )" +
                  std::to_string(n) +
                  R"(, "tool": "edit", "target": "a.py", "result": "ok", "seconds": 1, "denied": false})"
                  "\n";
    }
    events += head + R"("event": "agent.end", "t": 1004, "ok": true, "steps": 3, "value": "done"})"
                     "\n";
    {
        std::ofstream out(dir / "run.jsonl", std::ios::binary);
        out << events;
    }
    Pane pane(dir, {"--replay", (dir / "run.jsonl").string(), "--speed", "1000"}, false, 80, 24);
    START_PANE(pane);
    // At 80 columns the end message keeps what it asks beside the buttons.
    ASSERT_TRUE(pane.wait_for(" Press q to quit.")) << pane.last();

    pane.keys({"2"});
    ASSERT_TRUE(pane.wait_for("click a run to see its steps")) << pane.last();
    pane.keys({"Enter"});
    ASSERT_TRUE(pane.wait_for("step 3 of 3")) << "the cursor on the newest step\n" << pane.last();
    pane.keys({"Home"});
    ASSERT_TRUE(pane.wait_for("step 1 of 3")) << pane.last();
    pane.keys({"Enter"});
    ASSERT_TRUE(pane.wait_for(" RESULT")) << "the step opened\n" << pane.last();
    ASSERT_TRUE(pane.wait_for("the-end")) << pane.last();

    // The rows under RESULT, joined again where they were wrapped.
    std::istringstream lines(pane.last());
    std::string line;
    while (std::getline(lines, line) && line.find(" RESULT") != 0) {}
    std::string shown;
    while (std::getline(lines, line)) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (line.empty() || line.starts_with("─")) break;
        ASSERT_TRUE(line.starts_with("   ")) << line;
        if (!shown.empty()) shown += ' ';
        shown += line.substr(3);
    }
    EXPECT_EQ(shown, result) << pane.last();
    EXPECT_NE(pane.last().find(" TARGET   notes.txt"), std::string::npos) << pane.last();

    // Esc goes back a level at a time: the steps, then the runs.
    pane.keys({"Escape"});
    ASSERT_TRUE(pane.wait_for(" ↑↓ step 1 of 3 · ⏎ open it  esc back")) << pane.last();
    pane.keys({"Escape"});
    ASSERT_TRUE(pane.wait_for("click a run to see its steps")) << pane.last();
    pane.keys({"q"});
    ASSERT_TRUE(pane.wait_for("vorda-watch exit status: 0")) << pane.last();
}

TEST(DashboardE2E, NoMouseLeavesMouseReportingOff) {
    ScratchDir dir;
    Pane pane(dir, {"--no-mouse", "--events", (dir / "none.jsonl").string()});
    START_PANE(pane);
    ASSERT_TRUE(pane.wait_for("vorda watch")) << pane.last();
    EXPECT_EQ(pane.flag("#{alternate_on}"), "1");
    EXPECT_EQ(pane.flag("#{mouse_any_flag}"), "0");
    pane.keys({"C-c"});  // with an events file, Ctrl+C quits at once
    ASSERT_TRUE(pane.wait_for("vorda-watch exit status: 0")) << pane.last();
    EXPECT_EQ(read_text(dir / "err.txt"), "") << "no calls, no report";
    expect_terminal_restored(pane, dir);
}

TEST(DashboardE2E, TerminationSignalsRestoreStopTheProgramAndCleanUp) {
    for (const int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        ScratchDir dir;
        Pane pane(dir, fixture_program(dir, {"wait"}));
        START_PANE(pane);
        ASSERT_TRUE(pane.wait_for("classify_ticket")) << pane.last();
        const ProgramNote program = program_note(dir);
        ASSERT_GT(program.pid, 0);
        ASSERT_TRUE(fs::exists(program.events));

        ASSERT_EQ(::kill(pane.vorda_watch_pid(), sig), 0);
        ASSERT_TRUE(pane.wait_for("vorda-watch exit status: " + std::to_string(128 + sig))) << pane.last();
        EXPECT_NE(::kill(program.pid, 0), 0) << "the program is stopped (and reaped)";
        EXPECT_FALSE(fs::exists(program.events)) << "the temporary events file is deleted";
        expect_terminal_restored(pane, dir);
    }
}

// A terminal that goes away under the dashboard ends the run as a hangup: the program, which
// has its own process group and so hears nothing of the terminal, is stopped, and only then is
// its events file deleted.
TEST(DashboardE2E, ClosedTerminalStopsTheProgramAndCleansUp) {
    ScratchDir dir;
    Pane pane(dir, fixture_program(dir, {"wait"}));
    START_PANE(pane);
    ASSERT_TRUE(pane.wait_for("classify_ticket")) << pane.last();
    const ProgramNote program = program_note(dir);
    const pid_t vorda_watch = pane.vorda_watch_pid();
    ASSERT_GT(program.pid, 0);
    ASSERT_TRUE(fs::exists(program.events));

    pane.kill_session();
    wait_until([&] { return ::kill(vorda_watch, 0) != 0 && ::kill(program.pid, 0) != 0; }, wait_deadline);
    EXPECT_NE(::kill(vorda_watch, 0), 0) << "vorda-watch has ended";
    EXPECT_NE(::kill(program.pid, 0), 0) << "the program is stopped (and reaped)";
    EXPECT_FALSE(fs::exists(program.events)) << "the temporary events file is deleted";
}

TEST(DashboardE2E, JobStopFromOutsideRestoresAndContinueRedraws) {
    ScratchDir dir;
    Pane pane(dir, {"--events", (dir / "none.jsonl").string()}, /*job_control=*/true);
    START_PANE(pane);
    ASSERT_TRUE(pane.wait_for("vorda watch")) << pane.last();

    // Stopped from outside (raw mode makes a typed Ctrl+Z an ordinary key): the shell gets the
    // terminal back as it left it.
    ASSERT_EQ(::kill(pane.vorda_watch_pid(), SIGTSTP), 0);
    ASSERT_TRUE(pane.wait_for("stopped prompt>")) << pane.last();
    EXPECT_NE(pane.last().find("vorda-watch stopped: 148"), std::string::npos) << pane.last();
    EXPECT_EQ(pane.flag("#{alternate_on}"), "0");
    EXPECT_EQ(pane.flag("#{cursor_flag}"), "1");
    EXPECT_EQ(pane.flag("#{mouse_any_flag}"), "0");
    const std::string stty = read_text(dir / "stty-stopped.txt");
    EXPECT_NE(stty.find(" icanon"), std::string::npos) << stty;
    EXPECT_EQ(stty.find("-echo "), std::string::npos) << stty;

    // fg continues it: the dashboard comes back, drawn whole.
    pane.keys({"Enter"});
    ASSERT_TRUE(pane.wait_flag("#{alternate_on}", "1"));
    ASSERT_TRUE(pane.wait_for("vorda watch")) << "drawn again\n" << pane.last();
    EXPECT_EQ(pane.flag("#{mouse_any_flag}"), "1");
    EXPECT_EQ(pane.flag("#{cursor_flag}"), "0");
    pane.keys({"q"});
    ASSERT_TRUE(pane.wait_for("vorda-watch exit status: 0")) << pane.last();
    expect_terminal_restored(pane, dir);
}

TEST(DashboardE2E, CrashRestoresTheTerminalBeforeTheReport) {
    for (const int sig : {SIGSEGV, SIGABRT}) {
        SCOPED_TRACE(sig);
        ScratchDir dir;
        Pane pane(dir, {"--events", (dir / "none.jsonl").string()});
        START_PANE(pane);
        ASSERT_TRUE(pane.wait_for("vorda watch")) << pane.last();
        ASSERT_EQ(::kill(pane.vorda_watch_pid(), sig), 0);
        ASSERT_TRUE(pane.wait_for("vorda-watch exit status: ")) << pane.last();
        EXPECT_EQ(pane.last().find("vorda-watch exit status: 0"), std::string::npos) << "a failure, not success";
        expect_terminal_restored(pane, dir);
    }
}

// ---- copy, export and the JSON report from the dashboard ----------------------------------

std::string base64_decode(std::string_view text) {
    const std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned bits = 0;
    int held = 0;
    for (const char c : text) {
        const size_t v = alphabet.find(c);
        if (v == std::string_view::npos) break;  // padding
        bits = (bits << 6) | static_cast<unsigned>(v);
        held += 6;
        if (held >= 8) {
            held -= 8;
            out += static_cast<char>((bits >> held) & 0xFF);
        }
    }
    return out;
}

// The texts of every clipboard sequence (OSC 52) in the bytes, decoded, in order.
std::vector<std::string> clipboard_texts(const std::string& bytes) {
    std::vector<std::string> texts;
    const std::string start = "\x1b]52;c;";
    for (size_t at = bytes.find(start); at != std::string::npos; at = bytes.find(start, at + 1)) {
        const size_t end = bytes.find('\x07', at);
        if (end == std::string::npos) break;
        texts.push_back(base64_decode(std::string_view(bytes).substr(at + start.size(), end - at - start.size())));
    }
    return texts;
}

// The recording's lines for one call or run key ("{pid}:{id}"), parsed.
std::vector<std::string> recording_lines_of(const std::string& key) {
    const std::string pid = key.substr(0, key.find(':'));
    const std::string id = key.substr(key.find(':') + 1);
    std::vector<std::string> out;
    std::istringstream lines(read_text(source_path("examples/demo.jsonl")));
    for (std::string line; std::getline(lines, line);) {
        if (line.find("\"pid\": " + pid + ",") != std::string::npos &&
            line.find("\"id\": " + id + ",") != std::string::npos) {
            out.push_back(line);
        }
    }
    return out;
}

TEST(DashboardE2E, CopyAndExportACallAndARunThenTheJsonReport) {
    ScratchDir dir;
    Pane pane(dir, {"--replay", source_path("examples/demo.jsonl"), "--speed", "1000", "--report-json",
                    (dir / "report.json").string()});
    START_PANE(pane);
    pane.pipe_output(dir / "pane.bytes");
    ASSERT_TRUE(pane.wait_for("The program has ended: here is its report. Press q to quit.")) << pane.last();

    // The newest call on the Calls screen: copied, then exported.
    pane.keys({"3"});
    ASSERT_TRUE(pane.wait_for("click a call to see its attempts")) << pane.last();
    pane.keys({"y"});
    ASSERT_TRUE(pane.wait_for("Sent call ")) << pane.last();
    pane.keys({"e"});
    ASSERT_TRUE(pane.wait_for("Saved call ")) << pane.last();
    // The run on the Agents screen.
    pane.keys({"2"});
    ASSERT_TRUE(pane.wait_for(" TASK ")) << "the Agents screen\n" << pane.last();
    pane.keys({"y"});
    ASSERT_TRUE(pane.wait_for("Sent run ")) << pane.last();
    pane.keys({"e"});
    ASSERT_TRUE(pane.wait_for("Saved run ")) << pane.last();

    std::vector<std::string> copied;
    wait_until([&] { return (copied = clipboard_texts(read_text(dir / "pane.bytes"))).size() >= 2; }, wait_deadline);
    ASSERT_EQ(copied.size(), 2u) << "two clipboard sequences in the pane's output";

    simdjson::dom::parser parser;
    // The call: its fields are the recording's.
    simdjson::dom::element call;
    ASSERT_EQ(parser.parse(copied[0]).get(call), simdjson::SUCCESS) << copied[0];
    const std::string call_key{std::string_view(call["key"])};
    const std::vector<std::string> call_lines = recording_lines_of(call_key);
    ASSERT_FALSE(call_lines.empty()) << call_key;
    EXPECT_NE(call_lines.front().find("\"function\": \"" + std::string(std::string_view(call["function"])) + "\""),
              std::string::npos)
        << call_lines.front();
    size_t attempt_lines = 0;
    for (const std::string& line : call_lines) attempt_lines += line.find("call.attempt") != std::string::npos;
    EXPECT_EQ(simdjson::dom::array(call["attempts"]).size(), attempt_lines);
    const std::string call_file = "vorda-call-" + call_key.substr(0, call_key.find(':')) + "-" +
                                  call_key.substr(call_key.find(':') + 1) + ".json";
    EXPECT_EQ(read_text(dir / call_file), copied[0]) << "the export is the copied JSON";
    EXPECT_NE(pane.last().find("Saved run "), std::string::npos);

    simdjson::dom::element run;
    ASSERT_EQ(parser.parse(copied[1]).get(run), simdjson::SUCCESS) << copied[1];
    EXPECT_EQ(std::string_view(run["kind"]), "run");
    EXPECT_EQ(std::string_view(run["agent"]), "fixer");
    const std::string run_key{std::string_view(run["key"])};
    size_t step_lines = 0;
    for (const std::string& line : recording_lines_of(run_key))
        step_lines += line.find("agent.step") != std::string::npos;
    EXPECT_EQ(simdjson::dom::array(run["steps"]).size(), step_lines);
    EXPECT_FALSE(run["outcome"].is_null());
    EXPECT_EQ(read_text(dir / ("vorda-run-" + run_key.substr(0, run_key.find(':')) + "-" +
                               run_key.substr(run_key.find(':') + 1) + ".json")),
              copied[1]);

    // The JSON report is written when the dashboard ends, its head line that of the text report.
    pane.keys({"q"});
    ASSERT_TRUE(pane.wait_for("vorda-watch exit status: 0")) << pane.last();
    simdjson::dom::element report;
    ASSERT_EQ(parser.parse(read_text(dir / "report.json")).get(report), simdjson::SUCCESS);
    const std::string err = read_text(dir / "err.txt");
    EXPECT_NE(err.find(std::string(std::string_view(report["head"])) + "\n"), std::string::npos) << err;
    EXPECT_GT(simdjson::dom::array(report["functions"]).size(), 0u);
    expect_terminal_restored(pane, dir);
}

// Events piped into standard input: the keys come from the terminal meanwhile, and the end of the
// input ends the run as a finished replay does.
TEST(DashboardE2E, EventsFromStandardInputWhileKeysComeFromTheTerminal) {
    ScratchDir dir;
    const fs::path fifo = dir / "events.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Held open here for writing, so that the pipe stays open until the test closes it.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    Pane pane(dir, {"--events", "-"}, false, 120, 40, "cat '" + fifo.string() + "'");
    START_PANE(pane);
    const auto send = [&](const std::string& text) {
        ASSERT_EQ(::write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    };
    send(
        "{\"v\": 1, \"event\": \"call.start\", \"pid\": 5, \"id\": 1, \"t\": 100, "
        "\"function\": \"app.summarise\", \"backend\": \"local\", \"model\": \"m\", \"inputs\": {}}\n");
    ASSERT_TRUE(pane.wait_for("summarise")) << pane.last();
    ASSERT_TRUE(pane.wait_for("following")) << pane.last();
    pane.keys({"3"});
    ASSERT_TRUE(pane.wait_for("click a call to see its attempts")) << "keys answered while the pipe is open\n"
                                                                   << pane.last();
    send(
        "{\"v\": 1, \"event\": \"call.end\", \"pid\": 5, \"id\": 1, \"t\": 101, \"ok\": true, "
        "\"seconds\": 1.0, \"attempts\": 1, \"cached\": false, \"value\": \"done\"}\n");
    ::close(writer);
    ASSERT_TRUE(pane.wait_for("ended")) << pane.last();
    pane.keys({"q"});
    ASSERT_TRUE(pane.wait_for("vorda-watch exit status: 0")) << pane.last();
    const std::string err = read_text(dir / "err.txt");
    EXPECT_NE(err.find("vorda watch: 1 call, 0 agent runs"), std::string::npos) << err;
    expect_terminal_restored(pane, dir);
}

TEST(DashboardE2E, TheFirstLineThatIsNotAnEventIsTold) {
    ScratchDir dir;
    const fs::path events = dir / "events.jsonl";
    std::ofstream(events) << "{\"v\": 1, \"event\": \"call.start\", \"pid\": 1, \"id\": 1, \"t\": 1}\n"
                          << "{\"v\": 7, \"event\": \"call.end\"}\n";
    Pane pane(dir, {"--events", events.string()});
    START_PANE(pane);
    ASSERT_TRUE(pane.wait_for("line 2 of " + events.string() + " is not a vorda event: unsupported")) << pane.last();
    pane.keys({"4"});
    ASSERT_TRUE(pane.wait_for("Skipped:       1 line that was not a vorda event")) << "on the Summary\n" << pane.last();
    pane.keys({"q"});
    ASSERT_TRUE(pane.wait_for("vorda-watch exit status: 0")) << pane.last();
    EXPECT_NE(read_text(dir / "err.txt").find("Skipped:       1 line that was not a vorda event\n"), std::string::npos);
}

// A recording of `megabytes` MB: call starts a second apart, 128 bytes a line.
void write_recording(const fs::path& path, int megabytes) {
    std::ofstream out(path, std::ios::binary);
    const std::string padding(53, 'x');
    char line[160];
    for (int i = 0; i < megabytes * 8192; ++i) {
        const int n = std::snprintf(line, sizeof line,
                                    "{\"event\":\"call.start\",\"pid\":1,\"id\":%8d,\"t\":%10d,\"function\":\"f%s\"}\n",
                                    i, 1000 + i, padding.c_str());
        out.write(line, n);
    }
}

// A big recording: the dashboard shows at once and tells how far it has read; q ends the run
// there, at once, as quitting a replay does.
TEST(DashboardE2E, QuitWhileABigRecordingLoads) {
    ScratchDir dir;
    write_recording(dir / "big.jsonl", 24);
    Pane pane(dir, {"--replay", (dir / "big.jsonl").string()}, false, 80, 24);
    START_PANE(pane);
    ASSERT_TRUE(pane.wait_until([](const std::string& s) {
        return s.find("reading") != std::string::npos || s.find(" events") != std::string::npos;
    })) << pane.last();
    if (pane.last().find("reading") == std::string::npos) GTEST_SKIP() << "loaded before the first look";
    EXPECT_NE(pane.last().find("replay ×1"), std::string::npos) << pane.last();
    pane.keys({"q"});
    ASSERT_TRUE(pane.wait_for("vorda-watch exit status: 0")) << pane.last();
    expect_terminal_restored(pane, dir);
}

// What only the scan of a recording finds ends the dashboard once the terminal is restored, told
// as it would be had it been found before the dashboard started; no report is written.
TEST(DashboardE2E, AnErrorFoundByTheScanEndsTheRun) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"{\"event\":\"call.start\",\"pid\":1,\"id\":1,\"t\":1}\n\xff\n", "can't read {}: the file is not valid UTF-8"},
        {"hello\n", "{} has no vorda events or session records"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        ScratchDir dir;
        const fs::path recording = dir / "rec.jsonl";
        std::ofstream(recording, std::ios::binary) << c.text;
        Pane pane(dir, {"--replay", recording.string(), "--report-json", (dir / "report.json").string()});
        START_PANE(pane);
        ASSERT_TRUE(pane.wait_for("vorda-watch exit status: 2")) << pane.last();
        std::string expected = c.error;
        expected.replace(expected.find("{}"), 2, recording.string());
        EXPECT_EQ(read_text(dir / "err.txt"), "vorda-watch: " + expected + "\n");
        EXPECT_FALSE(fs::exists(dir / "report.json"));
        expect_terminal_restored(pane, dir);
    }
}

// A recording read from a pipe: the dashboard shows at once and answers keys while its writer
// is still at work, and plays the recording once the writer has gone.
TEST(DashboardE2E, ARecordingFromAPipeShowsAtOnceAndAnswersKeysWhileItIsRead) {
    ScratchDir dir;
    const fs::path fifo = dir / "rec.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Held open here for writing, so that the pipe stays open until the test closes it.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const std::string demo = read_text(source_path("examples/demo.jsonl"));
    ASSERT_EQ(::write(writer, demo.data(), demo.size()), static_cast<ssize_t>(demo.size()));
    Pane pane(dir, {"--replay", fifo.string(), "--speed", "1000"});
    START_PANE(pane);
    ASSERT_TRUE(pane.wait_for("reading")) << pane.last();
    pane.keys({"3"});
    ASSERT_TRUE(pane.wait_for("click a call to see its attempts")) << "keys answered while the pipe is open\n"
                                                                   << pane.last();
    EXPECT_NE(pane.last().find("reading"), std::string::npos) << pane.last();
    ::close(writer);
    ASSERT_TRUE(pane.wait_for("The program has ended: here is its report. Press q to quit.")) << pane.last();
    pane.keys({"q"});
    ASSERT_TRUE(pane.wait_for("vorda-watch exit status: 0")) << pane.last();
    EXPECT_NE(read_text(dir / "err.txt").find("CALLS"), std::string::npos) << "the report";
    expect_terminal_restored(pane, dir);
}

// A recording overwritten while the dashboard plays it ends the run as a recording that cannot be
// read does: the terminal restored, the error said, status 2, no report.
TEST(DashboardE2E, ARecordingChangedWhileItPlaysEndsTheRunWithThatError) {
    ScratchDir dir;
    const fs::path recording = dir / "rec.jsonl";
    {
        // A hundred call starts over a hundred seconds, played at speed 10.
        std::ofstream out(recording, std::ios::binary);
        for (int i = 0; i < 100; ++i) {
            out << "{\"event\":\"call.start\",\"pid\":1,\"id\":" << i << ",\"t\":" << 1000 + i
                << ",\"function\":\"f\"}\n";
        }
    }
    // Its time set well back, so that a rewrite within the clock's tick still moves it.
    const timespec old[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, recording.c_str(), old, 0), 0);
    Pane pane(dir, {"--replay", recording.string(), "--speed", "10", "--report-json", (dir / "report.json").string()});
    START_PANE(pane);
    ASSERT_TRUE(pane.wait_for(" of 100 events")) << pane.last();
    std::ofstream(recording, std::ios::binary | std::ios::trunc)
        << "{\"event\":\"call.start\",\"pid\":1,\"id\":1,\"t\":1,\"function\":\"other\"}\n";
    ASSERT_TRUE(pane.wait_for("vorda-watch exit status: 2")) << pane.last();
    EXPECT_EQ(read_text(dir / "err.txt"),
              "vorda-watch: can't read " + recording.string() + ": the recording changed while it was played\n");
    EXPECT_FALSE(fs::exists(dir / "report.json"));
    expect_terminal_restored(pane, dir);
}

// Where a bar of the Timeline ends on a screen line: the column, in cells, of its last glyph
// after the label (the bar runs from column 20 on at 120 columns), or 0.
std::size_t bar_end(const std::string& line) {
    std::size_t cells = 0;
    std::size_t end = 0;
    for (std::size_t i = 0; i < line.size(); ++cells) {
        const auto byte = static_cast<unsigned char>(line[i]);
        const std::size_t n = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        const std::string glyph = line.substr(i, n);
        // The bar's glyphs: blocks, shades, eighths, the wait and the spinner (braille).
        const bool bar = n == 3 && (glyph.compare(0, 2, "\xE2\x96") == 0 || glyph == "─" ||
                                    glyph.compare(0, 2, "\xE2\xA0") == 0 || glyph.compare(0, 2, "\xE2\xA1") == 0);
        if (bar && cells >= 20) end = cells;
        i += n;
    }
    return end;
}

bool spinning(const std::string& line) {
    return line.find("\xE2\xA0") != std::string::npos || line.find("\xE2\xA1") != std::string::npos;
}

// The Timeline during a live run of the demo program: a call in flight has its bar grow to the
// clock, and a call opened from the Timeline shows on the Calls screen, Esc coming back.
TEST(DashboardE2E, TheTimelineOfALiveRunGrowsABarAndOpensACall) {
    ScratchDir dir;
    Pane pane(dir, {"--", "python3", source_path("examples/demo_app.py")});
    START_PANE(pane);
    ASSERT_TRUE(pane.wait_for("classify_ticket")) << pane.last();
    pane.keys({"6"});
    ASSERT_TRUE(pane.wait_for("TIMELINE")) << pane.last();

    // A row in flight (its last glyph the spinner), and later the same row running further right.
    std::size_t row = 0;
    std::size_t end = 0;
    const auto lines_of = [](const std::string& screen) {
        std::vector<std::string> lines;
        std::istringstream in(screen);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    };
    ASSERT_TRUE(pane.wait_until([&](const std::string& s) {
        const std::vector<std::string> lines = lines_of(s);
        for (std::size_t i = 6; i < lines.size(); ++i) {
            if (spinning(lines[i].substr(0, 6)) && bar_end(lines[i]) > 0) {
                row = i;
                end = bar_end(lines[i]);
                return true;
            }
        }
        return false;
    })) << pane.last();
    ASSERT_TRUE(pane.wait_until([&](const std::string& s) {
        const std::vector<std::string> lines = lines_of(s);
        return row < lines.size() && bar_end(lines[row]) > end;
    })) << "the bar of row "
        << row << " past column " << end << "\n"
        << pane.last();

    // The oldest row is the first call: Enter opens it on the Calls screen, Esc comes back.
    pane.keys({"Home"});
    ASSERT_TRUE(pane.wait_until([](const std::string& s) {
        return marked_line(s).find("classify_ticket") != std::string::npos;
    })) << pane.last();
    pane.keys({"Enter"});
    ASSERT_TRUE(pane.wait_for("click a call to see its attempts")) << pane.last();
    EXPECT_NE(marked_line(pane.last()).find("classify_ticket"), std::string::npos) << pane.last();
    pane.keys({"Escape"});
    ASSERT_TRUE(pane.wait_for("TIMELINE")) << pane.last();
    EXPECT_NE(marked_line(pane.last()).find("classify_ticket"), std::string::npos) << pane.last();

    pane.keys({"C-c"});
    ASSERT_TRUE(pane.wait_for("The program has ended: here is its report. Press q to quit.")) << pane.last();
    pane.keys({"q"});
    ASSERT_TRUE(pane.wait_for("vorda-watch exit status:")) << pane.last();
}

}  // namespace
}  // namespace vw::test
