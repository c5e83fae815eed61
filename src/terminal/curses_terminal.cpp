// The terminal over ncurses: set-up and restore, the grid flushed through ncurses' minimal update,
// input read with a time limit.
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sys/posix.hpp"
#include "sys/tty.hpp"
#include "terminal/curses_colours.hpp"
#include "terminal/failsafe.hpp"
#include "terminal/input_decoder.hpp"
#include "terminal/terminal.hpp"
#include "terminal/write_deadline.hpp"
#include "text/base64.hpp"
#include "text/utf8.hpp"

namespace vw {

namespace {

// ncurses keeps one current screen per process: a second terminal would share it.
std::atomic<bool> g_terminal_open{false};

// How long an Esc, or half a key's sequence, waits for the rest; short, so that Esc answers at
// once. ESCDELAY in the environment sets it, as with other terminal programs.
constexpr int esc_delay_ms = 25;
// Button presses, releases and the wheel (mode 1000), reported in the SGR encoding (mode 1006),
// which tells every column and row: asked for whatever the terminal description names, since
// many descriptions name only the old encoding, which cannot tell a column past 223. Motion stays
// off (no mode 1002 or 1003).
constexpr std::string_view mouse_on_bytes = "\x1b[?1000h\x1b[?1006h";
// Mouse reporting off in every encoding a terminal may have been switched to; modes that were
// never on are ignored by the terminal.
// How long one frame's writes may hold the loop when the terminal does not read, and the most a
// repaint after such a cut may take (the budget doubles while the terminal stays slow), short
// enough that a stop signal is still acted on within half a second.
constexpr std::chrono::milliseconds frame_budget{100};
constexpr std::chrono::milliseconds slow_frame_budget{400};
// For leaving full-screen mode: the restore is worth a little more waiting.
constexpr std::chrono::milliseconds restore_budget{250};
constexpr std::string_view mouse_off_bytes = "\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1005l\x1b[?1006l\x1b[?1015l";

// A string capability of the terminal description, or "" when it has none.
std::string capability(const char* name) {
    const char* s = tigetstr(name);
    // (char*)-1 is how the library says "not a string capability".
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};  // NOLINT(performance-no-int-to-ptr)
    return s;
}

// Characters need a UTF-8 character type for the box and block characters to be drawn; only the
// character type changes, so that numbers keep printing the same everywhere else.
void choose_character_type() {
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    if (codeset != nullptr && std::string_view(codeset) == "UTF-8") return;
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "C.utf8");
}

// A descriptor of our own for the library's stdio stream, so that closing the stream leaves the
// caller's descriptor open; never passed on to a launched program.
FILE* stream_on(int fd, const char* mode) {
    Result<posix::UniqueFd> copy = posix::duplicate_above(fd, 3);
    if (!copy) return nullptr;
    FILE* f = ::fdopen(copy->get(), mode);
    if (f != nullptr) copy->release();  // the stream owns it from here on
    return f;
}

class CursesTerminal final : public Terminal {
public:
    // `owned_fd`: a descriptor opened for this terminal, closed with it (or none).
    CursesTerminal(int in_fd, int out_fd, posix::UniqueFd owned_fd)
        : in_fd_(in_fd), out_fd_(out_fd), owned_fd_(std::move(owned_fd)) {}
    ~CursesTerminal() override { close(); }

    CursesTerminal(const CursesTerminal&) = delete;
    CursesTerminal& operator=(const CursesTerminal&) = delete;

    Status open(const TerminalOptions& options);

    TerminalSize size() const override {
        const int cols = getmaxx(stdscr);
        const int rows = getmaxy(stdscr);
        return TerminalSize{static_cast<std::uint16_t>(std::clamp(cols, 0, 0xffff)),
                            static_cast<std::uint16_t>(std::clamp(rows, 0, 0xffff))};
    }

    Status draw(const Grid& grid) override;
    bool frame_pending() const override { return frame_pending_; }
    Result<std::optional<TerminalInput>> read_input(std::chrono::milliseconds wait) override;
    void wake_on(int fd) override { wake_fd_ = fd; }
    Status copy_to_clipboard(std::string_view text) override;
    Status suspend() override;
    Status resume() override;
    void invalidate() override { repaint_ = true; }
    TerminalRestore close() override;

private:
    // Reads what the terminal has sent into the decoder, waiting up to `ms` for it (and for the
    // wake descriptor): whether anything came; an error when the terminal has gone.
    Result<bool> read_bytes(int ms, bool with_wake);
    // A size change seen since the last look: the screen takes the new size.
    bool resized();
    // Writes terminal modes of our own (mouse reporting) between frames; false when the terminal
    // did not take them in time.
    bool send(std::string_view bytes);
    // Mouse reporting off, inside a write that is already bounded; errors ignored.
    void mouse_off() {
        std::fflush(out_);
        std::fwrite(mouse_off_bytes.data(), 1, mouse_off_bytes.size(), out_);
        std::fflush(out_);
    }
    void put_cell(std::uint16_t x, std::uint16_t y, const Cell& cell, bool wide);
    void release_screen();
    bool input_gone() const;
    bool output_ready() const;
    // Runs `write` within `budget` (see WriteDeadline); false when it was cut short, in which
    // case the screen is repainted once the terminal takes output again.
    bool within(std::chrono::milliseconds budget, const std::function<void()>& write);

    int in_fd_;
    int wake_fd_ = -1;
    int out_fd_;
    posix::UniqueFd owned_fd_;
    FILE* in_ = nullptr;
    FILE* out_ = nullptr;
    SCREEN* screen_ = nullptr;
    termios shell_settings_{};
    std::string reset_;  // what the failsafe writes
    InputDecoder decoder_;
    int esc_delay_ms_ = esc_delay_ms;
    std::optional<Error> read_error_;  // the terminal went while held bytes were being completed
    TerminalSize known_size_;
    bool colours_ = false;
    attr_t dim_ = A_DIM;  // what dim text is drawn with
    bool mouse_ = false;
    bool cursor_hidden_ = false;
    bool suspended_ = false;
    bool closed_ = false;
    // What the screen shows, cell for cell, so that an unchanged frame costs one comparison per
    // cell and no output; emptied to force a full repaint.
    std::vector<Cell> shown_;
    std::uint16_t shown_width_ = 0;
    std::uint16_t shown_height_ = 0;
    bool repaint_ = true;
    std::unique_ptr<WriteDeadline> deadline_;
    std::chrono::milliseconds frame_budget_ = frame_budget;
    bool stalled_ = false;  // a write was cut short: wait for the terminal to take output again
    bool frame_pending_ = false;
};

Status CursesTerminal::open(const TerminalOptions& options) {
    Result<termios> settings = posix::terminal_settings(out_fd_);
    if (!settings) return settings.error().wrap("can't read the terminal's settings");
    shell_settings_ = *settings;
    choose_character_type();
    in_ = stream_on(in_fd_, "r");
    out_ = stream_on(out_fd_, "w");
    if (in_ == nullptr || out_ == nullptr) {
        const int err = errno;
        release_screen();
        return Error("can't open the terminal", posix::errno_text(err));
    }
    const char* type = options.term ? options.term->c_str() : std::getenv("TERM");
    screen_ = newterm(type, out_, in_);
    if (screen_ == nullptr) {
        release_screen();
        return Error("can't set up the terminal", std::string("unknown or unusable terminal type ") +
                                                      (type != nullptr ? to_valid_utf8(type) : std::string("(none)")));
    }
    set_term(screen_);
    Result<std::unique_ptr<WriteDeadline>> deadline = WriteDeadline::watch(::fileno(out_));
    if (!deadline) {
        endwin();
        release_screen();
        return deadline.error();
    }
    deadline_ = std::move(*deadline);
    if (const char* delay = std::getenv("ESCDELAY"); delay != nullptr && *delay != '\0') {
        esc_delay_ms_ = std::clamp(std::atoi(delay), 0, 1000);
    }
    // Input is read here, not by the library: it must not cut an update short to look for it.
    typeahead(-1);
    // The settings wait for the terminal to take what was written before them.
    bool raw_mode = false;
    const bool in_time = within(restore_budget, [&] {
        raw_mode = raw() != ERR && noecho() != ERR && nonl() != ERR && keypad(stdscr, TRUE) != ERR;
    });
    if (!raw_mode) {
        endwin();
        release_screen();
        return Error("can't set up the terminal", in_time ? "raw mode refused" : "the terminal does not take output");
    }
    intrflush(stdscr, FALSE);
    meta(stdscr, TRUE);
    leaveok(stdscr, TRUE);
    within(restore_budget, [&] { cursor_hidden_ = curs_set(0) != ERR; });
    // A terminal that cannot hide its cursor (a VT100) has it parked in the bottom-right cell
    // after every update, rather than left after the last cell drawn.
    if (!cursor_hidden_) leaveok(stdscr, FALSE);
    known_size_ = size();

    // The palette for the terminal's colours and background; the library has read no key yet, so
    // the terminal's answer to the question is read before any key is.
    colours_ = set_up_colours(in_fd_, out_fd_);
    dim_ = dim_attribute();

    // A terminal whose description names no mouse key sends no mouse reports; that is not an
    // error.
    if (options.mouse && (!capability("kmous").empty() || !capability("XM").empty())) mouse_ = send(mouse_on_bytes);

    reset_ = (mouse_ ? std::string(mouse_off_bytes) : std::string()) + capability("sgr0") + capability("rmcup") +
             capability("cnorm") + capability("rmkx");
    arm_terminal_failsafe(out_fd_, reset_, shell_settings_);
    return ok_status();
}

void CursesTerminal::release_screen() {
    deadline_.reset();
    if (screen_ != nullptr) delscreen(screen_);
    screen_ = nullptr;
    if (in_ != nullptr) std::fclose(in_);
    if (out_ != nullptr) std::fclose(out_);
    in_ = nullptr;
    out_ = nullptr;
}

void CursesTerminal::put_cell(std::uint16_t x, std::uint16_t y, const Cell& cell, bool wide) {
    wchar_t text[CCHARW_MAX + 1] = {};
    size_t n = 0;
    const std::string_view bytes = cell.text();
    for (size_t pos = 0; pos < bytes.size() && n < CCHARW_MAX;)
        text[n++] = static_cast<wchar_t>(decode_utf8(bytes, pos));
    if (n == 0) text[n++] = L' ';
    // ncurses lays characters out by the C library's widths. Where those disagree with the grid's,
    // a stand-in keeps every later cell in its column.
    const int libc_width = ::wcwidth(text[0]);
    if (libc_width != (wide ? 2 : 1)) {
        text[0] = (libc_width == 1 && wide) ? text[0] : static_cast<wchar_t>(replacement_char);
        text[1] = L'\0';
    }

    attr_t attrs = A_NORMAL;
    if (cell.style.has(Attr::Bold)) attrs |= A_BOLD;
    if (cell.style.has(Attr::Dim)) attrs |= dim_;
    if (cell.style.has(Attr::Reversed)) attrs |= A_REVERSE;
    int pair = 0;
    if (colours_ && (cell.style.fg || cell.style.bg)) {
        pair = alloc_pair(cell.style.fg ? *cell.style.fg : -1, cell.style.bg ? *cell.style.bg : -1);
        if (pair < 0) pair = 0;
    }
    cchar_t cc{};
    if (setcchar(&cc, text, attrs, 0, &pair) == ERR) {
        const wchar_t blank[] = L" ";
        setcchar(&cc, blank, attrs, 0, &pair);
    }
    // The bottom-right cell reports an error (the cursor cannot move past it) yet is written.
    mvwadd_wch(stdscr, y, x, &cc);
    if (wide && ::wcwidth(text[0]) == 1 && x + 1 < getmaxx(stdscr)) {
        const wchar_t blank[] = L" ";
        cchar_t pad{};
        setcchar(&pad, blank, attrs, 0, &pair);
        mvwadd_wch(stdscr, y, static_cast<int>(x) + 1, &pad);
    }
}

bool CursesTerminal::output_ready() const {
    const Result<short> events = posix::poll_one(out_fd_, POLLOUT, 0);
    return events && (*events & POLLOUT) != 0;
}

bool CursesTerminal::within(std::chrono::milliseconds budget, const std::function<void()>& write) {
    if (deadline_ == nullptr || deadline_->run(budget, write)) return true;
    stalled_ = true;
    repaint_ = true;
    return false;
}

Status CursesTerminal::draw(const Grid& grid) {
    if (closed_ || suspended_) return ok_status();
    frame_pending_ = false;
    if (stalled_) {
        // Held back until the terminal takes output again; then the whole screen, since only a
        // part of the frame that was cut reached it.
        if (!output_ready()) {
            frame_pending_ = true;
            return ok_status();
        }
        stalled_ = false;
        repaint_ = true;
    }
    const TerminalSize screen = size();
    const std::uint16_t width = std::min(grid.width(), screen.columns);
    const std::uint16_t height = std::min(grid.height(), screen.rows);
    if (repaint_ || width != shown_width_ || height != shown_height_) {
        shown_.assign(static_cast<size_t>(width) * height, Cell{});
        shown_width_ = width;
        shown_height_ = height;
        repaint_ = true;
        // The terminal itself may have moved text about (a resize, a shell in between): clear it.
        werase(stdscr);
        clearok(curscr, TRUE);
    }
    bool changed = repaint_;
    for (std::uint16_t y = 0; y < height; ++y) {
        for (std::uint16_t x = 0; x < width; ++x) {
            const Cell& cell = grid.at(x, y);
            Cell& shown = shown_[static_cast<size_t>(y) * width + x];
            if (!repaint_ && shown == cell) continue;
            shown = cell;
            changed = true;
            if (cell.continuation) continue;  // drawn with the wide character before it
            const bool wide = x + 1 < width && grid.at(static_cast<std::uint16_t>(x + 1), y).continuation;
            put_cell(x, y, cell, wide);
        }
    }
    repaint_ = false;
    if (!changed) return ok_status();
    if (!cursor_hidden_ && screen.rows > 0 && screen.columns > 0) wmove(stdscr, screen.rows - 1, screen.columns - 1);
    int drawn = OK;
    if (!within(frame_budget_, [&] { drawn = wnoutrefresh(stdscr) == ERR || doupdate() == ERR ? ERR : OK; })) {
        // A slow terminal rather than a stopped one gets longer for the repaint.
        frame_budget_ = std::min(frame_budget_ * 2, slow_frame_budget);
        frame_pending_ = true;
        return ok_status();
    }
    frame_budget_ = frame_budget;
    if (drawn == ERR) return Error("can't draw to the terminal");
    return ok_status();
}

Status CursesTerminal::copy_to_clipboard(std::string_view text) {
    if (closed_ || suspended_) return ok_status();
    // "c": the clipboard selection. Written between frames on the stream the library draws
    // through, after what it has buffered, so the sequence never lands inside a drawn cell.
    const std::string sequence = "\x1b]52;c;" + base64_encode(text) + "\x07";
    bool written = true;
    int err = 0;
    // A terminal that does not read loses the copy, as it loses a frame.
    if (!within(frame_budget_, [&] {
            written = std::fflush(out_) == 0 &&
                      std::fwrite(sequence.data(), 1, sequence.size(), out_) == sequence.size() &&
                      std::fflush(out_) == 0;
            err = errno;
        })) {
        std::clearerr(out_);
        return ok_status();
    }
    if (!written) return Error("can't write to the terminal", posix::errno_text(err));
    return ok_status();
}

bool CursesTerminal::send(std::string_view bytes) {
    bool written = true;
    const bool in_time = within(restore_budget, [&] {
        written = std::fflush(out_) == 0 && std::fwrite(bytes.data(), 1, bytes.size(), out_) == bytes.size() &&
                  std::fflush(out_) == 0;
    });
    if (!in_time) std::clearerr(out_);
    return in_time && written;
}

bool CursesTerminal::resized() {
    const Result<posix::WindowSize> window = posix::window_size(out_fd_);
    if (!window || window->columns == 0 || window->rows == 0) return false;
    const TerminalSize now{window->columns, window->rows};
    if (now == known_size_) return false;
    known_size_ = now;
    resize_term(window->rows, window->columns);
    repaint_ = true;
    return true;
}

Result<bool> CursesTerminal::read_bytes(int ms, bool with_wake) {
    pollfd p[2] = {{in_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    const size_t count = with_wake && wake_fd_ >= 0 ? 2 : 1;
    // A time-out, a signal, the wake; a failed poll is left to the next read to find.
    const Result<int> ready = posix::poll_many(p, count, ms);
    if (!ready || *ready == 0 || p[0].revents == 0) return false;
    char bytes[4096];
    const Result<std::optional<size_t>> n = posix::read_ready(in_fd_, bytes, sizeof bytes);
    if (n && !n->has_value()) return false;  // taken by someone else meanwhile
    if (n && **n > 0) {
        decoder_.feed(std::string_view(bytes, **n));
        return true;
    }
    const bool closed = n || posix::is_errno(n.error(), EIO);
    return Error("can't read the terminal", closed ? "the terminal was closed" : n.error().message);
}

Result<std::optional<TerminalInput>> CursesTerminal::read_input(std::chrono::milliseconds wait) {
    if (closed_ || suspended_) return std::optional<TerminalInput>{};
    if (resized()) return std::optional<TerminalInput>(ResizeEvent{});
    if (std::optional<TerminalInput> ready = decoder_.next()) return ready;
    if (read_error_) return *read_error_;
    // Bytes held for the rest of a sequence wait no longer than an Esc does.
    const auto ms =
        std::clamp<std::chrono::milliseconds::rep>(wait.count(), 0, decoder_.held() ? esc_delay_ms_ : 60'000);
    if (Result<bool> read = read_bytes(static_cast<int>(ms), true); !read) return read.error();
    // What was read is handed out one event at a time; bytes that may be the start of a longer
    // sequence wait briefly for the rest, then count as they stand (an Esc alone is Esc).
    for (;;) {
        if (std::optional<TerminalInput> ready = decoder_.next()) return ready;
        if (!decoder_.held()) break;
        Result<bool> more = read_bytes(esc_delay_ms_, false);
        if (!more) read_error_ = more.error();
        if (!more || !*more) decoder_.settle();
    }
    if (resized()) return std::optional<TerminalInput>(ResizeEvent{});
    return std::optional<TerminalInput>{};
}

Status CursesTerminal::suspend() {
    if (closed_ || suspended_) return ok_status();
    disarm_terminal_failsafe();
    suspended_ = true;
    int left = OK;
    if (!within(restore_budget, [&] {
            if (mouse_) mouse_off();
            left = endwin();
        })) {
        // The terminal's settings as the shell had them, without waiting for the output to drain.
        posix::set_terminal_settings(out_fd_, shell_settings_);
        return ok_status();
    }
    if (left == ERR) return Error("can't leave full-screen mode");
    return ok_status();
}

Status CursesTerminal::resume() {
    if (closed_) return ok_status();
    if (suspended_) {
        suspended_ = false;
        // The first update after endwin() takes raw mode and the alternate screen back.
        int updated = OK;
        if (within(restore_budget, [&] { updated = doupdate(); }) && updated == ERR) {
            return Error("can't return to full-screen mode");
        }
    } else {
        // Stopped without warning (SIGSTOP): the shell may have reset the terminal meanwhile.
        within(restore_budget, [] { reset_prog_mode(); });
    }
    within(restore_budget, [&] {
        if (cursor_hidden_) curs_set(0);
        keypad(stdscr, TRUE);
    });
    // The shell, or whatever ran meanwhile, may have turned mouse reporting off.
    if (mouse_) send(mouse_on_bytes);
    arm_terminal_failsafe(out_fd_, reset_, shell_settings_);
    repaint_ = true;
    return ok_status();
}

TerminalRestore CursesTerminal::close() {
    TerminalRestore result;
    if (closed_) return result;
    closed_ = true;
    if (screen_ != nullptr && !suspended_) {
        const bool restored = within(restore_budget, [&] {
            if (mouse_) mouse_off();  // errors ignored: the restore below goes on regardless
            if (cursor_hidden_ && curs_set(1) == ERR) result.cursor = Error("the terminal refused");
            if (endwin() == ERR) result.restore = Error("can't leave full-screen mode");
        });
        if (!restored) {
            // The terminal does not read: its settings at least are the shell's again, at once.
            posix::set_terminal_settings(out_fd_, shell_settings_);
            result.restore = Error("can't leave full-screen mode", "the terminal does not take output");
            result.cursor = ok_status();
        }
    }
    disarm_terminal_failsafe();
    release_screen();
    g_terminal_open.store(false);
    return result;
}

// The descriptor to read keys from: standard input when it is the terminal, else the controlling
// terminal (a dashboard whose input is redirected still takes keys from the keyboard).
Result<int> input_descriptor(int wanted, bool keys_from_tty, posix::UniqueFd& opened) {
    if (wanted >= 0) return wanted;
    if (!keys_from_tty && posix::is_terminal(STDIN_FILENO)) return STDIN_FILENO;
    Result<posix::UniqueFd> tty = posix::open_file("/dev/tty", O_RDWR | O_NOCTTY);
    if (!tty) return Error("can't open the terminal for input", tty.error().message);
    opened = std::move(*tty);
    return opened.get();
}

}  // namespace

Result<std::unique_ptr<Terminal>> open_terminal(const TerminalOptions& options) {
    const int out_fd = options.output_fd >= 0 ? options.output_fd : STDOUT_FILENO;
    if (!posix::is_terminal(out_fd)) return Error("can't set up the terminal", "standard output is not a terminal");
    if (g_terminal_open.exchange(true)) return Error("can't set up the terminal", "a terminal is already open");
    posix::UniqueFd opened;
    Result<int> in_fd = input_descriptor(options.input_fd, options.keys_from_tty, opened);
    if (!in_fd) {
        g_terminal_open.store(false);
        return in_fd.error();
    }
    auto terminal = std::make_unique<CursesTerminal>(*in_fd, out_fd, std::move(opened));
    if (Status ok = terminal->open(options); !ok) return ok.error();  // dropping it releases the rest
    return std::unique_ptr<Terminal>(std::move(terminal));
}

}  // namespace vw
