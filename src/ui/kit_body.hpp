// What a screen drawer returns: its lines, and row targets that make whole rows clickable.
#pragma once

#include <cstddef>
#include <vector>

#include "ui/kit_action.hpp"
#include "ui/kit_line.hpp"

namespace vw {

struct RowTarget {
    size_t row = 0;  // line index within the body (0 = its first row)
    Action action;

    bool operator==(const RowTarget&) const = default;
};

class Body {
public:
    Body& push(Line line);
    // The line's whole row becomes clickable with `action`.
    Body& push(Line line, Action action);

    // Exactly n lines: lines from index n on go with their targets, or empty lines are added.
    void set_height(size_t n);

    const std::vector<Line>& lines() const { return lines_; }
    std::vector<Line>& lines() { return lines_; }
    const std::vector<RowTarget>& targets() const { return targets_; }
    size_t size() const { return lines_.size(); }

private:
    std::vector<Line> lines_;
    std::vector<RowTarget> targets_;
};

}  // namespace vw
