// section_title, key_row and the rule under a list.
#include "kit/common_lines.hpp"

#include <fmt/format.h>

#include <string>

#include "kit/palette.hpp"
#include "kit/text.hpp"
#include "text/width.hpp"

namespace vw {

// Builds ready-styled lines from spans. Texts passed in are copied into spans that own them, so
// the views need not outlive the call; only the literal blank is borrowed.
Line section_title(std::string_view title, std::string_view detail) {
    Line line;
    line.spans.reserve(3);
    line.push(Span::borrowed(" ", Tone::Plain));
    line.push(Span(std::string(title), look_style(Look::Heading)));
    std::string d = "  ";
    d += detail;
    line.push(Span(std::move(d), Tone::Muted));
    return line;
}

Line key_row(std::string_view key, std::string_view description) {
    Line line;
    line.spans.reserve(2);
    std::string k = " ";
    fit_into(k, key, key_row_key_width);
    line.push(Span(std::move(k), Tone::Accent));
    line.push(Span(std::string(description), Tone::Plain));
    return line;
}

Line hidden_rows_rule(std::uint16_t width, std::size_t hidden, std::string_view noun) {
    std::string rule;
    std::size_t cells = 0;
    if (hidden > 0) {
        const std::string note = fmt::format("─── +{} more {}: ↑↓ ", hidden, noun);
        // The note must leave room for at least one closing "─", or the rule stays plain. With 3
        // hidden "rows" and one-cell arrows it takes 21 cells, so it first appears at width 22.
        if (text_width(note) < width) {
            rule = note;
            cells = text_width(note);
        }
    }
    for (; cells < width; ++cells) rule += "─";
    return Line({Span(std::move(rule), Tone::Faint)}, tone_style(Tone::Faint));
}

}  // namespace vw
