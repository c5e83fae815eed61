/*
 * Lays out labelled text as lines and cuts a long list of lines to a window below a fixed head.
 * The window moves the lines it shows out of its arguments and reports its scroll limit in the
 * body.
 */
#include "screens/full_view.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <utility>

#include "kit/palette.hpp"
#include "kit/wrap.hpp"
#include "text/width.hpp"

namespace vw {

void push_wrapped(std::vector<Line>& out, std::string_view label, Style label_style, std::string_view text,
                  Style text_style, std::size_t width) {
    // At width 40 a label of 6 cells gives an indent of 6 and 34 cells of text; a label of 30
    // cells gives 20 and 20 and stands on a row of its own.
    const std::size_t indent = std::min(text_width(label), width / 2);
    const std::size_t room = width > indent ? width - indent : 1;
    std::vector<std::string> rows = wrap_text(text, room);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Line line;
        if (i == 0) {
            line.push(Span::borrowed(label, label_style));
            // A label wider than the indent takes the first row to itself.
            if (text_width(label) > indent) {
                out.push_back(std::move(line));
                line = Line();
                line.push(Span(std::string(indent, ' ')));
            }
        } else {
            line.push(Span(std::string(indent, ' ')));
        }
        line.push(Span(std::move(rows[i]), text_style));
        out.push_back(std::move(line));
    }
}

Body scrolled_body(std::vector<Line> head, std::vector<Line> lines, std::uint16_t height, std::size_t scroll) {
    Body body;
    for (Line& line : head) body.push(std::move(line));
    const std::size_t rows = height > body.size() ? height - body.size() : 0;
    const std::size_t limit = lines.size() > rows ? lines.size() - rows : 0;
    scroll = std::min(scroll, limit);
    // Set before the early return, so that the limit is known even when the head fills the height.
    body.set_scroll_limit(limit);
    if (rows == 0) return body;
    // The notice takes the last row, so the line it displaces counts as below: 20 lines in 5 rows
    // at scroll 0 show 4 and report 16.
    const std::size_t below = lines.size() - scroll > rows ? lines.size() - scroll - rows + 1 : 0;
    const std::size_t shown = below > 0 ? rows - 1 : std::min(rows, lines.size() - scroll);
    for (std::size_t i = scroll; i < scroll + shown; ++i) body.push(std::move(lines[i]));
    if (below > 0) body.push(Line(Span(fmt::format("   ↓ {} more lines", below), Tone::Faint)));
    return body;
}

}  // namespace vw
