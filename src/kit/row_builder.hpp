// A line under construction that records where its clickable parts lie (each with an action of the
// caller's own type), and two_sided, which joins a left and a right builder into one row of a
// given width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kit/click_target.hpp"
#include "kit/line.hpp"
#include "text/width.hpp"

namespace vw {

// a + b, at most 65535.
uint16_t add_cells(uint16_t a, size_t b);

template <typename Action>
class BasicRowBuilder {
public:
    using ClickTarget = BasicClickTarget<Action>;

    explicit BasicRowBuilder(uint16_t row) : row_(row) {}

    // Adds the span; the width grows by its display width (saturating at 65535).
    BasicRowBuilder& push(Span span) {
        width_ = add_cells(width_, text_width(span.text()));
        spans_.push_back(std::move(span));
        return *this;
    }
    // Adds the span and a ClickTarget over the cells it covers, on this builder's row.
    BasicRowBuilder& push(Span span, Action action) {
        const uint16_t before = width_;
        push(std::move(span));
        targets_.push_back(ClickTarget{std::move(action), row_, before, width_});
        return *this;
    }

    uint16_t width() const { return width_; }
    uint16_t row() const { return row_; }
    const std::vector<Span>& spans() const { return spans_; }
    const std::vector<ClickTarget>& targets() const { return targets_; }

    // Hands the spans over as a line (no line style) and leaves the builder empty.
    Line take_line() {
        Line line(std::move(spans_));
        spans_.clear();
        width_ = 0;
        return line;
    }
    std::vector<ClickTarget> take_targets() { return std::move(targets_); }

private:
    std::vector<Span> spans_;
    std::vector<ClickTarget> targets_;
    uint16_t width_ = 0;
    uint16_t row_ = 0;
};

// One line of `width` cells when both parts fit: the left spans, a Plain gap of spaces, the right
// spans. The left targets are appended to `targets` as they are, then the right ones shifted by
// (left width + gap). When they do not fit there is no gap and the right part runs past the edge
// (the grid cuts it there).
template <typename Action>
Line two_sided(BasicRowBuilder<Action> left, BasicRowBuilder<Action> right, uint16_t width,
               std::vector<BasicClickTarget<Action>>& targets) {
    const size_t used = static_cast<size_t>(left.width()) + right.width();
    const size_t gap = used < width ? width - used : 0;
    const uint16_t shift = add_cells(left.width(), gap);
    for (auto& t : left.take_targets()) targets.push_back(std::move(t));
    for (auto& t : right.take_targets()) {
        t.first_column = add_cells(t.first_column, shift);
        t.end_column = add_cells(t.end_column, shift);
        targets.push_back(std::move(t));
    }
    Line line = left.take_line();
    if (gap > 0) line.spans.emplace_back(std::string(gap, ' '));
    Line r = right.take_line();
    line.spans.reserve(line.spans.size() + r.spans.size());
    for (auto& s : r.spans) line.spans.push_back(std::move(s));
    return line;
}

}  // namespace vw
