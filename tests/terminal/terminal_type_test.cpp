// Which terminal types can show the dashboard, and the note for those that cannot.
#include "terminal/terminal_type.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vw {
namespace {

TEST(TerminalType, DescriptionsWithCursorAddressingShowTheDashboard) {
    for (const char* term : {"xterm-256color", "xterm", "vt100", "linux", "screen"}) {
        EXPECT_EQ(dashboard_unusable_note(term), std::nullopt) << term;
    }
}

TEST(TerminalType, TheOthersGetPlainLinesAndANoteThatSaysWhy) {
    struct Case {
        const char* term;
        const char* note;
    };
    const Case cases[] = {
        {nullptr, "vorda-watch: TERM isn't set, so the dashboard can't be shown; writing plain lines instead.\n"},
        {"", "vorda-watch: TERM isn't set, so the dashboard can't be shown; writing plain lines instead.\n"},
        {"no-such-terminal",
         "vorda-watch: the terminal type TERM=no-such-terminal is unknown here, so the dashboard can't be shown; "
         "writing plain lines instead.\n"},
        {"dumb",
         "vorda-watch: the terminal (TERM=dumb) can't move its cursor, so the dashboard can't be shown; writing "
         "plain lines instead.\n"},
        // A type with an escape sequence in it is told without it.
        {"\x1b[31mred",
         "vorda-watch: the terminal type TERM=red is unknown here, so the dashboard can't be "
         "shown; writing plain lines instead.\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dashboard_unusable_note(c.term), std::optional<std::string>(c.note)) << (c.term ? c.term : "null");
    }
}

}  // namespace
}  // namespace vw
