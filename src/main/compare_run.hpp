// --compare BASE HEAD and --baseline: the two sides read from their files (a recording played at
// once, or a JSON report read back), the comparison printed, its rules turned into the status.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "main/run_config.hpp"
#include "summary/comparison.hpp"
#include "sys/error.hpp"

namespace vw {

// Exit status when a --fail-if rule breaks.
inline constexpr std::uint32_t rule_broken_status = 3;

// The figures of one side: a JSON report (one JSON object with a "functions" list), else a
// recording played as --replay --speed 0 plays it. Errors: those of --replay ("can't read {path}",
// "{path} has no vorda events or session records"), and "can't read {path}" with "not a
// vorda-watch JSON report" for a report it cannot use.
Result<SideFigures> load_side(const std::string& path);

// The whole --compare run: the comparison on standard output (coloured on a terminal unless
// NO_COLOR), as JSON to --report-json too. Status 0, or 3 when a rule breaks.
Result<std::uint32_t> run_compare(const RunConfig& config);

// What --baseline adds at the end of a run: the comparison of `head` with `baseline`.
struct BaselineOutcome {
    std::string text;     // the comparison's lines, for standard error
    bool broken = false;  // a rule broke
};
BaselineOutcome compare_with_baseline(const SideFigures& baseline, const SideFigures& head, const RunConfig& config,
                                      bool colour);

}  // namespace vw
