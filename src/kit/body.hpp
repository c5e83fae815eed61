// What a screen drawer returns: its lines, and row targets that make whole rows clickable with an
// action of the caller's own type.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "kit/line.hpp"

namespace vw {

template <typename Action>
struct BasicRowTarget {
    size_t row = 0;  // line index within the body (0 = its first row)
    Action action;

    bool operator==(const BasicRowTarget&) const = default;
};

template <typename Action>
class BasicBody {
public:
    using RowTarget = BasicRowTarget<Action>;

    BasicBody& push(Line line) {
        lines_.push_back(std::move(line));
        return *this;
    }
    // The line's whole row becomes clickable with `action`.
    BasicBody& push(Line line, Action action) {
        targets_.push_back(RowTarget{lines_.size(), std::move(action)});
        lines_.push_back(std::move(line));
        return *this;
    }

    // Exactly n lines: lines from index n on go with their targets, or empty lines are added.
    void set_height(size_t n) {
        if (lines_.size() > n) {
            lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(n), lines_.end());
            std::erase_if(targets_, [n](const RowTarget& t) { return t.row >= n; });
        } else {
            lines_.resize(n);
        }
    }

    // How far a body that scrolls can go: the largest offset that still fills it (0 for a body
    // that does not scroll). The drawer sets it; the moves that scroll stop there.
    void set_scroll_limit(size_t limit) { scroll_limit_ = limit; }
    size_t scroll_limit() const { return scroll_limit_; }

    const std::vector<Line>& lines() const { return lines_; }
    std::vector<Line>& lines() { return lines_; }
    const std::vector<RowTarget>& targets() const { return targets_; }
    size_t size() const { return lines_.size(); }

private:
    std::vector<Line> lines_;
    std::vector<RowTarget> targets_;
    size_t scroll_limit_ = 0;
};

}  // namespace vw
