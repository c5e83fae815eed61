// Styled text: a span is a text with a style; a line is spans over a line style.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/palette.hpp"
#include "kit/style.hpp"

namespace vw {

class Span {
public:
    Style style;

    Span() = default;
    // Owns its text.
    Span(std::string text, Style s = {}) : style(s), owned_(std::move(text)) {}  // NOLINT
    Span(std::string text, Tone tone) : style(tone_style(tone)), owned_(std::move(text)) {}

    // Borrows a text that outlives the span (a literal, or a record of the state while a frame is
    // built): no copy.
    static Span borrowed(std::string_view text, Style style = {}) {
        Span s;
        s.view_ = text;
        s.borrowed_ = true;
        s.style = style;
        return s;
    }
    static Span borrowed(std::string_view text, Tone tone) { return borrowed(text, tone_style(tone)); }

    std::string_view text() const { return borrowed_ ? view_ : std::string_view(owned_); }

private:
    std::string owned_;
    std::string_view view_;
    bool borrowed_ = false;
};

struct Line {
    std::vector<Span> spans;
    Style style;  // lies under the spans' own styles, only where the text covers cells

    Line() = default;
    explicit Line(std::vector<Span> s, Style line_style = {}) : spans(std::move(s)), style(line_style) {}
    explicit Line(Span s) { spans.push_back(std::move(s)); }

    Line& push(Span s) {
        spans.push_back(std::move(s));
        return *this;
    }
};

// Display width of a line, in cells.
size_t line_width(const Line& line);

// The line's texts joined, without styles.
std::string line_text(const Line& line);

}  // namespace vw
