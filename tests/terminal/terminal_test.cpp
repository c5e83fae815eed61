// The terminal backend on a pseudo-terminal: key and mouse decoding from the bytes a terminal
// sends, what a draw sends (and that an unchanged frame sends nothing), colours, and the restore,
// ordinary and failsafe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "kit/no_color.hpp"
#include "terminal/failsafe.hpp"
#include "terminal/terminal.hpp"

namespace vw {

// Readable failures.
void PrintTo(const TerminalInput& input, std::ostream* os) {
    if (const auto* k = std::get_if<KeyEvent>(&input)) {
        *os << "key code " << static_cast<int>(k->code) << " ch " << static_cast<uint32_t>(k->ch) << " f"
            << static_cast<int>(k->f_number) << " ctrl " << k->modifiers.ctrl << " alt " << k->modifiers.alt
            << " shift " << k->modifiers.shift;
    } else if (const auto* m = std::get_if<MouseEvent>(&input)) {
        *os << "mouse kind " << static_cast<int>(m->kind) << " button " << static_cast<int>(m->button) << " at "
            << m->column << "," << m->row;
    } else if (std::holds_alternative<ResizeEvent>(input)) {
        *os << "resize";
    } else {
        *os << "ignored";
    }
}

namespace {

using namespace std::chrono_literals;

// A pseudo-terminal of 40 columns and 10 rows: the test plays the terminal on the master side.
class Pty {
public:
    Pty() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
            ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
            return;
        }
        slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave_ < 0) ADD_FAILURE() << "can't open the pseudo-terminal's slave";
        winsize ws{};
        ws.ws_row = 10;
        ws.ws_col = 40;
        ::ioctl(slave_, TIOCSWINSZ, &ws);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~Pty() {
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    int slave() const { return slave_; }

    // What the program sent, read until nothing more comes for `quiet`.
    std::string drain(std::chrono::milliseconds quiet = 100ms) {
        std::string out;
        for (;;) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(quiet.count())) <= 0) break;
            char buf[4096];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }

    // As if typed on the terminal.
    void type(const std::string& bytes) {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    termios settings() const {
        termios t{};
        ::tcgetattr(slave_, &t);
        return t;
    }

private:
    int master_ = -1;
    int slave_ = -1;
};

bool same_settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

std::unique_ptr<Terminal> open_on(Pty& pty, const char* type = "xterm-256color", bool mouse = true) {
    Result<std::unique_ptr<Terminal>> t =
        open_terminal(TerminalOptions{.mouse = mouse, .input_fd = pty.slave(), .output_fd = pty.slave(), .term = type});
    if (!t) {
        ADD_FAILURE() << t.error().text();
        return nullptr;
    }
    return std::move(*t);
}

// The next input event, waiting up to a generous limit (the test machine may be busy).
std::optional<TerminalInput> next_input(Terminal& terminal) {
    Result<std::optional<TerminalInput>> got = terminal.read_input(5000ms);
    if (!got) {
        ADD_FAILURE() << got.error().text();
        return std::nullopt;
    }
    return *got;
}

constexpr Modifiers kCtrl{true, false, false};
constexpr Modifiers kAlt{false, true, false};
constexpr Modifiers kShift{false, false, true};

struct KeyCase {
    const char* name;
    std::string bytes;
    TerminalInput expected;
};

TEST(TerminalInput, DecodesWhatTerminalsSend) {
    const std::vector<KeyCase> cases = {
        {"letter", "q", KeyEvent::character('q')},
        {"capital", "G", KeyEvent::character('G')},
        {"non-ASCII", "é", KeyEvent::character(U'é')},
        {"Ctrl+C", "\x03", KeyEvent::ctrl('c')},
        {"Ctrl+Z", "\x1a", KeyEvent::ctrl('z')},
        {"Enter", "\r", KeyEvent::key(KeyCode::Enter)},
        {"Tab", "\t", KeyEvent::key(KeyCode::Tab)},
        {"Shift+Tab", "\x1b[Z", KeyEvent::key(KeyCode::BackTab)},
        {"Backspace", "\x7f", KeyEvent::key(KeyCode::Backspace)},
        {"Up", "\x1bOA", KeyEvent::key(KeyCode::Up)},
        {"Up, normal cursor mode", "\x1b[A", KeyEvent::key(KeyCode::Up)},
        {"Page down", "\x1b[6~", KeyEvent::key(KeyCode::PageDown)},
        {"Home ESC[1~", "\x1b[1~", KeyEvent::key(KeyCode::Home)},
        {"End ESC[4~", "\x1b[4~", KeyEvent::key(KeyCode::End)},
        {"Home ESC[H", "\x1b[H", KeyEvent::key(KeyCode::Home)},
        {"End ESC[F", "\x1b[F", KeyEvent::key(KeyCode::End)},
        {"Home ESC O H", "\x1bOH", KeyEvent::key(KeyCode::Home)},
        {"End ESC O F", "\x1bOF", KeyEvent::key(KeyCode::End)},
        {"Ctrl+Left", "\x1b[1;5D", KeyEvent::key(KeyCode::Left, kCtrl)},
        {"Shift+Right", "\x1b[1;2C", KeyEvent::key(KeyCode::Right, kShift)},
        {"F1", "\x1bOP", KeyEvent::function_key(1)},
        {"Alt+j", "\x1bj", KeyEvent::character('j', kAlt)},
        {"Alt+Left", "\x1b\x1b[D", KeyEvent::key(KeyCode::Left, kAlt)},
        {"click", "\x1b[<0;5;3M", MouseEvent::left_press(4, 2)},
        {"wheel up", "\x1b[<64;10;1M", MouseEvent::wheel(MouseKind::WheelUp, 9, 0)},
        {"wheel down", "\x1b[<65;1;10M", MouseEvent::wheel(MouseKind::WheelDown, 0, 9)},
        {"button release", "\x1b[<0;5;3m", MouseEvent{MouseKind::Release, MouseButton::Left, 4, 2, {}}},
        {"right button", "\x1b[<2;5;3M", MouseEvent{MouseKind::Press, MouseButton::Right, 4, 2, {}}},
        {"Alt+/", "\x1b/", KeyEvent::character('/', kAlt)},
        {"Ctrl+Q", "\x11", KeyEvent::ctrl('q')},
    };
    Pty pty;
    auto terminal = open_on(pty);
    ASSERT_NE(terminal, nullptr);
    pty.drain();
    for (const KeyCase& c : cases) {
        pty.type(c.bytes);
        std::optional<TerminalInput> got = next_input(*terminal);
        ASSERT_TRUE(got.has_value()) << c.name;
        EXPECT_EQ(*got, c.expected) << c.name;
        // Nothing of the sequence is left over.
        for (;;) {
            Result<std::optional<TerminalInput>> rest = terminal->read_input(0ms);
            ASSERT_TRUE(rest.ok());
            if (!rest->has_value()) break;
            ADD_FAILURE() << c.name << ": left over: " << ::testing::PrintToString(**rest);
        }
    }
    EXPECT_TRUE(terminal->close().restore.ok());
}

TEST(TerminalInput, LoneEscIsEscAndNothingIsNoInput) {
    Pty pty;
    auto terminal = open_on(pty);
    ASSERT_NE(terminal, nullptr);
    Result<std::optional<TerminalInput>> none = terminal->read_input(20ms);
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none->has_value());

    pty.type("\x1b");
    std::optional<TerminalInput> got = next_input(*terminal);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, TerminalInput(KeyEvent::key(KeyCode::Esc)));

    // A burst arrives as separate events, readable without waiting.
    pty.type("jk");
    EXPECT_EQ(next_input(*terminal), std::optional<TerminalInput>(KeyEvent::character('j')));
    Result<std::optional<TerminalInput>> second = terminal->read_input(0ms);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(*second, std::optional<TerminalInput>(KeyEvent::character('k')));
    terminal->close();
}

// A descriptor to wake on (the events' pipe) ends a long wait, with no input, once it has
// something to read, and keys typed meanwhile are still read; without one, only keys end it.
TEST(TerminalInput, AWakeDescriptorEndsTheWaitWithNoInput) {
    Pty pty;
    auto terminal = open_on(pty);
    ASSERT_NE(terminal, nullptr);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    terminal->wake_on(fds[0]);
    const auto before = std::chrono::steady_clock::now();
    Result<std::optional<TerminalInput>> woken = terminal->read_input(60s);
    ASSERT_TRUE(woken.ok());
    EXPECT_FALSE(woken->has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - before, 30s) << "the wait was not cut short";

    // The pipe emptied: a key ends the wait on both.
    char byte = 0;
    ASSERT_EQ(::read(fds[0], &byte, 1), 1);
    pty.type("j");
    EXPECT_EQ(next_input(*terminal), std::optional<TerminalInput>(KeyEvent::character('j')));
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    terminal->wake_on(-1);
    Result<std::optional<TerminalInput>> none = terminal->read_input(20ms);
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none->has_value());
    terminal->close();
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(TerminalInput, ClosedTerminalIsAnError) {
    auto pty = std::make_unique<Pty>();
    auto terminal = open_on(*pty);
    ASSERT_NE(terminal, nullptr);
    // Keep the slave, hang up the master: the terminal has gone.
    const int slave = ::dup(pty->slave());
    pty.reset();
    Result<std::optional<TerminalInput>> got = terminal->read_input(1000ms);
    EXPECT_FALSE(got.ok());
    terminal->close();
    ::close(slave);
}

TEST(TerminalSetUp, EntersFullScreenAndRestoresTheShellSettings) {
    Pty pty;
    const termios before = pty.settings();
    auto terminal = open_on(pty);
    ASSERT_NE(terminal, nullptr);
    EXPECT_EQ(terminal->size(), (TerminalSize{40, 10}));

    const termios raw = pty.settings();
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u) << "keys one by one, unechoed, Ctrl+C as a key";

    // The first flush puts the terminal into the alternate screen with the mouse on.
    Grid grid(40, 10);
    grid.put_text(0, 0, "hello", Style{}, 40);
    ASSERT_TRUE(terminal->draw(grid).ok());
    const std::string shown = pty.drain();
    EXPECT_NE(shown.find("\x1b[?1049h"), std::string::npos);
    EXPECT_NE(shown.find("1000h"), std::string::npos) << "button events reported";
    EXPECT_EQ(shown.find("1003h"), std::string::npos) << "motion not reported";
    EXPECT_NE(shown.find("hello"), std::string::npos);

    const TerminalRestore restored = terminal->close();
    EXPECT_TRUE(restored.restore.ok());
    EXPECT_TRUE(restored.cursor.ok());
    const std::string after = pty.drain();
    EXPECT_NE(after.find("1000l"), std::string::npos) << "mouse reporting off";
    EXPECT_NE(after.find("\x1b[?1049l"), std::string::npos) << "alternate screen left";
    EXPECT_NE(after.find("\x1b[?25h"), std::string::npos) << "cursor shown";
    EXPECT_TRUE(same_settings(pty.settings(), before));

    // Closing again does nothing, and another terminal can be opened afterwards.
    EXPECT_TRUE(terminal->close().restore.ok());
    terminal.reset();
    auto again = open_on(pty);
    ASSERT_NE(again, nullptr);
    again->close();
}

TEST(TerminalSetUp, NoMouseMeansNoMouseReporting) {
    Pty pty;
    auto terminal = open_on(pty, "xterm-256color", /*mouse=*/false);
    ASSERT_NE(terminal, nullptr);
    ASSERT_TRUE(terminal->draw(Grid(40, 10)).ok());
    terminal->close();
    EXPECT_EQ(pty.drain().find("1000h"), std::string::npos);
}

TEST(TerminalSetUp, SecondTerminalAtOnceIsRefused) {
    Pty pty;
    auto first = open_on(pty);
    ASSERT_NE(first, nullptr);
    Result<std::unique_ptr<Terminal>> second = open_terminal(
        TerminalOptions{.mouse = false, .input_fd = pty.slave(), .output_fd = pty.slave(), .term = "xterm"});
    EXPECT_FALSE(second.ok());
    first->close();
}

TEST(TerminalSetUp, RefusesWhatIsNotATerminal) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    Result<std::unique_ptr<Terminal>> t =
        open_terminal(TerminalOptions{.mouse = false, .input_fd = fds[0], .output_fd = fds[1], .term = "xterm"});
    EXPECT_FALSE(t.ok());
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(TerminalDraw, SendsOnlyWhatChanged) {
    Pty pty;
    auto terminal = open_on(pty);
    ASSERT_NE(terminal, nullptr);
    Grid grid(40, 10);
    for (uint16_t y = 0; y < 10; ++y) grid.put_text(0, y, "row " + std::to_string(y) + " of the frame", Style{}, 40);
    ASSERT_TRUE(terminal->draw(grid).ok());
    pty.drain();

    ASSERT_TRUE(terminal->draw(grid).ok());
    EXPECT_EQ(pty.drain(), "") << "an unchanged frame sends nothing";

    grid.put_text(0, 5, "X", Style{}, 40);
    ASSERT_TRUE(terminal->draw(grid).ok());
    const std::string change = pty.drain();
    EXPECT_NE(change.find('X'), std::string::npos);
    EXPECT_EQ(change.find("row"), std::string::npos) << "the rest is not sent again";
    EXPECT_LT(change.size(), 40u);
    terminal->close();
}

// After invalidate() (Ctrl+L) the same frame is sent again whole, over a cleared screen.
TEST(TerminalDraw, InvalidateSendsEveryCellAgain) {
    Pty pty;
    auto terminal = open_on(pty);
    ASSERT_NE(terminal, nullptr);
    Grid grid(40, 10);
    grid.put_text(0, 3, "first row", Style{}, 40);
    grid.put_text(0, 8, "last row", Style{}, 40);
    ASSERT_TRUE(terminal->draw(grid).ok());
    pty.drain();
    terminal->invalidate();
    ASSERT_TRUE(terminal->draw(grid).ok());
    const std::string again = pty.drain();
    EXPECT_NE(again.find("\x1b[2J"), std::string::npos) << "the screen is cleared";
    EXPECT_NE(again.find("first row"), std::string::npos);
    EXPECT_NE(again.find("last row"), std::string::npos);
    ASSERT_TRUE(terminal->draw(grid).ok());
    EXPECT_EQ(pty.drain(), "") << "once";
    terminal->close();
}

TEST(TerminalDraw, WideCharactersKeepTheirColumns) {
    Pty pty;
    auto terminal = open_on(pty);
    ASSERT_NE(terminal, nullptr);
    Grid grid(40, 10);
    grid.put_text(0, 0, "日本x", Style{}, 40);
    ASSERT_TRUE(terminal->draw(grid).ok());
    const std::string out = pty.drain();
    EXPECT_NE(out.find("日本x"), std::string::npos);
    terminal->close();
}

// Whether any SGR sequence in `out` sets a foreground or background colour (the defaults, 39 and
// 49, do not count).
bool sets_a_colour(const std::string& out) {
    for (size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
        size_t end = at + 2;
        while (end < out.size() && (std::isdigit(static_cast<unsigned char>(out[end])) || out[end] == ';')) ++end;
        if (end >= out.size() || out[end] != 'm') continue;
        std::string params = out.substr(at + 2, end - at - 2) + ";";
        for (size_t p = 0, q; (q = params.find(';', p)) != std::string::npos; p = q + 1) {
            if (q == p) continue;
            const int v = std::stoi(params.substr(p, q - p));
            if ((v >= 30 && v <= 38) || (v >= 40 && v <= 48) || (v >= 90 && v <= 97) || (v >= 100 && v <= 107))
                return true;
        }
    }
    return false;
}

// Colour choices are fixed once per process (the no-colour answer), so each check runs in a
// fresh one: draws a cell in colour 215 on 237, bold, on a terminal of the given type, and exits
// 0 when what was sent (and the no-colour answer) match the expectation.
void check_colours(const char* type, bool expect_colour, const char* no_color_env = nullptr) {
    // As the entry does with the NO_COLOR environment variable.
    if (no_color_requested(no_color_env)) set_no_color(true);
    Pty pty;
    auto t =
        open_terminal(TerminalOptions{.mouse = false, .input_fd = pty.slave(), .output_fd = pty.slave(), .term = type});
    if (!t) _exit(3);
    Grid grid(40, 10);
    grid.put_text(0, 0, "C", Style{215, 237, kBold}, 40);
    if (!(*t)->draw(grid).ok()) _exit(4);
    const std::string out = pty.drain();
    (*t)->close();
    const bool indexed = out.find("38;5;215") != std::string::npos && out.find("48;5;237") != std::string::npos;
    const bool any_colour = sets_a_colour(out);
    const bool bold = out.find("\x1b[1m") != std::string::npos || out.find("[0;1") != std::string::npos ||
                      out.find(";1m") != std::string::npos || out.find(";1;") != std::string::npos;
    std::fprintf(stderr, "indexed=%d any_colour=%d bold=%d no_color=%d\n", indexed, any_colour, bold, no_color());
    const bool ok = expect_colour ? (indexed && !no_color()) : (!any_colour && no_color());
    _exit(ok && bold ? 0 : 1);
}

class TerminalColours : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(TerminalColours, XtermIndicesOnA256ColourTerminal) {
    EXPECT_EXIT(check_colours("xterm-256color", true), ::testing::ExitedWithCode(0), "");
}

TEST_F(TerminalColours, NoColorAsksForNone) {
    EXPECT_EXIT(check_colours("xterm-256color", false, "1"), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(check_colours("xterm-256color", true, ""), ::testing::ExitedWithCode(0), "") << "empty: colours";
}

TEST_F(TerminalColours, FewerColoursMeanTheNoColourStyles) {
    EXPECT_EXIT(check_colours("xterm", false), ::testing::ExitedWithCode(0), "");
}

TEST(TerminalFailsafe, RestoresWithoutTheLibrary) {
    Pty pty;
    const termios before = pty.settings();
    auto terminal = open_on(pty);
    ASSERT_NE(terminal, nullptr);
    ASSERT_TRUE(terminal->draw(Grid(40, 10)).ok());
    pty.drain();

    restore_terminal_now();
    const std::string out = pty.drain();
    EXPECT_NE(out.find("\x1b[?1000l"), std::string::npos);
    EXPECT_NE(out.find("\x1b[?1049l"), std::string::npos);
    EXPECT_NE(out.find("\x1b[?25h"), std::string::npos);
    EXPECT_TRUE(same_settings(pty.settings(), before));

    // Once per arming: a second call writes nothing.
    restore_terminal_now();
    EXPECT_EQ(pty.drain(), "");
    terminal->close();
    // After an ordinary close it stays quiet too.
    restore_terminal_now();
    pty.drain();
    restore_terminal_now();
    EXPECT_EQ(pty.drain(), "");
}

TEST(TerminalSuspend, GivesTheShellItsSettingsAndTakesThemBack) {
    Pty pty;
    const termios before = pty.settings();
    auto terminal = open_on(pty);
    ASSERT_NE(terminal, nullptr);
    Grid grid(40, 10);
    grid.put_text(0, 0, "frame", Style{}, 40);
    ASSERT_TRUE(terminal->draw(grid).ok());
    pty.drain();

    ASSERT_TRUE(terminal->suspend().ok());
    EXPECT_TRUE(same_settings(pty.settings(), before));
    EXPECT_NE(pty.drain().find("\x1b[?1049l"), std::string::npos);

    ASSERT_TRUE(terminal->resume().ok());
    EXPECT_EQ(pty.settings().c_lflag & (ICANON | ECHO), 0u);
    ASSERT_TRUE(terminal->draw(grid).ok());
    const std::string back = pty.drain();
    EXPECT_NE(back.find("\x1b[?1049h"), std::string::npos);
    EXPECT_NE(back.find("frame"), std::string::npos) << "everything is drawn again";
    terminal->close();
    EXPECT_TRUE(same_settings(pty.settings(), before));
}

}  // namespace
}  // namespace vw
