/*
 * Builds the report in stages, each kept with the inputs it was made from: the basis, the
 * comparison with a baseline, and the finished lines that join them. A rebuilt basis forces new
 * lines, while a clock tick alone renews the lines over the kept basis and comparison. The
 * returned reference is to the cache's own lines, which the next report or clear can change.
 */
#include "summary/report_cache.hpp"

#include <bit>

#include "summary/comparison.hpp"

namespace vw {

const ReportLines& ReportCache::report(const WatchState& state, std::string_view suffix, bool show_wall_time,
                                       FunctionOrder order, std::uint64_t skipped_lines, std::size_t width,
                                       const SideFigures* baseline) {
    bool rebuilt = false;
    if (basis_changes_ != state.changes() || basis_order_ != order || basis_.width != width) {
        basis_ = report_basis(state, order, width);
        basis_changes_ = state.changes();
        basis_order_ = order;
        rebuilt = true;
    }
    // `rebuilt` covers the order and width, which LinesKey lacks; comparing the clock's bits lets
    // a NaN match itself.
    const bool same = !rebuilt && lines_key_ && lines_key_->changes == state.changes() &&
                      lines_key_->now_bits == std::bit_cast<std::uint64_t>(state.now()) &&
                      lines_key_->suffix == suffix && lines_key_->show_wall_time == show_wall_time &&
                      lines_key_->skipped_lines == skipped_lines && lines_key_->baseline == baseline;
    if (!same) {
        lines_ = build_report(basis_, state, suffix, show_wall_time, skipped_lines);
        // The comparison follows the state alone: kept while only the clock moves.
        if (baseline != nullptr && (baseline_changes_ != state.changes() || baseline_for_ != baseline)) {
            // The baseline is known by its address alone, so its figures must stay unchanged while
            // in use, or clear() comes first.
            baseline_lines_ = baseline_report_lines(*baseline, state);
            baseline_changes_ = state.changes();
            baseline_for_ = baseline;
        }
        if (baseline != nullptr) lines_.insert(lines_.end(), baseline_lines_.begin(), baseline_lines_.end());
        lines_key_ = LinesKey{state.changes(),     std::bit_cast<std::uint64_t>(state.now()),
                              std::string(suffix), show_wall_time,
                              skipped_lines,       baseline};
    }
    return lines_;
}

// An empty key equals no change count, so the next report builds everything afresh.
void ReportCache::clear() {
    basis_changes_.reset();
    basis_ = ReportBasis{};
    lines_key_.reset();
    lines_.clear();
    baseline_changes_.reset();
    baseline_for_ = nullptr;
    baseline_lines_.clear();
}

}  // namespace vw
