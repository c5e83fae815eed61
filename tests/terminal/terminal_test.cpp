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

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "kit/no_color.hpp"
#include "kit/palette.hpp"
#include "terminal/failsafe.hpp"
#include "terminal/terminal.hpp"
#include "test_pty.hpp"
#include "text/utf8.hpp"

namespace vw {

// Readable failures.
void PrintTo(const TerminalInput& input, std::ostream* os) {
    // Googletest finds this overload by argument-dependent lookup, so it belongs in vw itself and
    // not in the unnamed namespace below. The code point is printed as a number, which also shows
    // control and non-ASCII characters plainly.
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
class Pty : public test::TestPty {
public:
    Pty() : TestPty(40, 10) {}
    // What the program sent, read until nothing more comes for `quiet`.
    std::string drain(std::chrono::milliseconds quiet = 100ms) { return TestPty::drain(quiet); }
};

using test::same_settings;

std::unique_ptr<Terminal> open_on(Pty& pty, const char* type = "xterm-256color", bool mouse = true) {
    // Input and output are the same slave, as in a shell where both are the one terminal. On
    // failure the reason is recorded and null comes back, so callers check the pointer before
    // using it.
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
    // read_input has two layers: the Result fails on an error, and the optional is empty when the
    // time ran out. Both come back from here as nullopt, but only an error adds a failure, so
    // callers must still check for a value.
    Result<std::optional<TerminalInput>> got = terminal.read_input(5000ms);
    if (!got) {
        ADD_FAILURE() << got.error().text();
        return std::nullopt;
    }
    return *got;
}

constexpr Modifiers with_ctrl{true, false, false};
constexpr Modifiers with_alt{false, true, false};
constexpr Modifiers with_shift{false, false, true};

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
        {"Ctrl+Left", "\x1b[1;5D", KeyEvent::key(KeyCode::Left, with_ctrl)},
        {"Shift+Right", "\x1b[1;2C", KeyEvent::key(KeyCode::Right, with_shift)},
        {"F1", "\x1bOP", KeyEvent::function_key(1)},
        {"Alt+j", "\x1bj", KeyEvent::character('j', with_alt)},
        {"Alt+Left", "\x1b\x1b[D", KeyEvent::key(KeyCode::Left, with_alt)},
        {"click", "\x1b[<0;5;3M", MouseEvent::left_press(4, 2)},
        {"wheel up", "\x1b[<64;10;1M", MouseEvent::wheel(MouseKind::WheelUp, 9, 0)},
        {"wheel down", "\x1b[<65;1;10M", MouseEvent::wheel(MouseKind::WheelDown, 0, 9)},
        {"button release", "\x1b[<0;5;3m", MouseEvent{MouseKind::Release, MouseButton::Left, 4, 2, {}}},
        {"right button", "\x1b[<2;5;3M", MouseEvent{MouseKind::Press, MouseButton::Right, 4, 2, {}}},
        {"Alt+/", "\x1b/", KeyEvent::character('/', with_alt)},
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
    // Running out of time is a success with an empty optional, not an error.
    Result<std::optional<TerminalInput>> none = terminal->read_input(20ms);
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none->has_value());

    // ESC also begins the longer sequences, so it can be reported as a key only once nothing
    // follows it. It is read back before "jk" is typed, because ESC directly followed by "j" is
    // Alt+j.
    pty.type("\x1b");
    std::optional<TerminalInput> got = next_input(*terminal);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, TerminalInput(KeyEvent::key(KeyCode::Esc)));

    // A burst arrives as separate events, readable without waiting.
    pty.type("jk");
    EXPECT_EQ(next_input(*terminal), std::optional<TerminalInput>(KeyEvent::character('j')));
    // Both letters came in one write, so "k" must be available at once although the first read
    // returned only "j".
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
    // The Pty is held by pointer so that it can be destroyed while the terminal is still open.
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
    // Taken before opening, as the reference for the comparison after close().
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
    // Only the end of the sequence is searched for, so the mode may be sent alone or as the last
    // in a list of modes.
    EXPECT_NE(shown.find("1000h"), std::string::npos) << "button events reported";
    EXPECT_EQ(shown.find("1003h"), std::string::npos) << "motion not reported";
    EXPECT_NE(shown.find("hello"), std::string::npos);

    // The result has separate outcomes for the restore and for the cursor, and both must succeed.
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
    // The closed object is destroyed before the next one is opened, so its destructor must cope
    // with a terminal that has already been closed.
    terminal.reset();
    auto again = open_on(pty);
    ASSERT_NE(again, nullptr);
    again->close();
}

TEST(TerminalSetUp, NoMouseMeansNoMouseReporting) {
    Pty pty;
    auto terminal = open_on(pty, "xterm-256color", /*mouse=*/false);
    ASSERT_NE(terminal, nullptr);
    // The set-up sequences go out with the first draw, so without a draw the missing mouse mode
    // would prove nothing. Nothing is drained until after close(), so the check covers the
    // terminal's whole life.
    ASSERT_TRUE(terminal->draw(Grid(40, 10)).ok());
    terminal->close();
    EXPECT_EQ(pty.drain().find("1000h"), std::string::npos);
}

TEST(TerminalSetUp, SecondTerminalAtOnceIsRefused) {
    Pty pty;
    auto first = open_on(pty);
    ASSERT_NE(first, nullptr);
    // The refusal must come while the first terminal is open, even though the options differ in
    // mouse and terminal type.
    Result<std::unique_ptr<Terminal>> second = open_terminal(
        TerminalOptions{.mouse = false, .input_fd = pty.slave(), .output_fd = pty.slave(), .term = "xterm"});
    EXPECT_FALSE(second.ok());
    first->close();
}

TEST(TerminalSetUp, RefusesWhatIsNotATerminal) {
    // Both ends of a pipe are valid, open descriptors, so the refusal has to come from their not
    // being a terminal.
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
    // Every row contains the word "row", so finding it in later output would show that unchanged
    // text was sent again.
    for (uint16_t y = 0; y < 10; ++y) grid.put_text(0, y, "row " + std::to_string(y) + " of the frame", Style{}, 40);
    ASSERT_TRUE(terminal->draw(grid).ok());
    // The first frame is taken out here so that the next drain sees only what the second draw
    // sends.
    pty.drain();

    ASSERT_TRUE(terminal->draw(grid).ok());
    EXPECT_EQ(pty.drain(), "") << "an unchanged frame sends nothing";

    // Only one cell changes: the "r" of "row 5 of the frame" becomes "X".
    grid.put_text(0, 5, "X", Style{}, 40);
    ASSERT_TRUE(terminal->draw(grid).ok());
    const std::string change = pty.drain();
    EXPECT_NE(change.find('X'), std::string::npos);
    EXPECT_EQ(change.find("row"), std::string::npos) << "the rest is not sent again";
    // Forty bytes leave room for a cursor move and some attributes around the one letter. The ten
    // rows together hold 180 characters of text, so a full redraw can't pass.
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
    // Each of the two ideographs takes two columns, so "x" belongs in column 4. Finding the text
    // unbroken in the output shows that no filler and no cursor move was sent between the
    // characters.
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
        // Only a sequence of digits and semicolons that ends in "m" is an SGR. A sequence such as
        // ESC[?1049h stops the scan at "?" and is passed over.
        if (end >= out.size() || out[end] != 'm') continue;
        // The added semicolon ends the last parameter too, so the loop needs no special case:
        // "0;1" becomes "0;1;" and gives 0, then 1.
        std::string params = out.substr(at + 2, end - at - 2) + ";";
        for (size_t p = 0, q; (q = params.find(';', p)) != std::string::npos; p = q + 1) {
            // An empty parameter, as in ESC[m, is skipped because std::stoi throws when there are
            // no digits.
            if (q == p) continue;
            const int v = std::stoi(params.substr(p, q - p));
            // 38 and 48 introduce an extended colour. Returning at once means the numbers behind
            // them, such as 5 and 215, are never taken for parameters of their own.
            if ((v >= 30 && v <= 38) || (v >= 40 && v <= 48) || (v >= 90 && v <= 97) || (v >= 100 && v <= 107))
                return true;
        }
    }
    return false;
}

// The parameters of every SGR sequence in `out`, each sequence's as a list.
std::vector<std::vector<int>> sgr_sequences(const std::string& out) {
    std::vector<std::vector<int>> all;
    for (size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
        size_t end = at + 2;
        while (end < out.size() && (std::isdigit(static_cast<unsigned char>(out[end])) || out[end] == ';')) ++end;
        if (end >= out.size() || out[end] != 'm') continue;
        std::vector<int> params;
        const std::string text = out.substr(at + 2, end - at - 2) + ";";
        for (size_t p = 0, q; (q = text.find(';', p)) != std::string::npos; p = q + 1) {
            params.push_back(q == p ? 0 : std::stoi(text.substr(p, q - p)));
        }
        all.push_back(std::move(params));
    }
    return all;
}

bool sends_sgr(const std::string& out, int param) {
    for (const auto& seq : sgr_sequences(out)) {
        if (std::find(seq.begin(), seq.end(), param) != seq.end()) return true;
    }
    return false;
}

// Answers typed before the terminal is opened may reach the line discipline while it still
// echoes; a terminal's real answers come after the query, when nothing echoes.
void no_echo(int fd) {
    termios t{};
    ::tcgetattr(fd, &t);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(fd, TCSANOW, &t);
}

struct ColourCase {
    const char* what;
    const char* type;
    std::string answers;  // waiting as the terminal's answers to the colour query
    const char* no_color_env = nullptr;
    const char* colorfgbg = nullptr;
    Palette palette = Palette::Dark256;
    std::vector<std::string> sent = {};  // what drawing the look sends
};

// The palette is fixed once per process, so each check runs in a fresh one: opens a terminal
// of the case's type with its answers waiting, draws a cell in the selected row's look and one
// in the active tab's, and exits 0 when the palette fixed and what was sent are the case's.
void check_colours(const ColourCase& c) {
    // As the entry does with the NO_COLOR environment variable.
    if (no_color_requested(c.no_color_env)) set_no_color(true);
    if (c.colorfgbg != nullptr)
        ::setenv("COLORFGBG", c.colorfgbg, 1);
    else
        ::unsetenv("COLORFGBG");
    Pty pty;
    no_echo(pty.slave());
    pty.type(c.answers);
    auto t = open_terminal(
        TerminalOptions{.mouse = false, .input_fd = pty.slave(), .output_fd = pty.slave(), .term = c.type});
    if (!t) _exit(3);
    Grid grid(40, 10);
    grid.put_text(0, 0, "S", look_style(Look::SelectedRow), 40);
    grid.put_text(0, 1, "T", look_style(Look::ActiveTab), 40);
    if (!(*t)->draw(grid).ok()) _exit(4);
    const std::string out = pty.drain();
    // The answers went to the query, none to the keys.
    auto input = (*t)->read_input(std::chrono::milliseconds(0));
    (*t)->close();
    bool ok = run_palette() == c.palette && input && !*input;
    for (const std::string& bytes : c.sent) ok = ok && out.find(bytes) != std::string::npos;
    if (c.palette == Palette::NoColour) ok = ok && !sets_a_colour(out) && sends_sgr(out, 7);
    // Asked only where colours are to be chosen.
    const bool asked = out.find("\x1b]11;?") != std::string::npos;
    ok = ok && asked == (c.no_color_env == nullptr || c.no_color_env[0] == '\0');
    std::fprintf(stderr, "palette=%d asked=%d sent=%s\n", static_cast<int>(run_palette()), asked,
                 to_valid_utf8(out).c_str());
    _exit(ok ? 0 : 1);
}

class TerminalColours : public ::testing::Test {
protected:
    // The threadsafe style runs the test binary again for each death test instead of only forking,
    // so the child does not inherit a no-colour answer from this process.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(TerminalColours, APaletteForTheColoursAndTheBackground) {
    const std::string white = "\x1b]11;rgb:ffff/ffff/ffff\x1b\\\x1b[?64;1;2c";
    const std::string black = "\x1b]11;rgb:0000/0000/0000\x07\x1b[?64;1;2c";
    const ColourCase cases[] = {
        {"256 colours, no answer: dark",
         "xterm-256color",
         "",
         nullptr,
         nullptr,
         Palette::Dark256,
         {"38;5;254", "48;5;236", "38;5;16", "48;5;215"}},
        {"256 colours on white", "xterm-256color", white, nullptr, nullptr, Palette::Light256, {"38;5;16", "48;5;254"}},
        {"256 colours on black", "xterm-256color", black, nullptr, nullptr, Palette::Dark256, {"48;5;236"}},
        {"NO_COLOR asks for none", "xterm-256color", "", "1", nullptr, Palette::NoColour},
        {"an empty NO_COLOR keeps colours", "xterm-256color", "", "", nullptr, Palette::Dark256, {"48;5;236"}},
        // Eight colours (xterm's own description): the basic ones, white on blue for the selection.
        {"8 colours", "xterm", "", nullptr, nullptr, Palette::Dark8, {"\x1b[37m", "\x1b[44m", "\x1b[30m", "\x1b[43m"}},
        {"8 colours on white", "xterm", white, nullptr, nullptr, Palette::Light8, {"\x1b[44m"}},
        {"16 colours", "xterm-16color", "", nullptr, nullptr, Palette::Dark16, {"\x1b[97m", "\x1b[44m"}},
        {"16 colours, COLORFGBG light", "xterm-16color", "", nullptr, "0;15", Palette::Light16, {"\x1b[44m"}},
        {"the answer wins over COLORFGBG", "xterm-256color", black, nullptr, "0;15", Palette::Dark256},
    };
    for (const ColourCase& c : cases) {
        EXPECT_EXIT(check_colours(c), ::testing::ExitedWithCode(0), "") << c.what;
    }
}

TEST_F(TerminalColours, NoColoursNoQuestion) {
    // A terminal without colours has no palette to choose, so it is not asked.
    const auto check = [] {
        Pty pty;
        auto t = open_terminal(
            TerminalOptions{.mouse = false, .input_fd = pty.slave(), .output_fd = pty.slave(), .term = "vt100"});
        if (!t) _exit(3);
        const std::string out = pty.drain();
        (*t)->close();
        _exit(run_palette() == Palette::NoColour && out.find("\x1b]11;?") == std::string::npos ? 0 : 1);
    };
    EXPECT_EXIT(check(), ::testing::ExitedWithCode(0), "");
}

TEST_F(TerminalColours, KeysAfterTheAnswersStillArrive) {
    // The answers are read before the library reads a key; a key typed once the terminal is open
    // is the first input.
    const auto check = [] {
        Pty pty;
        no_echo(pty.slave());
        pty.type("\x1b]11;rgb:ffff/ffff/ffff\x07\x1b[?1;2c");
        auto t = open_terminal(TerminalOptions{
            .mouse = false, .input_fd = pty.slave(), .output_fd = pty.slave(), .term = "xterm-256color"});
        if (!t) _exit(3);
        pty.type("q");
        auto input = (*t)->read_input(std::chrono::milliseconds(5000));
        (*t)->close();
        const auto* key = input && *input ? std::get_if<KeyEvent>(&**input) : nullptr;
        _exit(key != nullptr && key->ch == U'q' && !key->modifiers.alt && run_palette() == Palette::Light256 ? 0 : 1);
    };
    EXPECT_EXIT(check(), ::testing::ExitedWithCode(0), "");
}

TEST_F(TerminalColours, DimWhereTheTerminalShowsItItalicsWhereItCannot) {
    struct Case {
        const char* type;
        int sent;  // the SGR parameter a dim cell is sent with
        int not_sent;
    };
    // kitty's description has dim but leaves it out of its combined attribute sequence, which the
    // library sends attributes through; rxvt-unicode's has no dim at all.
    const Case cases[] = {
        {"xterm-256color", 2, 3},
        {"xterm-kitty", 3, 2},
        {"rxvt-unicode-256color", 3, 2},
    };
    for (const Case& c : cases) {
        const auto check = [&c] {
            set_no_color(true);
            Pty pty;
            auto t = open_terminal(
                TerminalOptions{.mouse = false, .input_fd = pty.slave(), .output_fd = pty.slave(), .term = c.type});
            if (!t) _exit(3);
            pty.drain();
            Grid grid(40, 10);
            grid.put_text(0, 0, "muted", attr_style(Attr::Dim), 40);
            if (!(*t)->draw(grid).ok()) _exit(4);
            const std::string out = pty.drain();
            (*t)->close();
            std::fprintf(stderr, "sent=%s\n", to_valid_utf8(out).c_str());
            _exit(sends_sgr(out, c.sent) && !sends_sgr(out, c.not_sent) ? 0 : 1);
        };
        EXPECT_EXIT(check(), ::testing::ExitedWithCode(0), "") << c.type;
    }
}

TEST(TerminalFailsafe, RestoresWithoutTheLibrary) {
    Pty pty;
    const termios before = pty.settings();
    auto terminal = open_on(pty);
    ASSERT_NE(terminal, nullptr);
    ASSERT_TRUE(terminal->draw(Grid(40, 10)).ok());
    pty.drain();

    // Called while the Terminal is still open, as on a sudden end of the program. The drain before
    // it ensures that the sequences found below come from this call.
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
    // Whatever close() sent is still waiting in the pseudo-terminal, so it is taken out before the
    // last call is checked for silence.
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

    // Suspending must undo as much as closing does, settings and alternate screen alike, but the
    // object stays usable for resume().
    ASSERT_TRUE(terminal->suspend().ok());
    EXPECT_TRUE(same_settings(pty.settings(), before));
    EXPECT_NE(pty.drain().find("\x1b[?1049l"), std::string::npos);

    ASSERT_TRUE(terminal->resume().ok());
    EXPECT_EQ(pty.settings().c_lflag & (ICANON | ECHO), 0u);
    // The grid is the same as before, and an unchanged frame normally sends nothing. After a
    // resume the screen may hold the shell's output, so the last frame must be forgotten and drawn
    // in full.
    ASSERT_TRUE(terminal->draw(grid).ok());
    const std::string back = pty.drain();
    EXPECT_NE(back.find("\x1b[?1049h"), std::string::npos);
    EXPECT_NE(back.find("frame"), std::string::npos) << "everything is drawn again";
    terminal->close();
    // The settings to return to must survive the suspend and resume; raw settings saved by mistake
    // on the way would show here.
    EXPECT_TRUE(same_settings(pty.settings(), before));
}

}  // namespace
}  // namespace vw
