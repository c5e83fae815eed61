// The cell grid: writing text into cells, clearing, boxes, word wrap and rendering as text.
#include "kit/grid.hpp"

#include <algorithm>
#include <cstring>

#include "text/utf8.hpp"
#include "text/width.hpp"

namespace vw {

namespace {

// Keeps a row-major array of styled cells and draws text, wrapped notices and boxes into it.
// Characters reach the cells through write, which put_text and draw_lines call with a cursor
// already clipped; write itself checks only the right end, so row and start column must lie inside
// the grid. A wide character is a head cell followed by a continuation cell, and release breaks up
// such a pair when one half is about to be replaced. The text functions at the end read the cells
// back.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }
bool is_printable_ascii(unsigned char b) { return b >= 0x20 && b < 0x7F; }

// Clears the bytes first, since cells compare bytewise and leftovers of a longer text would make
// equal cells differ. Style and continuation are left to the caller.
void set_text(Cell& cell, std::string_view bytes) {
    cell.bytes.fill(0);
    const size_t n = std::min(bytes.size(), Cell::max_bytes);
    std::memcpy(cell.bytes.data(), bytes.data(), n);
    cell.size = static_cast<uint8_t>(n);
}

// Leaves the style alone, unlike assigning Cell{}, so the orphaned half of a wide character keeps
// its background.
void make_blank(Cell& cell) {
    cell.bytes.fill(0);
    cell.size = 0;
    cell.continuation = false;
}

}  // namespace

Grid::Grid(uint16_t width, uint16_t height) { resize(width, height); }

void Grid::resize(uint16_t width, uint16_t height) {
    width_ = width;
    height_ = height;
    // The cast comes before the multiplication because two uint16_t values multiply as int, which
    // 65535 × 65535 would overflow.
    cells_.assign(static_cast<size_t>(width) * height, Cell{});
}

void Grid::clear() { std::fill(cells_.begin(), cells_.end(), Cell{}); }

Rect Grid::clip(Rect r) const {
    // Tested first, because width_ - r.x would go negative and turn into a huge unsigned limit.
    // Inside the grid, x 70 and width 20 on 80 columns give width 10.
    if (r.x >= width_ || r.y >= height_) return Rect{r.x, r.y, 0, 0};
    r.width = static_cast<uint16_t>(std::min<unsigned>(r.width, width_ - r.x));
    r.height = static_cast<uint16_t>(std::min<unsigned>(r.height, height_ - r.y));
    return r;
}

// On a continuation, blanks the head to its left; on a head, blanks the continuation to its right.
// A head's own text stays, so the caller must overwrite that cell afterwards.
void Grid::release(uint16_t x, uint16_t y) {
    Cell& c = cells_[index(x, y)];
    if (c.continuation) {
        c.continuation = false;
        if (x > 0) make_blank(cells_[index(static_cast<uint16_t>(x - 1), y)]);
    } else if (x + 1 < width_) {
        Cell& next = cells_[index(static_cast<uint16_t>(x + 1), y)];
        if (next.continuation) make_blank(next);
    }
}

void Grid::clear_rect(Rect r) {
    r = clip(r);
    if (r.width == 0 || r.height == 0) return;
    const uint16_t right = static_cast<uint16_t>(r.x + r.width - 1);
    for (uint16_t y = r.y; y < r.y + r.height; ++y) {
        // Both edges are released before the fill, while the pairs can still be recognised. If a
        // wide character covers columns 4 and 5 and the rectangle starts at 5, this blanks column
        // 4 too.
        release(r.x, y);
        release(right, y);
        Cell* row = &cells_[index(r.x, y)];
        std::fill(row, row + r.width, Cell{});
    }
}

void Grid::write(Cursor& cur, std::string_view text, Style style) {
    // The cursor and the grid's own fields are worked on in locals: the cells' bytes are
    // written as characters, which could alias anything held in memory.
    Cell* const cells = cells_.data();
    const uint16_t width = width_;
    const uint16_t y = cur.y;
    const uint16_t end = cur.end;
    uint16_t x = cur.x;
    size_t last = cur.last;
    size_t pos = 0;
    const size_t n = text.size();
    // The width of the last character not in ASCII: a bar or a rule repeats one character.
    char32_t known = 0;
    int known_width = 0;
    while (pos < n) {
        const size_t start = pos;
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (is_printable_ascii(byte)) {
            // A stretch of printable ASCII, a cell per byte, written in one go: only the wide
            // characters its two ends cut into need breaking up (those within are overwritten).
            if (x >= end) {
                x = end;
                break;
            }
            const size_t room = end - x;
            // The stretch ends at the first byte that is not printable ASCII or when the room runs
            // out: from x 6 with end 10, "abcdef" writes four cells.
            const size_t stop = printable_ascii_end(text, pos + 1, std::min(n, pos + room));
            const size_t count = stop - pos;
            const size_t i = static_cast<size_t>(y) * width + x;
            // Only a continuation needs release here. If the first cell is a head, its other half
            // is either overwritten by the stretch or blanked by the check that follows.
            if (cells[i].continuation) release(x, y);
            const size_t after = x + count;
            // Compared with the grid's width, not `end`: a wide character may straddle `end`, and
            // its second half must go even though it lies outside the drawing range.
            if (after < width && cells[i + count].continuation) make_blank(cells[i + count]);
            for (size_t k = 0; k < count; ++k) {
                Cell& c = cells[i + k];
                c.bytes.fill(0);
                c.bytes[0] = text[pos + k];
                c.size = 1;
                c.continuation = false;
                c.style = style;
            }
            last = i + count - 1;
            x = static_cast<uint16_t>(after);
            pos = stop;
            continue;
        }
        char32_t ch = byte;
        int w = 1;
        if (byte >= 0x80) {
            ch = decode_utf8(text, pos);
            if (ch != known) {
                known = ch;
                // Control characters are remembered as -1, so the kept width also tells a repeated
                // one that it is to be skipped.
                known_width = is_control(ch) ? -1 : std::clamp(char_width(ch), 0, 2);
            }
            w = known_width;
            if (w < 0) continue;  // a C1 control
        } else {
            ++pos;
            if (is_control(ch)) continue;
        }
        // Handled before the edge test, so a mark following the character in the last column still
        // joins it.
        if (w == 0) {
            // A zero-width mark joins the character before it, while there is room in its cell.
            if (last == no_cell) continue;
            Cell& c = cells[last];
            const size_t len = pos - start;
            // A mark that does not fit is dropped whole, since copying part of it would leave
            // broken UTF-8: 15 bytes held plus 2 makes 17, over the 16 allowed.
            if (c.size + len <= Cell::max_bytes) {
                std::memcpy(c.bytes.data() + c.size, text.data() + start, len);
                c.size = static_cast<uint8_t>(c.size + len);
            }
            continue;
        }
        // With end 10 and x 9, a wide character would need column 10 as well, so it is not drawn
        // and column 9 keeps what it held. Moving x to `end` also makes draw_lines skip the
        // remaining spans.
        if (x >= end || (w == 2 && x + 1 >= end)) {
            x = end;  // cut at the edge: nothing after this is drawn on the row
            break;
        }
        std::string_view bytes = text.substr(start, pos - start);
        if (ch == replacement_char) bytes = "\xEF\xBF\xBD";  // an ill-formed subpart
        const size_t i = static_cast<size_t>(y) * width + x;
        // Only a wide character's half, here or just after, needs breaking up.
        if (cells[i].continuation || (x + 1 < width && cells[i + 1].continuation)) release(x, y);
        Cell& head = cells[i];
        set_text(head, bytes);
        head.continuation = false;
        head.style = style;
        last = i;
        if (w == 2) {
            const auto x2 = static_cast<uint16_t>(x + 1);
            // The second column may hold the head of another wide character, whose continuation
            // must go. It is no longer a continuation itself, thanks to the release above, so this
            // cannot blank the head just written.
            release(x2, y);
            Cell& tail = cells[i + 1];
            make_blank(tail);
            tail.continuation = true;
            tail.style = style;
        }
        x = static_cast<uint16_t>(x + w);
    }
    cur.x = x;
    cur.last = last;
}

uint16_t Grid::put_text(uint16_t x, uint16_t y, std::string_view text, Style style, uint16_t end) {
    if (y >= height_ || x >= width_) return x;
    Cursor cur{x, y, std::min(end, width_), no_cell};
    write(cur, text, style);
    return cur.x;
}

void Grid::draw_lines(Rect r, std::span<const Line> lines) {
    r = clip(r);
    const size_t rows = std::min<size_t>(lines.size(), r.height);
    const uint16_t end = static_cast<uint16_t>(r.x + r.width);
    for (size_t i = 0; i < rows; ++i) {
        const Line& line = lines[i];
        // One cursor serves all spans of the row, so a mark that opens a span can join the last
        // character of the span before.
        Cursor cur{r.x, static_cast<uint16_t>(r.y + i), end, no_cell};
        for (const Span& span : line.spans) {
            if (cur.x >= end) break;
            write(cur, span.text(), line.style.patched(span.style));
        }
    }
}

void Grid::draw_wrapped(Rect r, std::string_view text, Style style) {
    r = clip(r);
    if (r.width == 0 || r.height == 0) return;
    const size_t width = r.width;

    // Rows are gathered as strings first and drawn at the end, so wrapping works on widths alone
    // and touches no cells.
    std::vector<std::string> rows;
    std::string cur;
    size_t cur_w = 0;
    std::string space;  // white space seen since the last word
    size_t space_w = 0;

    auto new_row = [&] {
        rows.push_back(std::move(cur));
        cur.clear();
        cur_w = 0;
    };
    auto place_word = [&](std::string_view word, size_t word_w) {
        // The pending white space counts too: at width 10 with 5 cells used and one blank, a word
        // of 4 still fits and one of 5 wraps.
        if (cur_w + space_w + word_w <= width) {
            cur += space;
            cur += word;
            cur_w += space_w + word_w;
            return;
        }
        if (cur_w > 0) new_row();  // the white space before a wrapped row is dropped
        if (word_w <= width) {
            cur += word;
            cur_w = word_w;
            return;
        }
        // Longer than a row: broken between characters.
        size_t p = 0;
        while (p < word.size()) {
            const size_t s = p;
            const size_t cw = static_cast<size_t>(char_width(decode_utf8(word, p)));
            // The check for a non-empty row avoids pushing an empty one when a single character is
            // wider than the whole row. The last piece stays in `cur`, so the next word can follow
            // it.
            if (cur_w > 0 && cur_w + cw > width) new_row();
            cur.append(word.substr(s, p - s));
            cur_w += cw;
        }
    };

    size_t pos = 0;
    const size_t n = text.size();
    while (pos < n && rows.size() < r.height) {
        size_t p = pos;
        const char32_t ch = decode_utf8(text, p);
        if (ch == U'\n') {
            // Pushed even when empty, so consecutive line feeds give blank rows.
            new_row();
            space.clear();
            space_w = 0;
            pos = p;
            continue;
        }
        if (is_white_space(ch)) {
            // Kept only when a word follows on the same row.
            space.append(text.substr(pos, p - pos));
            space_w += static_cast<size_t>(char_width(ch));
            pos = p;
            continue;
        }
        size_t word_end = p;
        while (word_end < n) {
            // Decoding moves a copy of the position, so the white space that ends the word is left
            // for the next round.
            size_t q = word_end;
            if (is_white_space(decode_utf8(text, q))) break;
            word_end = q;
        }
        const std::string_view word = text.substr(pos, word_end - pos);
        place_word(word, text_width(word));
        space.clear();
        space_w = 0;
        pos = word_end;
    }
    if (cur_w > 0) new_row();

    // One long word can add several rows in a single step and pass the height, so the count is
    // limited again here.
    const size_t count = std::min<size_t>(rows.size(), r.height);
    const uint16_t end = static_cast<uint16_t>(r.x + r.width);
    for (size_t i = 0; i < count; ++i) put_text(r.x, static_cast<uint16_t>(r.y + i), rows[i], style, end);
}

void Grid::draw_box(Rect r, std::string_view title, Style style) {
    r = clip(r);
    // Checked after clipping: a box reaching past the grid gets its border along the grid's edge,
    // and one left with under two columns or rows is not drawn.
    if (r.width < 2 || r.height < 2) return;
    const uint16_t right = static_cast<uint16_t>(r.x + r.width - 1);
    const uint16_t bottom = static_cast<uint16_t>(r.y + r.height - 1);
    const uint16_t end = static_cast<uint16_t>(right + 1);
    auto put = [&](uint16_t x, uint16_t y, std::string_view s) { put_text(x, y, s, style, end); };
    put(r.x, r.y, "┌");
    put(right, r.y, "┐");
    put(r.x, bottom, "└");
    put(right, bottom, "┘");
    for (uint16_t x = static_cast<uint16_t>(r.x + 1); x < right; ++x) {
        put(x, r.y, "─");
        put(x, bottom, "─");
    }
    for (uint16_t y = static_cast<uint16_t>(r.y + 1); y < bottom; ++y) {
        put(r.x, y, "│");
        put(right, y, "│");
    }
    // Drawn last so that it replaces the border's dashes. Stopping at `right` spares the corner: a
    // box 10 wide at x 0 leaves columns 1 to 8 for the title.
    put_text(static_cast<uint16_t>(r.x + 1), r.y, title, style, right);
}

std::vector<std::string> grid_text_rows(const Grid& grid) {
    std::vector<std::string> rows;
    if (grid.width() == 0) return rows;  // a grid without cells has no rows to show
    rows.reserve(grid.height());
    for (uint16_t y = 0; y < grid.height(); ++y) {
        std::string row;
        row.reserve(grid.width());
        for (uint16_t x = 0; x < grid.width(); ++x) {
            const Cell& c = grid.at(x, y);
            // Skipping it keeps the row's display width: a wide character in a four-column row
            // gives that character and two spaces.
            if (c.continuation) continue;
            if (c.size == 0) {
                row += ' ';
            } else {
                row += c.text();
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string grid_text(const Grid& grid) {
    std::string out;
    const auto rows = grid_text_rows(grid);
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) out += '\n';
        out += rows[i];
    }
    return out;
}

}  // namespace vw
