// Wrapping a long text over as many rows as it needs: a whole call result or step result shown in
// full rather than cut at the edge.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vw {

// `text` as rows of at most `width` cells (a width of 0 counts as 1). Each line break of the text
// (LF, CR LF or a lone CR) starts a new row, so an empty line stays an empty row; each line is
// cleaned (clean_text), then broken at white space where it can and between characters where a
// word is wider than a row. The white space at a break is dropped; a line's leading white space
// stays, as indentation. An empty text gives one empty row.
std::vector<std::string> wrap_text(std::string_view text, std::size_t width);

}  // namespace vw
