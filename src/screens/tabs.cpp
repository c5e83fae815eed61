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
    RowBuilder tabs(row);
    unsigned number = 1;
    for (const Screen screen : visible_screens(app.source.kind())) {
        const Look look = screen == app.screen ? Look::ActiveTab : Look::InactiveTab;
        tabs.push(Span(fmt::format(" {} {} ", number, tab_name(screen)), look_style(look)), Action::tab(screen));
        tabs.push(Span::borrowed(" ", Tone::Plain));
        ++number;
    }

    // The chips drop their leading words when the row cannot hold them whole beside the tabs.
    const auto make_chips = [&](bool short_words) {
        RowBuilder chips(row);
        if (app.function_filter) {
            const std::string name = clean_text(short_name(*app.function_filter));
            chips.push(Span((short_words ? " " : " function ") + name + " ✕ ", look_style(Look::FilterChip)),
                       ButtonId::ClearFunctionFilter);
            chips.push(Span::borrowed(" ", Tone::Plain));
        }
        // Only the Calls and Agents lists are narrowed to failures: elsewhere the chip would claim a
        // filter that the screen does not apply.
        if (app.failures_only && (app.screen == Screen::Calls || app.screen == Screen::Agents)) {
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
    return two_sided(std::move(tabs), std::move(chips), width, targets);
}

}  // namespace vw
