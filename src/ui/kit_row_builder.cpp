// RowBuilder and two_sided.
#include "ui/kit_row_builder.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "fmt/width.hpp"

namespace vw {

namespace {

// Builds a row span by span while counting display cells, so that a clickable span knows its
// columns. two_sided joins two such rows and moves the right one's targets by the cells now in
// front of them. Widths and columns stop at 65535 instead of wrapping round.
uint16_t add_saturating(uint16_t a, size_t b) {
    const size_t sum = static_cast<size_t>(a) + b;
    return static_cast<uint16_t>(std::min<size_t>(sum, UINT16_MAX));
}

}  // namespace

RowBuilder& RowBuilder::push(Span span) {
    width_ = add_saturating(width_, text_width(span.text()));
    spans_.push_back(std::move(span));
    return *this;
}

RowBuilder& RowBuilder::push(Span span, Action action) {
    const uint16_t before = width_;
    push(std::move(span));
    // With 5 cells before and a span of 3, the target runs from column 5 to 8, the first column
    // after it.
    targets_.push_back(ClickTarget{std::move(action), row_, before, width_});
    return *this;
}

Line RowBuilder::take_line() {
    Line line(std::move(spans_));
    // The targets stay in the builder until take_targets is called.
    spans_.clear();
    width_ = 0;
    return line;
}

Line two_sided(RowBuilder left, RowBuilder right, uint16_t width, std::vector<ClickTarget>& targets) {
    const size_t used = static_cast<size_t>(left.width()) + right.width();
    // The test keeps the unsigned subtraction from wrapping. In 80 cells, 20 left and 10 right
    // give a gap of 50 and a shift of 70. The shift must be worked out before take_line sets the
    // left width to 0.
    const size_t gap = used < width ? width - used : 0;
    const uint16_t shift = add_saturating(left.width(), gap);

    for (auto& t : left.take_targets()) targets.push_back(std::move(t));
    for (auto& t : right.take_targets()) {
        t.first_column = add_saturating(t.first_column, shift);
        t.end_column = add_saturating(t.end_column, shift);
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
