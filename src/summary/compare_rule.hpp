// A rule that fails a job when a run got worse than its baseline: a figure of the functions (or of
// one function), and how far it may grow or how high it may be.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sys/error.hpp"

namespace vw {

// The figures of a function that a comparison shows and a rule can name.
enum class FunctionFigure : std::uint8_t {
    Calls,
    Retries,
    RetryRate,
    Failures,
    FailureRate,
    P50,
    P90,
    P95,
    P99,
    Model,
};

enum class FigureKind : std::uint8_t {
    Count,     // a whole number of calls, attempts or runs
    Rate,      // a number per call or per run
    Duration,  // seconds
};

struct FigureInfo {
    FunctionFigure figure;
    std::string_view key;    // in rules and in JSON: "retry_rate"
    std::string_view label;  // in the text: "retry rate"
    FigureKind kind;
    bool shown;  // in the text comparison; every figure is in the JSON one
};

// Every figure, in the order the comparison lists them.
std::span<const FigureInfo> function_figures();
const FigureInfo& figure_info(FunctionFigure figure);

struct CompareRule {
    enum class Limit : std::uint8_t {
        Relative,  // "+20%": grown by more than this share of the base, and by more than `floor`
        Change,    // "+0.2s", "+0": grown by more than this
        Level,     // "0.1": higher than this
    };
    std::string text;                     // as given
    std::optional<std::string> function;  // by full or short name; absent: every function
    FunctionFigure figure = FunctionFigure::P95;
    Limit limit = Limit::Level;
    double value = 0;             // a fraction for Relative (0.2 for +20%), else in the figure's unit
    std::optional<double> floor;  // Relative only

    bool operator==(const CompareRule&) const = default;
};

// "[FUNCTION.]FIGURE>LIMIT" with LIMIT one of "+N%" or "+N%,FLOOR", "+N", "N"; a duration is
// written in seconds, with "s" or "ms" or bare. Usage errors name the rule, like
// "--fail-if p95>20%: ...".
Result<CompareRule> parse_compare_rule(std::string_view text);

}  // namespace vw
