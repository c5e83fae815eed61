#include "screens/footer.hpp"

#include <string>
#include <utility>

#include "app/action.hpp"
#include "kit/palette.hpp"
#include "kit/text.hpp"

namespace vw {

std::string_view screen_hint(Screen screen) {
    switch (screen) {
        case Screen::Overview: return " ↑↓ or click to select · ⏎ or click again to open";
        case Screen::Agents: return " ↑↓ or click a run to see its steps · ←→ screens  esc back";
        case Screen::Calls: return " ↑↓ or click a call to see its attempts · ←→ screens  esc back";
        case Screen::Summary: return " ↑↓ or click to select · ⏎ or click again to open  esc back";
        case Screen::Output: return " ↑↓ or the wheel to scroll · Home oldest · End newest  esc back";
    }
    return "";
}

namespace {

struct Button {
    std::string_view key;
    std::string_view label;
    bool active;
    ButtonId id;
};

}  // namespace

Line footer_row(const App& app, std::uint16_t width, std::uint16_t row, std::vector<ClickTarget>& targets) {
    const Button buttons[] = {
        {"p", app.paused ? "Resume" : "Pause", app.paused, ButtonId::PauseToggle},
        {"f", "Failures", app.failures_only, ButtonId::FailuresToggle},
        {"?", "Help", false, ButtonId::HelpToggle},
        {"q", "Quit", false, ButtonId::Quit},
    };
    RowBuilder right(row);
    for (const Button& b : buttons) {
        const Style key = look_style(b.active ? Look::ButtonActiveKey : Look::ButtonInactiveKey);
        const Style label = look_style(b.active ? Look::ButtonActiveLabel : Look::ButtonInactiveLabel);
        // Key and label each record a target; the two are merged below into one per button.
        // Appended rather than " " + text: g++ 12 warns falsely (-Wrestrict) on that form at -O3.
        std::string key_text = " ";
        key_text.append(b.key).push_back(' ');
        right.push(Span(std::move(key_text), key), b.id);
        right.push(Span(std::string(b.label) + " ", label), b.id);
        right.push(Span::borrowed(" ", Tone::Plain));
    }

    const int room = static_cast<int>(width) - static_cast<int>(right.width()) - 1;
    const size_t hint_width = room > 0 ? static_cast<size_t>(room) : 0;
    RowBuilder left(row);
    if (app.status_message) {
        left.push(Span(fit(" " + app.status_message->text, hint_width), Tone::Warn));
    } else {
        left.push(Span(fit(screen_hint(app.screen), hint_width), Tone::Muted));
    }

    std::vector<ClickTarget> found;
    Line line = two_sided(std::move(left), std::move(right), width, found);
    std::vector<ClickTarget> merged;
    for (ClickTarget& t : found) {
        if (!merged.empty() && merged.back().action == t.action && merged.back().end_column == t.first_column) {
            merged.back().end_column = t.end_column;
        } else {
            merged.push_back(std::move(t));
        }
    }
    for (ClickTarget& t : merged) targets.push_back(std::move(t));
    return line;
}

}  // namespace vw
