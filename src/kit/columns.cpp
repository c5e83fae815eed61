// Laying columns out over a width, and writing headings and cells with fit and fit_right.
#include "kit/columns.hpp"

#include <algorithm>
#include <utility>

#include "kit/text.hpp"
#include "text/clean_text.hpp"
#include "text/width.hpp"

namespace vw {

namespace {

// Gaps are borrowed from here when they are this short, which they nearly always are.
constexpr std::string_view kBlanks = "        ";

// A short gap needs no string of its own: kBlanks lives as long as the program, so a span may
// point into it. A longer gap gets its own blanks.
Span gap_span(std::size_t gap) {
    if (gap <= kBlanks.size()) return Span::borrowed(kBlanks.substr(0, gap), Tone::Plain);
    return Span(std::string(gap, ' '), Tone::Plain);
}

}  // namespace

// The first pass adds up what is fixed, which is every gap and the widths of the columns without a
// share. The second hands out the rest.
Columns::Columns(std::initializer_list<Column> columns, std::size_t width) : columns_(columns) {
    std::size_t used = 0;
    std::size_t shares = 0;
    for (const Column& c : columns_) {
        used += c.gap;
        if (c.share > 0)
            shares += c.share;
        else
            used += c.width;
    }
    // Each share column gets its part rounded down; the last one also gets what the rounding left.
    const std::size_t left = width > used ? width - used : 0;
    // With 10 cells left and three columns of share 1, the parts are 3, 3 and 10 - 6 = 4, so no
    // cell is lost to rounding. The last share column is known by shares_seen reaching shares,
    // even when fixed columns follow it.
    std::size_t given = 0;
    std::size_t shares_seen = 0;
    for (Column& c : columns_) {
        if (c.share == 0) continue;
        shares_seen += c.share;
        const std::size_t part = shares_seen == shares ? left - given : left * c.share / shares;
        given += part;
        // The floor is applied after the part was counted in given, so a column raised to its
        // floor takes nothing from the others: with floors of 5, the parts 3, 3 and 4 become 15
        // cells in all.
        c.width = std::max(c.width, part);
    }
}

void Columns::cell_into(std::string& out, const Column& c, std::string_view text) const {
    switch (c.fill) {
        case Fill::AsIs: out += text; return;
        case Fill::AtLeast:
            // The width is measured on the cleaned text, because cleaning can remove characters
            // that would otherwise count. Text that fits leaves the switch and is padded below
            // like an Exact cell.
            if (std::string clean = clean_text(text); text_width(clean) > c.width) {
                out += clean;
                return;
            }
            break;
        case Fill::Exact: break;
    }
    if (c.align == Align::Right)
        fit_right_into(out, text, c.width);
    else
        fit_into(out, text, c.width);
}

void Columns::put(std::string& out, std::size_t i, std::string_view text) const {
    const Column& c = columns_[i];
    out.append(c.gap, ' ');
    cell_into(out, c, text);
}

// The gap is a span of its own, so the cell's style does not reach the blanks before it. The index
// i must be below the number of columns; it is not checked here.
void Columns::put(Line& line, std::size_t i, std::string_view text, Style style) const {
    const Column& c = columns_[i];
    if (c.gap > 0) line.push(gap_span(c.gap));
    std::string cell;
    cell_into(cell, c, text);
    line.push(Span(std::move(cell), style));
}

void Columns::put(Line& line, std::size_t i, std::string_view text) const { put(line, i, text, columns_[i].style); }

void Columns::put(Line& line, std::size_t i, std::string_view text, Tone tone) const {
    put(line, i, text, tone_style(tone));
}

// Fewer cells than columns end the row early, without blanks for the rest.
std::string Columns::row(std::initializer_list<std::string_view> cells) const {
    std::string out;
    std::size_t i = 0;
    for (std::string_view cell : cells) {
        if (i == columns_.size()) break;
        put(out, i++, cell);
    }
    return out;
}

// Blanks gather in part until a titled column closes it, so each returned part starts with the
// gaps and untitled columns before its title.
std::vector<std::string> Columns::heading_parts(std::optional<std::size_t> marked) const {
    constexpr std::string_view kMark = "▼";
    std::vector<std::string> parts;
    std::string part;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const Column& c = columns_[i];
        part.append(c.gap, ' ');
        if (c.title.empty()) {
            part.append(c.width, ' ');
            // part is kept on purpose, carrying these blanks to the next title. A marked column
            // without a title gets no mark.
            continue;
        }
        std::string cell;
        cell_into(cell, c, c.title);
        if (marked == i) {
            // The blank just before the title: the cell's own padding when right-aligned, else the
            // last blank of what stands before the cell.
            const std::size_t lead = cell.find_first_not_of(' ');
            if (lead != std::string::npos && lead > 0) {
                cell.replace(lead - 1, 1, kMark);
            } else if (!part.empty() && part.back() == ' ') {
                part.pop_back();
                part += kMark;
            }
        }
        part += cell;
        parts.push_back(std::move(part));
        // A moved-from string has no promised content, so it is emptied before the next column
        // adds to it.
        part.clear();
    }
    // Blanks of untitled columns after the last title are still in part and are dropped here.
    return parts;
}

Line Columns::heading(Style style, std::optional<std::size_t> marked) const {
    Line line;
    for (std::string& part : heading_parts(marked)) line.push(Span(std::move(part), style));
    return line;
}

// Joins the same parts that heading turns into spans, so both forms have identical text.
std::string Columns::heading_text(std::optional<std::size_t> marked) const {
    std::string out;
    for (const std::string& part : heading_parts(marked)) out += part;
    return out;
}

}  // namespace vw
