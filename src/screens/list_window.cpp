// The window of a list above a detail.
#include "screens/list_window.hpp"

#include <algorithm>

namespace vw {

std::size_t rows_above_detail(std::uint16_t height, std::size_t least, std::size_t detail_lines) {
    const std::size_t taken = 2 + detail_lines;
    // Compared before subtracting because the unsigned difference would wrap: height 10 with a
    // detail of 12 lines leaves 0, and the list gets `least`.
    const std::size_t left = height > taken ? height - taken : 0;
    return std::max(least, left);
}

std::size_t window_start(std::size_t count, std::size_t rows, std::size_t current) {
    if (count <= rows) return 0;
    // With 100 entries and 10 rows, current 50 starts the window at 45; current 98 gives 93, held
    // to 90 so that the last rows stay filled.
    const std::size_t start = current > rows / 2 ? current - rows / 2 : 0;
    return std::min(start, count - rows);
}

ListWindow list_window(std::size_t count, std::size_t current, std::uint16_t height,
                       const std::function<std::size_t(std::size_t)>& detail_lines,
                       const std::function<std::size_t(std::size_t)>& rows_for) {
    std::size_t detail = 0;
    // Height 20 and current 50 ask about entries 30 to 70; both ends are held to the list.
    const std::size_t from = current > height ? current - height : 0;
    const std::size_t to = std::min(count, current + height + 1);
    for (std::size_t i = from; i < to; ++i) detail = std::max(detail, detail_lines(i));
    const std::size_t rows = rows_for(detail);
    const std::size_t start = window_start(count, rows, current);
    return ListWindow{start, std::min(count, start + rows)};
}

}  // namespace vw
