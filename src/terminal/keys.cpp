// Key and mouse decoding over ncurses.
#define NCURSES_WIDECHAR 1
// Has to come before curses.h is read: it makes the header declare real functions instead of
// macros whose short names could clash with other code.
#define NCURSES_NOMACROS 1
#include "terminal/keys.hpp"

#include <curses.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace vw {

namespace {

constexpr char32_t kEsc = 0x1b;
constexpr char32_t kDel = 0x7f;

// Home and End as terminals and multiplexers send them, whatever the terminal description says:
// without these, Home and End do nothing under tmux and screen with some descriptions. The arrows
// likewise in both cursor-key modes, for terminals that ignore the switch to application mode.
struct Sequence {
    const char* bytes;
    int code;
};
constexpr Sequence kAlternatives[] = {
    {"\x1b[1~", KEY_HOME}, {"\x1b[4~", KEY_END}, {"\x1b[H", KEY_HOME},  {"\x1b[F", KEY_END},   {"\x1bOH", KEY_HOME},
    {"\x1bOF", KEY_END},   {"\x1b[A", KEY_UP},   {"\x1b[B", KEY_DOWN},  {"\x1b[C", KEY_RIGHT}, {"\x1b[D", KEY_LEFT},
    {"\x1bOA", KEY_UP},    {"\x1bOB", KEY_DOWN}, {"\x1bOC", KEY_RIGHT}, {"\x1bOD", KEY_LEFT},
};

// The extended capability names of cursor keys; a digit 2 to 8 after them gives the modifiers
// (xterm's numbering: 1 + shift 1, alt 2, ctrl 4).
struct Named {
    const char* name;
    KeyCode code;
};
constexpr Named kModifiable[] = {
    {"kUP", KeyCode::Up},     {"kDN", KeyCode::Down},   {"kLFT", KeyCode::Left},   {"kRIT", KeyCode::Right},
    {"kHOM", KeyCode::Home},  {"kEND", KeyCode::End},   {"kPRV", KeyCode::PageUp}, {"kNXT", KeyCode::PageDown},
    {"kIC", KeyCode::Insert}, {"kDC", KeyCode::Delete},
};

// The parameter is one more than a sum of bits, so 1 is taken off first: 6 gives 5, which is 4 +
// 1, Ctrl and Shift; 2 gives 1, Shift alone. The braces follow the order ctrl, alt, shift.
Modifiers xterm_modifiers(int n) {
    const int bits = n - 1;
    return Modifiers{(bits & 4) != 0, (bits & 2) != 0, (bits & 1) != 0};
}

constexpr Modifiers kShift{false, false, true};

// Clamps before narrowing, since a bare cast would wrap: -1 becomes 0 and not 65535.
std::uint16_t cell_index(int v) { return static_cast<std::uint16_t>(std::clamp(v, 0, 0xffff)); }

}  // namespace

// Needs the screen to exist already, because define_key() and tigetstr() work on ncurses' current
// terminal. It fills the table that key_code() falls back on.
void TerminalKeys::set_up() {
    for (const Sequence& s : kAlternatives) define_key(s.bytes, s.code);
    modified_.clear();
    for (const Named& key : kModifiable) {
        for (int n = 2; n <= 8; ++n) {
            // For example "kUP" with 5 asks for "kUP5", and 5 - 1 = 4 makes it Ctrl+Up.
            const std::string cap = std::string(key.name) + std::to_string(n);
            const char* bytes = tigetstr(cap.c_str());
            // (char*)-1: not a string capability; null: absent.
            if (bytes == nullptr || bytes == reinterpret_cast<char*>(-1))
                continue;  // NOLINT(performance-no-int-to-ptr)
            // ncurses numbers the extended keys at run time, so the code is looked up from the
            // bytes. It is 0 when nothing is bound to them and -1 when they conflict with a longer
            // binding; neither may enter the table. If two names share a code, emplace() keeps the
            // first.
            const int code = key_defined(bytes);
            if (code > 0) modified_.emplace(code, KeyEvent::key(key.code, xterm_modifiers(n)));
        }
    }
}

// The named keys are matched before the general control range, so Ctrl+H, Ctrl+I, Ctrl+J and
// Ctrl+M come out as Backspace, Tab and Enter: the terminal sends the same bytes for them.
TerminalInput TerminalKeys::character(char32_t ch) {
    switch (ch) {
        case '\r':
        case '\n': return KeyEvent::key(KeyCode::Enter);
        case '\t': return KeyEvent::key(KeyCode::Tab);
        case '\b':
        case kDel: return KeyEvent::key(KeyCode::Backspace);
        // read_input() deals with a first Esc itself; this case serves a second one close behind
        // it, which then gets Alt.
        case kEsc: return KeyEvent::key(KeyCode::Esc);
        case 0: return KeyEvent::ctrl(' ');  // Ctrl+Space and Ctrl+@
        default: break;
    }
    // 0x03 gives 'a' + 3 - 1 = 'c', and 0x1c + 0x40 = 0x5c gives the backslash.
    if (ch < 0x20) {
        // 0x01 to 0x1a are Ctrl+A to Ctrl+Z; 0x1c to 0x1f Ctrl+\ ] ^ _.
        return KeyEvent::ctrl(ch <= 0x1a ? U'a' + ch - 1 : ch + 0x40);
    }
    // Drops what is no printable character: values past Unicode's end, surrogates and the C1
    // controls 0x80 to 0x9f.
    if (ch > 0x10ffff || (ch >= 0xd800 && ch <= 0xdfff) || (ch >= 0x80 && ch < 0xa0)) return IgnoredInput{};
    return KeyEvent::character(ch);
}

// Resize and mouse codes are taken out by the terminal's own key_code() before this one is called.
TerminalInput TerminalKeys::key_code(int code) const {
    switch (code) {
        case KEY_UP: return KeyEvent::key(KeyCode::Up);
        case KEY_DOWN: return KeyEvent::key(KeyCode::Down);
        case KEY_LEFT: return KeyEvent::key(KeyCode::Left);
        case KEY_RIGHT: return KeyEvent::key(KeyCode::Right);
        case KEY_HOME:
        // The corner keys of the numeric keypad, here and below, act as the navigation keys
        // printed on them.
        case KEY_A1: return KeyEvent::key(KeyCode::Home);
        case KEY_END:
        case KEY_C1: return KeyEvent::key(KeyCode::End);
        case KEY_PPAGE:
        case KEY_A3: return KeyEvent::key(KeyCode::PageUp);
        case KEY_NPAGE:
        case KEY_C3: return KeyEvent::key(KeyCode::PageDown);
        case KEY_IC: return KeyEvent::key(KeyCode::Insert);
        case KEY_DC: return KeyEvent::key(KeyCode::Delete);
        case KEY_BTAB: return KeyEvent::key(KeyCode::BackTab);
        case KEY_ENTER: return KeyEvent::key(KeyCode::Enter);
        case KEY_BACKSPACE: return KeyEvent::key(KeyCode::Backspace);
        // Terminal descriptions commonly list Shift+Up and Shift+Down as the scroll keys, hence
        // these two codes.
        case KEY_SR: return KeyEvent::key(KeyCode::Up, kShift);
        case KEY_SF: return KeyEvent::key(KeyCode::Down, kShift);
        case KEY_SLEFT: return KeyEvent::key(KeyCode::Left, kShift);
        case KEY_SRIGHT: return KeyEvent::key(KeyCode::Right, kShift);
        case KEY_SHOME: return KeyEvent::key(KeyCode::Home, kShift);
        case KEY_SEND: return KeyEvent::key(KeyCode::End, kShift);
        case KEY_SPREVIOUS: return KeyEvent::key(KeyCode::PageUp, kShift);
        case KEY_SNEXT: return KeyEvent::key(KeyCode::PageDown, kShift);
        case KEY_SIC: return KeyEvent::key(KeyCode::Insert, kShift);
        case KEY_SDC: return KeyEvent::key(KeyCode::Delete, kShift);
        default: break;
    }
    // KEY_F(n) is KEY_F0 + n, so the subtraction gives back the key's number, 1 to 63.
    if (code >= KEY_F(1) && code <= KEY_F(63)) {
        return KeyEvent::function_key(static_cast<std::uint8_t>(code - KEY_F0));
    }
    // These codes are known only after set_up(), so they can't be cases of the switch.
    if (const auto found = modified_.find(code); found != modified_.end()) return found->second;
    return IgnoredInput{};
}

// getmouse() takes one event off ncurses' queue, so this is called once for each KEY_MOUSE.
TerminalInput TerminalKeys::mouse() {
    MEVENT ev{};
    if (getmouse(&ev) != OK) return IgnoredInput{};
    const Modifiers modifiers{(ev.bstate & BUTTON_CTRL) != 0, (ev.bstate & BUTTON_ALT) != 0,
                              (ev.bstate & BUTTON_SHIFT) != 0};
    MouseEvent out;
    out.column = cell_index(ev.x);
    out.row = cell_index(ev.y);
    out.modifiers = modifiers;
    // Relies on the click interval of 0 set when the terminal opens: otherwise a quick press and
    // release could arrive as one click, which no branch here accepts.
    if ((ev.bstate & BUTTON1_PRESSED) != 0) {
        out.kind = MouseKind::Press;
        out.button = MouseButton::Left;
    } else if ((ev.bstate & BUTTON4_PRESSED) != 0) {
        out.kind = MouseKind::WheelUp;
    } else if ((ev.bstate & BUTTON5_PRESSED) != 0) {
        out.kind = MouseKind::WheelDown;
    } else {
        // Releases and other buttons end here; they are still read because the mouse mask asks for
        // them.
        return IgnoredInput{};
    }
    return out;
}

}  // namespace vw
