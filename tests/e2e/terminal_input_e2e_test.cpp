// The dashboard reading terminal bytes as emulators send them: the binary draws into a tmux pane
// on a private server (the screen is read from there), but takes its input from a pseudo-terminal
// of the test's own, so every key and mouse report reaches it byte for byte and in one read.
// Covered: a press and its release read together, SGR reports past column 223, old reports that
// cannot tell their column, Shift+Tab, two Escs in one read, Ctrl+Z, and terminals that cannot
// show the dashboard.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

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
#include "e2e/pane_driver.hpp"
#include "e2e/run_binary.hpp"
#include "process_gone.hpp"
#include "test_pty.hpp"

namespace vw::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The pane: vorda-watch run by a script that notes its pid, sends standard error to err.txt and
// takes standard input from `keyboard`; then the exit status is shown. With `job_control`, it is a
// job of its own, as an interactive shell runs it: a stop shows "vorda-watch stopped: {}", and
// Enter in the pane continues it with fg. `env` is put before the command ("TERM=dumb").
class Screen : public test::PaneDriver<Screen> {
public:
    Screen(const ScratchDir& dir, const std::vector<std::string>& args, const std::string& keyboard, int columns,
           int rows, bool job_control = false, const std::string& env = {})
        : dir_(dir) {
        tmux_ = find_program("tmux");
        if (tmux_.empty()) return;
        static std::atomic<int> serial{0};
        socket_ = "vw-input-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
        std::string command = env + " exec " + quote(VW_BINARY);
        for (const std::string& a : args) command += " " + quote(a);
        command += " < " + quote(keyboard) + " 2> " + quote((dir / "err.txt").string());
        test::write_file(dir / "inner.sh", "echo $$ > " + quote((dir / "vw.pid").string()) + "\n" + command + "\n");
        test::write_file(dir / "outer.sh", "export LANG=C.UTF-8 LC_ALL=C.UTF-8\nunset NO_COLOR\ncd " +
                                               quote(dir.path().string()) + "\n" +
                                               (job_control ? "set -m\nsh inner.sh\n"
                                                              "echo \"vorda-watch stopped: $?\"\n"
                                                              "read line\nfg\n"
                                                            : "sh inner.sh\n") +
                                               "echo \"vorda-watch exit status: $?\"\nsleep 600\n");
        test::write_file(dir / "tmux.conf", "set -g default-terminal tmux-256color\nset -sg escape-time 0\n");
        started_ = tmux({"-f", (dir / "tmux.conf").string(), "new-session", "-d", "-x", std::to_string(columns), "-y",
                         std::to_string(rows), "-s", "t", "sh " + quote((dir / "outer.sh").string())})
                       .exited_with(0);
    }
    ~Screen() {
        if (socket_.empty()) return;
        tmux({"kill-server"});
        test::end_left_behind(vorda_watch_pid());
    }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    bool available() const { return !tmux_.empty(); }
    bool started() const { return started_; }

    pid_t vorda_watch_pid() const {
        pid_t pid = 0;
        std::ifstream(dir_ / "vw.pid") >> pid;
        return pid;
    }

private:
    friend class test::PaneDriver<Screen>;
    test::RunResult tmux(std::vector<std::string> args) {
        args.insert(args.begin(), {"-L", socket_});
        test::RunOptions options;
        options.program = tmux_;
        options.env["TMUX"] = std::nullopt;
        options.env["LC_ALL"] = "C.UTF-8";
        options.timeout = 30s;
        return test::run_binary(args, options);
    }

    const ScratchDir& dir_;
    std::string tmux_;
    std::string socket_;
    bool started_ = false;
};

#define START_SCREEN(screen)                                                \
    do {                                                                    \
        if (!(screen).available()) GTEST_SKIP() << "tmux is not installed"; \
        ASSERT_TRUE((screen).started()) << "tmux did not start";            \
    } while (0)

// What each screen shows of its own, whatever the status line says.
constexpr const char* overview_marker = "IN FLIGHT";
constexpr const char* calls_marker = " CALLS  15 calls";
constexpr const char* summary_marker = "wall time";
constexpr const char* help_marker = "switch screens";

// The 0-based column of `text` on the screen's `row` (0-based), or npos; columns are cells.
size_t column_of(const std::string& screen, size_t row, const std::string& text) {
    const std::vector<std::string> lines = test::split_lines(screen);
    if (row >= lines.size()) return std::string::npos;
    const std::string& line = lines[row];
    const size_t at = line.find(text);
    if (at == std::string::npos) return at;
    size_t cells = 0;  // the line's UTF-8 characters before it, all one cell wide here
    for (size_t i = 0; i < at; ++i) cells += (static_cast<unsigned char>(line[i]) & 0xc0) != 0x80;
    return cells;
}

std::string sgr_press(size_t column, size_t row) {
    return "\x1b[<0;" + std::to_string(column + 1) + ";" + std::to_string(row + 1) + "M";
}
std::string sgr_release(size_t column, size_t row) {
    return "\x1b[<0;" + std::to_string(column + 1) + ";" + std::to_string(row + 1) + "m";
}

// The program's standard input: a pseudo-terminal of the test's own, raw, so that the program
// reads exactly the bytes typed, each write in one read, as a terminal emulator sends them (tmux
// in between would decode and re-encode keys and mouse reports).
struct Keyboard : test::TestPty {
    Keyboard() { make_raw(); }
};

// A replay of the demo played to its end, on the Summary screen.
struct EndedReplay {
    ScratchDir dir;
    Keyboard keyboard;
    Screen screen;

    EndedReplay(int columns, int rows, const std::string& env = {})
        : screen(dir, {"--replay", test::demo_path(), "--speed", "1000"}, keyboard.path(), columns, rows, false, env) {}
};

TEST(TerminalInputE2E, APressAndItsReleaseReadTogetherAreAClick) {
    EndedReplay run(120, 40);
    START_SCREEN(run.screen);
    ASSERT_TRUE(run.screen.wait_for(summary_marker)) << run.screen.last();
    EXPECT_EQ(run.screen.flag("#{mouse_sgr_flag}"), "1") << "SGR reports asked for";
    const size_t calls_tab = column_of(run.screen.last(), 1, "3 Calls");
    ASSERT_NE(calls_tab, std::string::npos) << run.screen.last();
    run.keyboard.type(sgr_press(calls_tab + 2, 1) + sgr_release(calls_tab + 2, 1));
    ASSERT_TRUE(run.screen.wait_for(calls_marker)) << run.screen.last();
}

// At 260 columns: an SGR click past column 223 lands where it was made; a click on nothing there,
// and old reports whose column byte is 0 (xterm) or wrapped (rxvt), do nothing, rather than land
// on the first tab at column 0.
TEST(TerminalInputE2E, ClicksPastColumn223LandWhereTheyWereMadeOrNowhere) {
    EndedReplay run(260, 40);
    START_SCREEN(run.screen);
    ASSERT_TRUE(run.screen.wait_for(summary_marker)) << run.screen.last();
    const size_t help = column_of(run.screen.last(), 39, "? Help");
    ASSERT_NE(help, std::string::npos) << run.screen.last();
    ASSERT_GT(help, 223u);

    const size_t empty = 240;
    std::string x10_zero = "\x1b[M ";
    x10_zero += '\0';
    x10_zero += static_cast<char>(32 + 2);
    std::string x10_wrapped = "\x1b[M ";
    x10_wrapped += static_cast<char>((32 + empty + 1) & 0xff);
    x10_wrapped += static_cast<char>(32 + 2);
    run.keyboard.type(sgr_press(empty, 1) + sgr_release(empty, 1));
    run.keyboard.type(x10_zero);
    run.keyboard.type(x10_wrapped);
    // Then a click on the help button, far right: it opens the help over the screen left as it was.
    run.keyboard.type(sgr_press(help + 1, 39) + sgr_release(help + 1, 39));
    ASSERT_TRUE(run.screen.wait_for(help_marker)) << run.screen.last();
    run.keyboard.type("\x1b");
    ASSERT_TRUE(run.screen.wait_gone(help_marker)) << run.screen.last();
    EXPECT_NE(run.screen.last().find(summary_marker), std::string::npos) << "still the Summary\n" << run.screen.last();
    EXPECT_EQ(run.screen.last().find(overview_marker), std::string::npos) << run.screen.last();
}

TEST(TerminalInputE2E, ShiftTabAndTwoEscsInOneRead) {
    EndedReplay run(120, 40);
    START_SCREEN(run.screen);
    ASSERT_TRUE(run.screen.wait_for(summary_marker)) << run.screen.last();
    // Shift+Tab: one screen to the left, whatever the terminal description says of it.
    run.keyboard.type("\x1b[Z");
    ASSERT_TRUE(run.screen.wait_for(calls_marker)) << run.screen.last();
    // Two Escs written at once go back two levels: failures only off, then to the Overview.
    run.keyboard.type("f");
    ASSERT_TRUE(run.screen.wait_for("only retries and failures")) << run.screen.last();
    run.keyboard.type("\x1b\x1b");
    ASSERT_TRUE(run.screen.wait_for(overview_marker)) << run.screen.last();
}

// Keys with Ctrl or Alt are not their letters: on Calls, Ctrl+Q does not quit, Ctrl+E saves
// nothing, Ctrl+F sets no filter, Ctrl+L stays on the screen, Alt+q does not quit. The search prompt
// then edits as a shell line does: Home inserts at the start, End appends, Ctrl+W erases a word.
TEST(TerminalInputE2E, CtrlAndAltKeysAreNotLettersAndThePromptEditsAsALine) {
    EndedReplay run(120, 40);
    START_SCREEN(run.screen);
    ASSERT_TRUE(run.screen.wait_for(summary_marker)) << run.screen.last();
    run.keyboard.type("3");
    ASSERT_TRUE(run.screen.wait_for(calls_marker)) << run.screen.last();
    run.keyboard.type("\x11\x05\x06\x0c\x1bq");
    // Read in order: the prompt showing on Calls says that every key before it was taken.
    run.keyboard.type("/late");
    ASSERT_TRUE(run.screen.wait_for(" / late")) << run.screen.last();
    EXPECT_NE(run.screen.last().find(" CALLS  2 calls  ·  / late"), std::string::npos) << run.screen.last();
    EXPECT_EQ(run.screen.last().find("only"), std::string::npos) << run.screen.last();
    run.keyboard.type("\x1b[Htrans");
    run.keyboard.type("\x1b[F extra");
    ASSERT_TRUE(run.screen.wait_for(" / translate extra")) << run.screen.last();
    run.keyboard.type("\x17\x7f\r");
    ASSERT_TRUE(run.screen.wait_for(" CALLS  1 call  ·  / translate")) << run.screen.last();
    for (const auto& entry : fs::directory_iterator(run.dir.path())) {
        EXPECT_EQ(entry.path().filename().string().rfind("vorda-run", 0), std::string::npos) << entry.path();
    }
}

// Ctrl+Z stops vorda-watch alone, with the terminal given back to the shell; the launched program
// runs on; fg brings the dashboard back, drawn whole.
TEST(TerminalInputE2E, CtrlZStopsTheDashboardAndFgBringsItBack) {
    ScratchDir dir;
    Keyboard keyboard;
    Screen screen(dir,
                  {"--", "python3", std::string(VW_SOURCE_DIR) + "/tests/e2e/fixtures/dashboard_program.py",
                   dir.path().string(), "wait"},
                  keyboard.path(), 120, 40, /*job_control=*/true);
    START_SCREEN(screen);
    ASSERT_TRUE(screen.wait_for("classify_ticket")) << screen.last();
    pid_t program = 0;
    std::ifstream(dir / "program.txt") >> program;
    ASSERT_GT(program, 0);

    keyboard.type("\x1a");
    ASSERT_TRUE(screen.wait_for("vorda-watch stopped: 148")) << screen.last();
    EXPECT_EQ(process_state(screen.vorda_watch_pid()), 'T');
    const char program_state = process_state(program);
    EXPECT_TRUE(program_state == 'S' || program_state == 'R') << program_state;
    EXPECT_EQ(screen.flag("#{alternate_on}"), "0");
    EXPECT_EQ(screen.flag("#{cursor_flag}"), "1");
    EXPECT_EQ(screen.flag("#{mouse_any_flag}"), "0");

    screen.keys({"Enter"});  // fg
    ASSERT_TRUE(screen.wait_flag("#{alternate_on}", "1"));
    ASSERT_TRUE(screen.wait_for("classify_ticket")) << "drawn again\n" << screen.last();
    EXPECT_EQ(screen.flag("#{mouse_any_flag}"), "1");
    // Ctrl+C stops the program; q then quits.
    keyboard.type("\x03");
    ASSERT_TRUE(screen.wait_for("The program has ended")) << screen.last();
    keyboard.type("q");
    ASSERT_TRUE(screen.wait_for("vorda-watch exit status: ")) << screen.last();
}

// A VT100 cannot hide its cursor: it is parked in the bottom-right cell, not left after the
// last cell drawn.
TEST(TerminalInputE2E, ACursorThatCantBeHiddenIsParkedInTheLastCell) {
    EndedReplay run(120, 40, "TERM=vt100");
    START_SCREEN(run.screen);
    ASSERT_TRUE(run.screen.wait_for(summary_marker)) << run.screen.last();
    run.keyboard.type("3");
    ASSERT_TRUE(run.screen.wait_for(calls_marker)) << run.screen.last();
    EXPECT_TRUE(run.screen.wait_flag("#{cursor_x},#{cursor_y}", "119,39"))
        << run.screen.flag("#{cursor_x},#{cursor_y}");
}

// A terminal whose type cannot show the dashboard gets plain lines, and one note that says why.
TEST(TerminalInputE2E, ATerminalWithoutTheBasicsGetsPlainLines) {
    struct Case {
        const char* env;
        const char* note;
    };
    const Case cases[] = {
        {"TERM=dumb",
         "vorda-watch: the terminal (TERM=dumb) can't move its cursor, so the dashboard can't be shown; "
         "writing plain lines instead.\n"},
        {"unset TERM;", "vorda-watch: TERM isn't set, so the dashboard can't be shown; writing plain lines instead.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env);
        ScratchDir dir;
        Keyboard keyboard;
        Screen screen(dir, {"--replay", test::demo_path(), "--speed", "1000"}, keyboard.path(), 120, 40, false, c.env);
        START_SCREEN(screen);
        ASSERT_TRUE(screen.wait_for("vorda-watch exit status: 0")) << screen.last();
        EXPECT_NE(screen.last().find("classify_ticket"), std::string::npos) << "plain lines\n" << screen.last();
        EXPECT_EQ(screen.flag("#{alternate_on}"), "0");
        const std::string err = read_text(dir / "err.txt");
        EXPECT_EQ(err.rfind(c.note, 0), 0u) << err;
    }
}

}  // namespace
}  // namespace vw::test
