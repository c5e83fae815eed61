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

    RowBuilder chips(row);
    if (app.function_filter) {
        const std::string name = clean_text(short_name(*app.function_filter));
        chips.push(Span(" function " + name + " ✕ ", look_style(Look::FilterChip)), ButtonId::ClearFunctionFilter);
        chips.push(Span::borrowed(" ", Tone::Plain));
    }
    // Only the Calls and Agents lists are narrowed to failures: elsewhere the chip would claim a
    // filter that the screen does not apply.
    if (app.failures_only && (app.screen == Screen::Calls || app.screen == Screen::Agents)) {
        chips.push(Span::borrowed(" only failures ✕ ", look_style(Look::FilterChip)), ButtonId::FailuresToggle);
        chips.push(Span::borrowed(" ", Tone::Plain));
    }
    // The kept search; while the prompt is open the footer shows what is typed instead.
    if (app.search && !app.search_prompt) {
        chips.push(Span(" / " + clean_text(*app.search) + " ✕ ", look_style(Look::FilterChip)), ButtonId::ClearSearch);
        chips.push(Span::borrowed(" ", Tone::Plain));
    }
    return two_sided(std::move(tabs), std::move(chips), width, targets);
}

}  // namespace vw
