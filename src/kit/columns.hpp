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
};

class Columns {
public:
    // Lays the columns out over `width` cells: the fixed widths and all gaps first, then what is
    // left split between the share columns by their shares, each getting at least its floor (so a
    // table squeezed below its floors comes out wider than `width`). Without share columns the
    // width does not matter.
    explicit Columns(std::initializer_list<Column> columns, std::size_t width = 0);

    // Column i with its laid-out width.
    const Column& at(std::size_t i) const { return columns_[i]; }
    std::size_t width(std::size_t i) const { return columns_[i].width; }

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
    void cell_into(std::string& out, const Column& c, std::string_view text) const;
    std::vector<std::string> heading_parts(std::optional<std::size_t> marked) const;

    std::vector<Column> columns_;
};

}  // namespace vw
