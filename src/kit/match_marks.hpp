// The search's match marked in the cells of a listed row: where the typed text stands in what a
// cell shows, or the "…" that stands for the part of the text the cell cut off.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "kit/columns.hpp"
#include "kit/line.hpp"
#include "kit/style.hpp"
#include "text/folded_search.hpp"

namespace vw {

// Laid over a cell's own style where the search found the text: the accent, bold. Without
// colours reversed and bold: bold alone is already the look of some columns, and on the selected
// row, itself reversed, the bold is what is left to tell the match.
Style match_style(bool no_color);
Style match_style();

// Pushes `cell`, the fitted form of `text` (what fit, fit_right or a column made of it), in
// `style`, with the first match of `search` in it marked. When the cell ends with the cut's "…"
// and the match lies in what was cut off (or runs into it), the "…" is marked too. An empty
// search marks nothing.
void push_marked(Line& line, std::string cell, std::string_view text, Style style, const FoldedSearch& search);

// Column i's gap and `text` fitted to it, as Columns::put pushes them, with the match marked.
void put_marked(Line& line, const Columns& cols, std::size_t i, std::string_view text, Style style,
                const FoldedSearch& search);

}  // namespace vw
