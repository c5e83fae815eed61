#include "screens/tabs.hpp"

#include <fmt/format.h>

#include <string>

#include "app/action.hpp"
#include "app/navigation.hpp"
#include "kit/palette.hpp"
#include "state/watch_state.hpp"
#include "text/clean_text.hpp"

namespace vw {

Line tab_row(const App& app, std::uint16_t width, std::uint16_t row, std::vector<ClickTarget>& targets) {
    // Each tab shows the digit that goes to it; short, the other tabs show only that.
    const auto make_tabs = [&](bool short_tabs) {
        RowBuilder tabs(row);
        for (const Screen screen : visible_screens(app.source.kind())) {
            const bool current = screen == app.screen;
            const Look look = current ? Look::ActiveTab : Look::InactiveTab;
            const std::string text = short_tabs && !current
                                         ? fmt::format(" {} ", screen_digit(screen))
                                         : fmt::format(" {} {} ", screen_digit(screen), tab_name(screen));
            tabs.push(Span(text, look_style(look)), Action::tab(screen));
            tabs.push(Span::borrowed(" ", Tone::Plain));
        }
        return tabs;
    };
    RowBuilder tabs = make_tabs(false);

    // The chips drop their leading words when the row cannot hold them whole beside the tabs.
    const auto make_chips = [&](bool short_words) {
        RowBuilder chips(row);
        if (app.function_filter) {
            const std::string name = clean_text(short_name(*app.function_filter));
            chips.push(Span((short_words ? " " : " function ") + name + " ✕ ", look_style(Look::FilterChip)),
                       ButtonId::ClearFunctionFilter);
            chips.push(Span::borrowed(" ", Tone::Plain));
        }
        // Only the Calls, Agents and Timeline lists are narrowed to failures: elsewhere the chip would
        // claim a filter that the screen does not apply.
        if (app.failures_only &&
            (app.screen == Screen::Calls || app.screen == Screen::Agents || app.screen == Screen::Timeline)) {
            chips.push(Span::borrowed(short_words ? " failures ✕ " : " only failures ✕ ", look_style(Look::FilterChip)),
                       ButtonId::FailuresToggle);
            chips.push(Span::borrowed(" ", Tone::Plain));
        }
        // The kept search; while the prompt is open the footer shows what is typed instead.
        if (app.search && !app.search_prompt) {
            chips.push(Span(" / " + clean_text(*app.search) + " ✕ ", look_style(Look::FilterChip)),
                       ButtonId::ClearSearch);
            chips.push(Span::borrowed(" ", Tone::Plain));
        }
        return chips;
    };
    RowBuilder chips = make_chips(false);
    if (static_cast<std::size_t>(tabs.width()) + chips.width() > width) chips = make_chips(true);
    // Still too long: the other tabs give up their names before a chip is cut.
    if (static_cast<std::size_t>(tabs.width()) + chips.width() > width) tabs = make_tabs(true);
    return two_sided(std::move(tabs), std::move(chips), width, targets);
}

}  // namespace vw
