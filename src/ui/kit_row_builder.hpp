// A line under construction that records where its clickable parts lie, and two_sided, which
// joins a left and a right builder into one row of a given width.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/kit_click.hpp"
#include "ui/kit_line.hpp"

namespace vw {

class RowBuilder {
public:
    explicit RowBuilder(uint16_t row) : row_(row) {}

    // Adds the span; the width grows by its display width (saturating at 65535).
    RowBuilder& push(Span span);
    // Adds the span and a ClickTarget over the cells it covers, on this builder's row.
    RowBuilder& push(Span span, Action action);

    uint16_t width() const { return width_; }
    uint16_t row() const { return row_; }
    const std::vector<Span>& spans() const { return spans_; }
    const std::vector<ClickTarget>& targets() const { return targets_; }

    // Hands the spans over as a line (no line style) and leaves the builder empty.
    Line take_line();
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
Line two_sided(RowBuilder left, RowBuilder right, uint16_t width, std::vector<ClickTarget>& targets);

}  // namespace vw
