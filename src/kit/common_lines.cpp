// section_title and key_row.
#include "kit/common_lines.hpp"

#include <string>

#include "kit/text.hpp"

namespace vw {

// The title and detail are copied into their spans, so the line does not depend on the caller's
// text. An empty detail still leaves its two blanks.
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
    // The fitted key is appended after the leading blank, so each description starts 1 + 16 = 17
    // cells in, however long the key is.
    fit_into(k, key, key_row_key_width);
    line.push(Span(std::move(k), Tone::Accent));
    line.push(Span(std::string(description), Tone::Plain));
    return line;
}

}  // namespace vw
