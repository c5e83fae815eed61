// The run report kept for the Summary screen's frames: its basis built again only when the state
// changed, its lines only when the state, the clock or the head line's texts did.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "summary/compare_figures.hpp"
#include "summary/run_report.hpp"

namespace vw {

class ReportCache {
public:
    ReportCache() = default;
    // A copy or a move starts empty: the basis points into one state's records.
    ReportCache(const ReportCache&) {}
    ReportCache& operator=(const ReportCache& other) {
        if (this != &other) clear();
        return *this;
    }

    // Equal to build_report(state, suffix, show_wall_time, order, skipped_lines, width), followed
    // with a `baseline` by baseline_report_lines. `state` must be the state the cache was used with
    // before, changed only through apply_event and set_now, or clear() comes first.
    const ReportLines& report(const WatchState& state, std::string_view suffix, bool show_wall_time,
                              FunctionOrder order = FunctionOrder::FirstSeen, std::uint64_t skipped_lines = 0,
                              std::size_t width = 0, const SideFigures* baseline = nullptr);

    void clear();

private:
    struct LinesKey {
        std::uint64_t changes = 0;
        std::uint64_t now_bits = 0;
        std::string suffix;
        bool show_wall_time = false;
        std::uint64_t skipped_lines = 0;
        const SideFigures* baseline = nullptr;

        bool operator==(const LinesKey&) const = default;
    };

    std::optional<std::uint64_t> basis_changes_;
    FunctionOrder basis_order_ = FunctionOrder::FirstSeen;
    ReportBasis basis_;
    std::optional<LinesKey> lines_key_;
    ReportLines lines_;
    std::optional<std::uint64_t> baseline_changes_;
    const SideFigures* baseline_for_ = nullptr;
    ReportLines baseline_lines_;
};

}  // namespace vw
