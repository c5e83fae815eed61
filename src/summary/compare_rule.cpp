// parse_compare_rule: the rule's three parts, each checked against the figure it names.
#include "summary/compare_rule.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include "text/utf8.hpp"

namespace vw {

namespace {

// In the order of FunctionFigure's enumerators: figure_info uses the enumerator's value as the
// index, and check_rules finds a function's figure by the same number. A new figure needs its
// place in both, and its key in figure_list.
constexpr std::array<FigureInfo, 10> figures{{
    {FunctionFigure::Calls, "calls", "calls", FigureKind::Count, true},
    {FunctionFigure::Retries, "retries", "retries", FigureKind::Count, false},
    {FunctionFigure::RetryRate, "retry_rate", "retry rate", FigureKind::Rate, true},
    {FunctionFigure::Failures, "failures", "failures", FigureKind::Count, false},
    {FunctionFigure::FailureRate, "failure_rate", "failure rate", FigureKind::Rate, true},
    {FunctionFigure::P50, "p50", "p50", FigureKind::Duration, true},
    {FunctionFigure::P90, "p90", "p90", FigureKind::Duration, false},
    {FunctionFigure::P95, "p95", "p95", FigureKind::Duration, true},
    {FunctionFigure::P99, "p99", "p99", FigureKind::Duration, true},
    {FunctionFigure::Model, "model", "model time", FigureKind::Duration, true},
}};

constexpr std::string_view figure_list =
    "calls, retries, retry_rate, failures, failure_rate, p50, p90, p95, p99 or model";

// A plain non-negative decimal number: digits with an optional fraction ("3", "0.2", ".5").
std::optional<double> plain_number(std::string_view text) {
    // Also met when only a unit was written: "ms" without digits leaves an empty text.
    if (text.empty()) return std::nullopt;
    for (char c : text) {
        // Keeps out what from_chars would otherwise take, such as "-1", "inf" and "nan".
        if ((c < '0' || c > '9') && c != '.') return std::nullopt;
    }
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
    // The end must be the text's end: "1.2.3" passes the character check, but from_chars stops at
    // the second dot. A lone "." or a number too large for a double fails through ec.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// A figure's amount: seconds for a duration ("0.2s", "200ms", "0.2"), a number otherwise.
Result<double> amount(std::string_view text, FigureKind kind, const std::string& rule) {
    std::optional<double> v;
    if (kind == FigureKind::Duration) {
        // Tested before "s", as "200ms" ends with both: 200 / 1000 gives 0.2 seconds, where
        // cutting only the "s" would leave "200m".
        if (text.ends_with("ms")) {
            v = plain_number(text.substr(0, text.size() - 2));
            if (v) *v /= 1000;
        } else {
            v = plain_number(text.ends_with("s") ? text.substr(0, text.size() - 1) : text);
        }
        if (!v)
            return Error("--fail-if " + rule + ": " + to_valid_utf8(text) + " is not a duration, like 0.2s or 200ms");
        return *v;
    }
    v = plain_number(text);
    if (!v) return Error("--fail-if " + rule + ": " + to_valid_utf8(text) + " is not a number, like 3 or 0.1");
    return *v;
}

}  // namespace

std::span<const FigureInfo> function_figures() { return figures; }

// Indexes without a search, so P95, the eighth enumerator, has to be the eighth row (index 7).
const FigureInfo& figure_info(FunctionFigure figure) { return figures[static_cast<std::size_t>(figure)]; }

// Cuts the text at the last ">" and then the left part at its last dot. For "pkg.f.p95>+20%,0.2s"
// the function is "pkg.f", the figure p95, the value 0.2 and the floor 0.2. The limit is read last
// because its unit depends on the figure.
Result<CompareRule> parse_compare_rule(std::string_view text) {
    const std::string shown = to_valid_utf8(text);
    const std::size_t gt = text.rfind('>');  // names may hold one: a.<locals>.f
    // Both sides of the ">" must hold something; what they hold is checked further down.
    if (gt == std::string_view::npos || gt == 0 || gt + 1 == text.size()) {
        return Error("--fail-if takes FIGURE>LIMIT, like p95>+20%,0.2s, not " + shown);
    }
    CompareRule rule;
    rule.text = std::string(text);
    std::string_view name = text.substr(0, gt);
    std::string_view limit = text.substr(gt + 1);

    // Figure names have no dot, function names may: the figure is what follows the last one.
    if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos) {
        // A rule like ".p95>1" would otherwise name an empty function.
        if (dot == 0) return Error("--fail-if " + shown + ": no function name before the dot");
        rule.function = std::string(name.substr(0, dot));
        name.remove_prefix(dot + 1);
    }
    const FigureInfo* info = nullptr;
    for (const FigureInfo& f : figures) {
        if (f.key == name) info = &f;
    }
    if (info == nullptr) {
        return Error("--fail-if " + shown + ": no figure " + to_valid_utf8(name) + "; give " +
                     std::string(figure_list));
    }
    rule.figure = info->figure;

    // Built before the limit is cut up, so the message shows it whole, with its "+".
    const Error bad_limit("--fail-if " + shown + ": the limit " + to_valid_utf8(limit) +
                          " is not +N% (with a floor: +N%,M), +N or N");
    if (limit.starts_with('+')) {
        limit.remove_prefix(1);
        const std::size_t percent = limit.find('%');
        if (percent != std::string_view::npos) {
            const std::optional<double> share = plain_number(limit.substr(0, percent));
            if (!share) return bad_limit;
            rule.limit = CompareRule::Limit::Relative;
            // Stored as a fraction to match check_rules, which divides the change by the base: 20
            // becomes 0.2.
            rule.value = *share / 100;
            std::string_view rest = limit.substr(percent + 1);
            if (rest.empty()) return rule;
            // After the percent sign only a comma with something behind it may follow: "+20%x" and
            // "+20%," are refused.
            if (!rest.starts_with(',') || rest.size() == 1) return bad_limit;
            // The floor is in the figure's own unit, not in percent, so "200ms" works for p95 but
            // not for calls.
            Result<double> floor = amount(rest.substr(1), info->kind, shown);
            if (!floor) return floor.error();
            rule.floor = *floor;
            return rule;
        }
        // A floor goes with a percentage only, so "+5,3" is refused here.
        if (limit.find(',') != std::string_view::npos) return bad_limit;
        rule.limit = CompareRule::Limit::Change;
    } else {
        // Without a "+" the limit is a level, which has no share or floor. Testing the minus sign
        // here gives the message that lists the valid forms, not the one about a number.
        if (limit.find_first_of("%,") != std::string_view::npos || limit.starts_with('-')) return bad_limit;
        rule.limit = CompareRule::Limit::Level;
    }
    // Shared by Change and Level, which differ only in the "+" already removed: "+200ms" and
    // "200ms" both give 0.2 for p95.
    Result<double> value = amount(limit, info->kind, shown);
    if (!value) return value.error();
    rule.value = *value;
    return rule;
}

}  // namespace vw
