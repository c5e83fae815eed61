// --fail-if rules: the spellings that read, and the usage error each bad one gets.
#include "summary/compare_rule.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vw {
namespace {

using Limit = CompareRule::Limit;

// One good spelling and what each field of the rule read from it must hold. An empty function
// means the text names none, as in p95>+20%, and the table then expects an absent value rather
// than an empty string.
struct GoodCase {
    std::string text;
    std::optional<std::string> function;
    FunctionFigure figure;
    // The sign and the percent mark choose the kind: +20% is Relative, +250ms or +3 is Change, and
    // a bare 1.5s or 0.1 is Level.
    Limit limit;
    // Held in base units, not as written: a percentage becomes a fraction (+5.5% is 0.055) and a
    // duration becomes seconds (+250ms is 0.25). Counts and rates stay as they are.
    double value;
    // The part after the comma, in seconds whatever its spelling: 0.2s and 200ms both give 0.2,
    // and 0.3 without a unit gives 0.3.
    std::optional<double> floor;
};

TEST(CompareRule, GoodSpellingsRead) {
    const GoodCase cases[] = {
        {"p95>+20%,0.2s", std::nullopt, FunctionFigure::P95, Limit::Relative, 0.2, 0.2},
        {"p95>+20%", std::nullopt, FunctionFigure::P95, Limit::Relative, 0.2, std::nullopt},
        {"p50>+5.5%,200ms", std::nullopt, FunctionFigure::P50, Limit::Relative, 0.055, 0.2},
        {"p99>+10%,0.3", std::nullopt, FunctionFigure::P99, Limit::Relative, 0.1, 0.3},
        {"classify_ticket.p95>+20%,0.2s", "classify_ticket", FunctionFigure::P95, Limit::Relative, 0.2, 0.2},
        // The figure follows the last dot: qualified names keep theirs.
        {"app.<locals>.classify.p90>1.5s", "app.<locals>.classify", FunctionFigure::P90, Limit::Level, 1.5,
         std::nullopt},
        {"failures>+0", std::nullopt, FunctionFigure::Failures, Limit::Change, 0, std::nullopt},
        {"retries>+3", std::nullopt, FunctionFigure::Retries, Limit::Change, 3, std::nullopt},
        {"retry_rate>0.1", std::nullopt, FunctionFigure::RetryRate, Limit::Level, 0.1, std::nullopt},
        {"failure_rate>+0.05", std::nullopt, FunctionFigure::FailureRate, Limit::Change, 0.05, std::nullopt},
        {"calls>+50%", std::nullopt, FunctionFigure::Calls, Limit::Relative, 0.5, std::nullopt},
        {"model>+1s", std::nullopt, FunctionFigure::Model, Limit::Change, 1, std::nullopt},
        {"p95>+250ms", std::nullopt, FunctionFigure::P95, Limit::Change, 0.25, std::nullopt},
    };
    for (const GoodCase& c : cases) {
        const Result<CompareRule> rule = parse_compare_rule(c.text);
        // Has to be an ASSERT: the checks below read through the rule, which holds a value only
        // when parsing succeeded. The error is read only when this fails.
        ASSERT_TRUE(rule.ok()) << c.text << ": " << rule.error().text();
        EXPECT_EQ(rule->text, c.text);
        EXPECT_EQ(rule->function, c.function) << c.text;
        EXPECT_EQ(rule->figure, c.figure) << c.text;
        EXPECT_EQ(rule->limit, c.limit) << c.text;
        EXPECT_DOUBLE_EQ(rule->value, c.value) << c.text;
        // Compares presence first, so a floor on one side only fails here; the values are then
        // compared only when both exist.
        EXPECT_EQ(rule->floor.has_value(), c.floor.has_value()) << c.text;
        if (rule->floor && c.floor) {
            EXPECT_DOUBLE_EQ(*rule->floor, *c.floor) << c.text;
        }
    }
}

TEST(CompareRule, BadSpellingsGiveTheirUsageError) {
    // The list that closes each "no figure" message, in the parser's order. A figure added,
    // renamed or moved there has to change here too.
    const std::string figures = "calls, retries, retry_rate, failures, failure_rate, p50, p90, p95, p99 or model";
    // Whole messages, each repeating the option as typed. The figure decides how a limit is read:
    // p95 wants a duration, so 1h is refused, while failures wants a plain number, so 1s is
    // refused.
    const std::pair<std::string, std::string> cases[] = {
        {"p95", "--fail-if takes FIGURE>LIMIT, like p95>+20%,0.2s, not p95"},
        {"", "--fail-if takes FIGURE>LIMIT, like p95>+20%,0.2s, not "},
        {">+20%", "--fail-if takes FIGURE>LIMIT, like p95>+20%,0.2s, not >+20%"},
        {"p95>", "--fail-if takes FIGURE>LIMIT, like p95>+20%,0.2s, not p95>"},
        {"p95<+20%", "--fail-if takes FIGURE>LIMIT, like p95>+20%,0.2s, not p95<+20%"},
        {"p96>+20%", "--fail-if p96>+20%: no figure p96; give " + figures},
        {"P95>+20%", "--fail-if P95>+20%: no figure P95; give " + figures},
        {"classify.>1s", "--fail-if classify.>1s: no figure ; give " + figures},
        {".p95>1s", "--fail-if .p95>1s: no function name before the dot"},
        {"p95>20%", "--fail-if p95>20%: the limit 20% is not +N% (with a floor: +N%,M), +N or N"},
        {"p95>-20%", "--fail-if p95>-20%: the limit -20% is not +N% (with a floor: +N%,M), +N or N"},
        {"p95>-1s", "--fail-if p95>-1s: the limit -1s is not +N% (with a floor: +N%,M), +N or N"},
        {"p95>+20%,", "--fail-if p95>+20%,: the limit +20%, is not +N% (with a floor: +N%,M), +N or N"},
        {"p95>+20%0.2s", "--fail-if p95>+20%0.2s: the limit +20%0.2s is not +N% (with a floor: +N%,M), +N or N"},
        {"p95>+0.2s,20%", "--fail-if p95>+0.2s,20%: the limit +0.2s,20% is not +N% (with a floor: +N%,M), +N or N"},
        {"p95>+x%", "--fail-if p95>+x%: the limit +x% is not +N% (with a floor: +N%,M), +N or N"},
        {"p95>+20%,fast", "--fail-if p95>+20%,fast: fast is not a duration, like 0.2s or 200ms"},
        {"p95>1h", "--fail-if p95>1h: 1h is not a duration, like 0.2s or 200ms"},
        {"p95>+inf", "--fail-if p95>+inf: inf is not a duration, like 0.2s or 200ms"},
        {"failures>+1s", "--fail-if failures>+1s: 1s is not a number, like 3 or 0.1"},
        {"retry_rate>1e-1", "--fail-if retry_rate>1e-1: 1e-1 is not a number, like 3 or 0.1"},
        {"retry_rate>nan", "--fail-if retry_rate>nan: nan is not a number, like 3 or 0.1"},
    };
    for (const auto& [text, message] : cases) {
        const Result<CompareRule> rule = parse_compare_rule(text);
        ASSERT_FALSE(rule.ok()) << text;
        EXPECT_EQ(rule.error().text(), message) << text;
        // The message has to stand alone, with no chain of causes under it.
        EXPECT_TRUE(rule.error().causes.empty()) << text;
    }
}

}  // namespace
}  // namespace vw
