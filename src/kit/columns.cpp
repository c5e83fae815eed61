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
constexpr std::string_view blanks = "        ";

Span gap_span(std::size_t gap) {
    if (gap <= blanks.size()) return Span::borrowed(blanks.substr(0, gap), Tone::Plain);
    return Span(std::string(gap, ' '), Tone::Plain);
}

}  // namespace

Columns::Columns(std::initializer_list<Column> columns, std::size_t width) : columns_(columns) { lay_out(width); }

Columns::Columns(std::vector<Column> columns, std::size_t width) : columns_(std::move(columns)) { lay_out(width); }

std::size_t Columns::blank_after(std::size_t i) const {
    const Column& c = columns_[i];
    if (!c.spaced || c.align != Align::Left || c.fill != Fill::Exact) return 0;
    for (std::size_t j = i + 1; j < columns_.size(); ++j) {
        if (!dropped_[j]) return columns_[j].gap == 0 ? 1 : 0;
    }
    return 0;
}

std::size_t Columns::blank_before(std::size_t i) const {
    const Column& c = columns_[i];
    if (!c.spaced || c.align != Align::Right || c.fill != Fill::Exact || c.gap > 0) return 0;
    for (std::size_t j = i; j-- > 0;) {
        if (!dropped_[j]) return 1;
    }
    return 0;
}

void Columns::lay_out(std::size_t width) {
    const std::size_t n = columns_.size();
    dropped_.assign(n, false);
    const auto flexible = [this](std::size_t i) { return columns_[i].share > 0 || columns_[i].flexible; };
    const auto need = [this](std::size_t i) {
        const Column& c = columns_[i];
        return c.want > 0 ? c.want + blank_before(i) + blank_after(i) : std::size_t{0};
    };
    const auto floor_of = [&](std::size_t i) {
        return flexible(i) ? columns_[i].width : std::max(columns_[i].width, need(i));
    };
    if (width > 0) {
        for (;;) {
            std::size_t total = 0;
            for (std::size_t i = 0; i < n; ++i) {
                if (!dropped_[i]) total += columns_[i].gap + floor_of(i);
            }
            if (total <= width) break;
            std::size_t j = n;
            while (j > 0 && (dropped_[j - 1] || !columns_[j - 1].optional)) --j;
            if (j == 0) break;
            dropped_[j - 1] = true;
        }
    }

    std::size_t used = 0;
    std::vector<std::size_t> open;  // the share and flexible columns still to be given their width
    for (std::size_t i = 0; i < n; ++i) {
        if (dropped_[i]) {
            columns_[i].width = 0;
            continue;
        }
        used += columns_[i].gap;
        if (flexible(i)) {
            open.push_back(i);
        } else {
            columns_[i].width = floor_of(i);
            used += columns_[i].width;
        }
    }
    std::size_t left = width > used ? width - used : 0;
    // Those that need no more than an equal part of what remains take what they need, as long as
    // the others keep their floors.
    const auto floors_of_open = [&] {
        std::size_t sum = 0;
        for (std::size_t i : open) sum += columns_[i].width;
        return sum;
    };
    for (bool settled = true; settled && !open.empty();) {
        settled = false;
        const std::size_t part = left / open.size();
        for (auto it = open.begin(); it != open.end();) {
            const std::size_t wanted = std::max(columns_[*it].width, need(*it));
            const std::size_t others = floors_of_open() - columns_[*it].width;
            if (columns_[*it].want > 0 && wanted <= part && wanted + others <= left) {
                columns_[*it].width = wanted;
                left -= wanted;
                it = open.erase(it);
                settled = true;
            } else {
                ++it;
            }
        }
    }
    // What remains goes to the share columns by their shares: on top of their wants when every
    // column is settled, else to the open ones, each at least at its floor. Open flexible columns
    // stay at their floors beside an open share column, and without one split what remains equally
    // (those that hold nothing known stay at their floors).
    std::vector<std::size_t> sharing;
    bool open_share = false;
    for (std::size_t i : open) open_share = open_share || columns_[i].share > 0;
    if (open.empty()) {
        for (std::size_t i = 0; i < n; ++i) {
            if (!dropped_[i] && columns_[i].share > 0) sharing.push_back(i);
        }
    } else if (open_share) {
        for (std::size_t i : open) {
            if (columns_[i].share > 0)
                sharing.push_back(i);
            else
                left -= std::min(left, columns_[i].width);
        }
    } else {
        for (std::size_t i : open) {
            if (columns_[i].want > 0)
                sharing.push_back(i);
            else
                left -= std::min(left, columns_[i].width);  // what it holds is not known: its floor
        }
    }
    const auto share_of = [this](std::size_t i) { return std::max<std::size_t>(columns_[i].share, 1); };
    std::size_t shares = 0;
    for (std::size_t i : sharing) shares += share_of(i);
    // Each gets its part rounded down; the last one also gets what the rounding left.
    std::size_t given = 0;
    std::size_t shares_seen = 0;
    for (std::size_t i : sharing) {
        Column& c = columns_[i];
        shares_seen += share_of(i);
        const std::size_t part = shares_seen == shares ? left - given : left * share_of(i) / shares;
        given += part;
        c.width = open.empty() ? c.width + part : std::max(c.width, part);
    }
}

std::size_t Columns::total_width() const {
    std::size_t total = 0;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (!dropped_[i]) total += columns_[i].gap + columns_[i].width;
    }
    return total;
}

void Columns::cell_into(std::string& out, std::size_t i, std::string_view text) const {
    const Column& c = columns_[i];
    switch (c.fill) {
        case Fill::AsIs: out += text; return;
        case Fill::AtLeast:
            if (std::string clean = clean_text(text); text_width(clean) > c.width) {
                out += clean;
                return;
            }
            break;
        case Fill::Exact: break;
    }
    const std::size_t before = blank_before(i);
    const std::size_t after = blank_after(i);
    const std::size_t inner = c.width > before + after ? c.width - before - after : 0;
    out.append(std::min(before, c.width), ' ');
    if (c.align == Align::Right)
        fit_right_into(out, text, inner);
    else
        fit_into(out, text, inner);
    if (c.width > before) out.append(std::min(after, c.width - before), ' ');
}

void Columns::put(std::string& out, std::size_t i, std::string_view text) const {
    if (dropped_[i]) return;
    const Column& c = columns_[i];
    out.append(c.gap, ' ');
    cell_into(out, i, text);
}

void Columns::put(Line& line, std::size_t i, std::string_view text, Style style) const {
    if (dropped_[i]) return;
    const Column& c = columns_[i];
    if (c.gap > 0) line.push(gap_span(c.gap));
    std::string cell;
    cell_into(cell, i, text);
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

std::vector<std::string> Columns::heading_parts(std::optional<std::size_t> marked) const {
    constexpr std::string_view sort_mark = "▼";
    std::vector<std::string> parts;
    std::string part;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (dropped_[i]) continue;
        const Column& c = columns_[i];
        part.append(c.gap, ' ');
        if (c.title.empty()) {
            part.append(c.width, ' ');
            continue;
        }
        std::string cell;
        cell_into(cell, i, c.title);
        if (marked == i) {
            // The blank just before the title: the cell's own padding when right-aligned, else the
            // last blank of what stands before the cell.
            const std::size_t lead = cell.find_first_not_of(' ');
            if (lead != std::string::npos && lead > 0) {
                cell.replace(lead - 1, 1, sort_mark);
            } else if (!part.empty() && part.back() == ' ') {
                part.pop_back();
                part += sort_mark;
            }
        }
        part += cell;
        parts.push_back(std::move(part));
        part.clear();
    }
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
