// Marking the search's match in a fitted cell.
#include "kit/match_marks.hpp"

#include <optional>
#include <utility>

#include "kit/no_color.hpp"
#include "kit/palette.hpp"

namespace vw {

namespace {

constexpr std::string_view ellipsis = "…";

// Where the cut's "…" stands in a fitted cell: last, before any padding; npos when uncut.
std::size_t cut_mark(std::string_view cell) {
    const std::size_t last = cell.find_last_not_of(' ');
    if (last == std::string_view::npos || last + 1 < ellipsis.size()) return std::string_view::npos;
    const std::size_t at = last + 1 - ellipsis.size();
    return cell.substr(at, ellipsis.size()) == ellipsis ? at : std::string_view::npos;
}

}  // namespace

Style match_style(bool no_color) {
    if (no_color) return attr_style(Attr::Reversed | Attr::Bold);
    return tone_style(Tone::Accent, false).patched(attr_style(Attr::Bold));
}

Style match_style() { return match_style(no_color()); }

void push_marked(Line& line, std::string cell, std::string_view text, Style style, const FoldedSearch& search) {
    if (search.empty()) {
        line.push(Span(std::move(cell), style));
        return;
    }
    const std::size_t cut = cut_mark(cell);
    std::optional<FoundSpan> mark = search.find(cell);
    if (mark && cut != std::string_view::npos) {
        if (mark->begin >= cut) {
            mark.reset();  // found in the "…" itself: not the text's
        } else if (mark->end > cut) {
            mark->end = cut + ellipsis.size();
        }
    }
    // Not in what the cell shows: the whole text tells whether the cut hid it. Searched as it
    // came, so a long text is not cleaned for it; when what the cell shows is the text's start
    // as it came, a match that begins there is marked from its start.
    if (!mark && cut != std::string_view::npos) {
        if (const std::optional<FoundSpan> hidden = search.find(text)) {
            const bool starts_shown = hidden->begin < cut && text.starts_with(std::string_view(cell).substr(0, cut));
            mark = FoundSpan{starts_shown ? hidden->begin : cut, cut + ellipsis.size()};
        }
    }
    if (!mark) {
        line.push(Span(std::move(cell), style));
        return;
    }
    if (mark->begin > 0) line.push(Span(cell.substr(0, mark->begin), style));
    line.push(Span(cell.substr(mark->begin, mark->end - mark->begin), style.patched(match_style())));
    if (mark->end < cell.size()) line.push(Span(cell.substr(mark->end), style));
}

void put_marked(Line& line, const Columns& cols, std::size_t i, std::string_view text, Style style,
                const FoldedSearch& search) {
    if (search.empty()) {
        cols.put(line, i, text, style);
        return;
    }
    const std::size_t gap = cols.at(i).gap;
    std::string cell;
    cols.put(cell, i, text);
    if (gap > 0) line.push(Span(cell.substr(0, gap), Tone::Plain));
    push_marked(line, cell.substr(gap), text, style, search);
}

}  // namespace vw
