#include "screens/footer.hpp"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <utility>

#include "app/action.hpp"
#include "app/selection_lists.hpp"
#include "kit/palette.hpp"
#include "kit/text.hpp"
#include "text/clean_text.hpp"
#include "text/utf8.hpp"
#include "text/width.hpp"

namespace vw {

std::string_view screen_hint(Screen screen) {
    switch (screen) {
        case Screen::Overview: return " ↑↓ or click to select · ⏎ or click again to open";
        case Screen::Agents: return " ↑↓ or click a run to see its steps · ←→ screens  esc back";
        case Screen::Calls: return " ↑↓ or click a call to see its attempts · ←→ screens  esc back";
        case Screen::Summary: return " ↑↓ or click to select · ⏎ or click again to open  esc back";
        case Screen::Output: return " ↑↓ or the wheel to scroll · Home oldest · End newest  esc back";
        case Screen::Timeline: return " ↑↓ ⏎ open · +- zoom · ←→ pan  esc back";
    }
    return "";
}

namespace {

// The hint of a view below a list, which the table above does not name; empty for the lists.
std::string focus_hint(const App& app) {
    // Short enough for an 80-column footer beside the buttons.
    if (app.screen == Screen::Agents && app.steps.open) return " ↑↓ scroll the step  esc back";
    if (app.screen == Screen::Agents && app.steps.selected) {
        const AgentRun* run = current_run(app);
        const std::optional<std::size_t> at = selected_step_index(app);
        if (run == nullptr || !at) return {};
        return fmt::format(" ↑↓ step {} of {} · ⏎ open it  esc back", *at + 1, run->steps.size());
    }
    if (app.screen == Screen::Calls && app.calls.open) return " ↑↓ scroll the call  esc back";
    return {};
}

// The search prompt: what has been typed, with the cursor on it (a block after the end, else the
// character under it reversed), and the keys that end it. A text too long for the room loses
// characters from its start, then from its end, so that the cursor stays in view.
Line prompt_line(const App& app, std::size_t room) {
    constexpr std::string_view lead = " / ";
    constexpr std::string_view block = "█";
    constexpr std::string_view keys = "   ⏎ keep · esc cancel";
    const std::string& prompt = *app.search_prompt;
    std::size_t at = std::min(app.search_cursor, prompt.size());
    while (at > 0 && at < prompt.size() && (static_cast<unsigned char>(prompt[at]) & 0xC0) == 0x80) --at;
    std::string before = clean_text(prompt.substr(0, at));
    std::string under;
    std::string after;
    if (at < prompt.size()) {
        std::size_t next = at;
        decode_utf8(prompt, next);
        under = clean_text(prompt.substr(at, next - at));
        after = clean_text(prompt.substr(next));
    }
    const std::size_t fixed = text_width(lead) + (under.empty() ? text_width(block) : text_width(under));
    const std::size_t keys_width = text_width(keys);
    const std::size_t text_room = room > fixed ? room - fixed : 0;
    while (!before.empty() && text_width(before) + text_width(after) > text_room) {
        std::size_t pos = 0;
        decode_utf8(before, pos);
        before.erase(0, pos);
    }
    while (!after.empty() && text_width(before) + text_width(after) > text_room) {
        std::size_t pos = 0;
        std::size_t last = 0;
        while (pos < after.size()) {
            last = pos;
            decode_utf8(after, pos);
        }
        after.resize(last);
    }
    Line line;
    line.push(Span::borrowed(lead, Tone::Accent));
    const std::size_t used = fixed + text_width(before) + text_width(after);
    line.push(Span(std::move(before), Tone::Plain));
    if (under.empty()) {
        line.push(Span::borrowed(block, Tone::Accent));
    } else {
        line.push(Span(std::move(under), attr_style(Attr::Reversed)));
        line.push(Span(std::move(after), Tone::Plain));
    }
    if (used + keys_width <= room) line.push(Span::borrowed(keys, Tone::Muted));
    return line;
}

struct Button {
    std::string_view key;
    std::string_view label;
    bool active;
    ButtonId id;
};

}  // namespace

std::string fitted_message(std::string_view message, std::size_t room) {
    std::string text(message);
    const auto fits = [&] { return text_width(clean_text(text)) <= room; };
    if (fits()) return text;
    for (std::size_t open = text.find(" ("); open != std::string::npos; open = text.find(" (", open)) {
        const std::size_t close = text.find(')', open);
        if (close == std::string::npos) break;
        text.erase(open, close + 1 - open);
    }
    if (fits()) return text;
    std::vector<std::string> sentences;
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t end = text.find(". ", from);
        const std::size_t stop = end == std::string::npos ? text.size() : end + 1;
        sentences.push_back(text.substr(from, stop - from));
        from = end == std::string::npos ? text.size() : end + 2;
    }
    const auto joined = [&] {
        std::string out;
        for (const std::string& sentence : sentences) {
            if (sentence.empty()) continue;
            if (!out.empty()) out += ' ';
            out += sentence;
        }
        return out;
    };
    for (std::size_t i = 0; i + 1 < sentences.size(); ++i) {
        std::string& sentence = sentences[i];
        if (const std::size_t colon = sentence.find(": "); colon != std::string::npos) {
            sentence.erase(colon);
            sentence += '.';
        }
    }
    text = joined();
    if (fits()) return text;
    const bool stop = text.ends_with('.');
    if (stop) {
        sentences.back().pop_back();  // the closing full stop tells the least
        text = joined();
    }
    for (std::size_t i = 0; !fits() && i + 1 < sentences.size(); ++i) {
        sentences[i].clear();
        text = joined();
        // With a sentence gone there may be room for the stop again.
        if (stop && text_width(clean_text(text)) < room) text += '.';
    }
    return text;
}

namespace {

// A hint made to fit `room` cells by dropping its last parts (after " · ") first, so that what is
// left reads whole; a single part that still does not fit is left for the caller to cut.
std::string fitted_hint(std::string_view hint, std::size_t room) {
    std::string text(hint);
    for (std::size_t at; text_width(text) > room && (at = text.rfind(" · ")) != std::string::npos;) text.resize(at);
    return text;
}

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
    std::string hint = focus_hint(app);
    if (app.search_prompt) {
        for (Span& span : prompt_line(app, hint_width).spans) left.push(std::move(span));
    } else if (app.status_message) {
        const std::size_t message_room = hint_width > 0 ? hint_width - 1 : 0;  // beside the leading space
        left.push(Span(fit(" " + fitted_message(app.status_message->text, message_room), hint_width), Tone::Warn));
    } else if (!hint.empty()) {
        left.push(Span(fit(fitted_hint(hint, hint_width), hint_width), Tone::Muted));
    } else {
        left.push(Span(fit(fitted_hint(screen_hint(app.screen), hint_width), hint_width), Tone::Muted));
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
