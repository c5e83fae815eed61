// Table columns: a table is laid out once from its columns, then writes both its heading and the
// cells of its rows, so that a heading and the cells under it cannot drift apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/line.hpp"
#include "kit/palette.hpp"
#include "kit/style.hpp"

namespace vw {

enum class Align : std::uint8_t { Left, Right };

// How a cell's text meets its column's width.
enum class Fill : std::uint8_t {
    Exact,    // cleaned, then cut with "…" or padded to the width (fit, fit_right)
    AtLeast,  // cleaned and padded to the width, never cut: a longer text pushes the rest along
    AsIs,     // the text as it is, neither cut nor padded: for a last column that may run on
};

struct Column {
    std::string_view title = {};  // "" for a column without a heading (a selection marker, an icon)
    std::size_t width = 0;        // cells; for a share column, the least it gets
    std::size_t share = 0;        // above 0: takes this share of the cells the other columns leave
    std::size_t gap = 0;          // blank cells before the column, in the heading and in every row
    Align align = Align::Left;
    Fill fill = Fill::Exact;
    Style style{};  // of the cells, unless a row gives its own
    // The widest text the column holds now, in cells (0: not known). A fixed column grows to it; a
    // share or flexible column that needs no more than its fair part takes just that, and leaves
    // the rest to the others. The blank a `spaced` column keeps is added to it.
    std::size_t want = 0;
    // Competes for the cells the fixed columns leave by its `want`, as a share column does, but
    // takes nothing of what is left over once every column has what it wants.
    bool flexible = false;
    // May be left out whole when the table does not fit its width: the rightmost ones go first.
    bool optional = false;
    // Keeps one blank between its text and the column it meets without a gap: a left-aligned
    // column its last cell (before the next column), a right-aligned one its first (after the
    // column before). A text as wide as the column is cut rather than run into its neighbour.
    bool spaced = false;
};

class Columns {
public:
    // Lays the columns out over `width` cells (0: no width to keep to):
    // 1. A fixed column is as wide as its floor or its `want`, whichever is more.
    // 2. While the fixed widths, the gaps and the floors of the share and flexible columns add up
    //    to more than `width`, the rightmost optional column left is left out whole, so that no
    //    value or heading is cut to make room.
    // 3. What is left goes to the share and flexible columns by their content: again and again,
    //    each column whose `want` fits in an equal part of what remains takes its want. When none
    //    is left, what remains over goes to the share columns by their shares; otherwise the
    //    columns that want more split it: the share columns by their shares, each at least at its
    //    floor (so a table squeezed below its floors comes out wider than `width`), the flexible
    //    ones at their floors.
    explicit Columns(std::initializer_list<Column> columns, std::size_t width = 0);
    explicit Columns(std::vector<Column> columns, std::size_t width = 0);

    // Column i with its laid-out width (0 for a column left out).
    const Column& at(std::size_t i) const { return columns_[i]; }
    std::size_t width(std::size_t i) const { return columns_[i].width; }
    // Whether column i is on the table (not left out for want of room).
    bool shown(std::size_t i) const { return !dropped_[i]; }
    // The cells a row takes, gaps included.
    std::size_t total_width() const;

    // The heading: one span per titled column, holding the blanks of the untitled columns before
    // it, its gap and its title fitted like a cell. It stops after the last title. The `marked`
    // column's title gets "▼" in the cell just before it (its padding, else its gap), so that the
    // mark moves nothing; without such a cell it goes unmarked.
    Line heading(Style style, std::optional<std::size_t> marked = std::nullopt) const;
    std::string heading_text(std::optional<std::size_t> marked = std::nullopt) const;

    // Appends column i's gap and `text` fitted to the column.
    void put(std::string& out, std::size_t i, std::string_view text) const;
    // Pushes column i's gap (a Plain span) and `text` fitted to the column, in the column's style
    // or the one given.
    void put(Line& line, std::size_t i, std::string_view text) const;
    void put(Line& line, std::size_t i, std::string_view text, Style style) const;
    void put(Line& line, std::size_t i, std::string_view text, Tone tone) const;

    // A whole row as text: the cells in column order, each after its gap (cells beyond the last
    // column are left out).
    std::string row(std::initializer_list<std::string_view> cells) const;

private:
    void lay_out(std::size_t width);
    // The blank column i keeps at its end (0 or 1).
    std::size_t blank_after(std::size_t i) const;
    // The blank column i keeps at its start (0 or 1).
    std::size_t blank_before(std::size_t i) const;
    void cell_into(std::string& out, std::size_t i, std::string_view text) const;
    std::vector<std::string> heading_parts(std::optional<std::size_t> marked) const;

    std::vector<Column> columns_;
    std::vector<bool> dropped_;
};

}  // namespace vw
