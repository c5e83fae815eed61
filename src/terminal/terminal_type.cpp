// The terminal type check, over the terminal library's descriptions.
#define NCURSES_NOMACROS 1
#include "terminal/terminal_type.hpp"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <string_view>

#include "text/clean_text.hpp"

namespace vw {

namespace {

constexpr std::string_view instead_text = ", so the dashboard can't be shown; writing plain lines instead.\n";

// Whether the description has cursor addressing and is not a generic or hardcopy one.
bool can_address_cursor() {
    const char* cup = tigetstr("cup");
    // (char*)-1: not a string capability.
    const bool has_cup = cup != nullptr && cup != reinterpret_cast<char*>(-1) && *cup != '\0';  // NOLINT
    return has_cup && tigetflag("gn") <= 0 && tigetflag("hc") <= 0;
}

}  // namespace

std::optional<std::string> dashboard_unusable_note(const char* term) {
    if (term == nullptr || *term == '\0') return "vorda-watch: TERM isn't set" + std::string(instead_text);
    const std::string name = clean_text(term);
    // The description is loaded on the side and dropped again; the dashboard loads its own.
    TERMINAL* before = cur_term;
    int found = 0;
    const bool loaded = setupterm(term, STDOUT_FILENO, &found) == OK && found == 1;
    TERMINAL* loaded_term = cur_term;
    const bool usable = loaded && can_address_cursor();
    if (loaded_term != before) {
        set_curterm(before);
        if (loaded_term != nullptr) del_curterm(loaded_term);
    }
    if (!loaded) return "vorda-watch: the terminal type TERM=" + name + " is unknown here" + std::string(instead_text);
    if (!usable)
        return "vorda-watch: the terminal (TERM=" + name + ") can't move its cursor" + std::string(instead_text);
    return std::nullopt;
}

}  // namespace vw
