// Body lines and their row targets.
#include "ui/kit_body.hpp"

#include <algorithm>
#include <utility>

namespace vw {

// Keeps a screen's lines and the click targets that refer to them by index.
Body& Body::push(Line line) {
    lines_.push_back(std::move(line));
    return *this;
}

Body& Body::push(Line line, Action action) {
    // Runs before the line is added, so size() is the index that line will get.
    targets_.push_back(RowTarget{lines_.size(), std::move(action)});
    lines_.push_back(std::move(line));
    return *this;
}

void Body::set_height(size_t n) {
    if (lines_.size() > n) {
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(n), lines_.end());
        // A target left behind would name a row that no longer exists.
        std::erase_if(targets_, [n](const RowTarget& t) { return t.row >= n; });
    } else {
        lines_.resize(n);
    }
}

}  // namespace vw
