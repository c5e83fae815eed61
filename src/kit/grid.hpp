// An in-memory grid of styled terminal cells that frames are drawn into, then flushed to the
// terminal or rendered as text; a wide character takes two cells (the second a continuation).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kit/line.hpp"
#include "kit/style.hpp"

namespace vw {

struct Rect {
    uint16_t x = 0;
    uint16_t y = 0;
    uint16_t width = 0;
    uint16_t height = 0;

    bool operator==(const Rect&) const = default;
};

struct Cell {
    // A base character and the zero-width marks that follow it; marks beyond this room are
    // dropped (no terminal shows a pile of them in one cell anyway).
    static constexpr size_t max_bytes = 16;

    std::array<char, max_bytes> bytes{};  // unused bytes stay 0, so cells compare bytewise
    uint8_t size = 0;                     // 0: blank (shows as a space)
    bool continuation = false;            // second half of the wide character to the left
    Style style;

    std::string_view text() const { return std::string_view(bytes.data(), size); }
    bool blank() const { return size == 0 && !continuation; }

    bool operator==(const Cell&) const = default;
};

class Grid {
public:
    Grid() = default;
    Grid(uint16_t width, uint16_t height);

    uint16_t width() const { return width_; }
    uint16_t height() const { return height_; }
    Rect area() const { return Rect{0, 0, width_, height_}; }

    // Column x, row y; both must be inside the grid.
    const Cell& at(uint16_t x, uint16_t y) const { return cells_[index(x, y)]; }

    // A new size; every cell blank.
    void resize(uint16_t width, uint16_t height);
    // Every cell blank, without style.
    void clear();
    // Every cell of the rectangle (clipped to the grid) blank, without style. A wide character cut
    // by the rectangle's edge is blanked whole.
    void clear_rect(Rect r);

    // Writes the characters of `text` from column x of row y with `style`, up to (not including)
    // column `end` (clipped to the grid's width). Control characters are dropped, zero-width
    // marks join the cell before them; a wide character that does not fit before `end` stops the
    // writing. Returns the column after the last cell written.
    uint16_t put_text(uint16_t x, uint16_t y, std::string_view text, Style style, uint16_t end);

    // One line per row of the rectangle from its top, cut at its right edge, never wrapped; lines
    // beyond its height are dropped. Each cell gets the line style with the span's style laid on
    // top; cells the text does not cover are left as they are.
    void draw_lines(Rect r, std::span<const Line> lines);

    // A notice word-wrapped to the rectangle's width from its top-left corner: leading white space
    // of wrapped rows is trimmed, a word longer than a row is broken, rows beyond the height are
    // dropped.
    void draw_wrapped(Rect r, std::string_view text, Style style);

    // Single-line borders around the rectangle in `style`, with `title` written into the top border
    // from its second column on (cut before the right corner). Inner cells are left as they are.
    void draw_box(Rect r, std::string_view title, Style style);

    bool operator==(const Grid&) const = default;

private:
    // Where writing goes on: the next column, the row, the column writing stops before, and the
    // cell that zero-width marks join (none at the start).
    struct Cursor {
        uint16_t x;
        uint16_t y;
        uint16_t end;
        size_t last;
    };
    static constexpr size_t no_cell = SIZE_MAX;

    void write(Cursor& c, std::string_view text, Style style);
    size_t index(uint16_t x, uint16_t y) const { return static_cast<size_t>(y) * width_ + x; }
    // Breaks up the wide character that the cell at (x, y) is a half of, if any: the other half
    // becomes blank, keeping its style.
    void release(uint16_t x, uint16_t y);
    Rect clip(Rect r) const;

    std::vector<Cell> cells_;
    uint16_t width_ = 0;
    uint16_t height_ = 0;
};

// The grid's rows as text: a blank cell gives a space, a continuation cell nothing; trailing
// spaces are kept. A grid of width or height 0 has no rows.
std::vector<std::string> grid_text_rows(const Grid& grid);

// The rows joined by line feeds, with none after the last row; "" for a grid without cells.
std::string grid_text(const Grid& grid);

}  // namespace vw
