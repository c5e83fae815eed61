// The comparison of two runs, base and head: each function's, agent group's and tool's figures
// side by side with their changes, the failure texts new in the head, the rules it breaks, and the
// text and JSON forms of it all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "summary/compare_figures.hpp"
#include "summary/compare_rule.hpp"
#include "summary/run_report.hpp"

namespace vw {

// Which way a figure moved. Larger is worse for every figure but the counts of calls and runs,
// which only tell how much work there was.
enum class Mark : std::uint8_t { None, Worse, Better };

struct FigureChange {
    std::string_view key;    // "p95"
    std::string_view label;  // "p95"
    FigureKind kind = FigureKind::Count;
    bool neutral = false;  // no worse or better
    bool shown = true;     // in the text form
    std::optional<double> base;
    std::optional<double> head;

    std::optional<double> change() const;
    // change ÷ base; absent without a change or with a base of 0.
    std::optional<double> relative() const;
    Mark mark() const;
};

enum class Presence : std::uint8_t { Both, New, Gone };

// A function, agent group or tool, matched by name between the two sides.
struct EntryComparison {
    std::string name;   // as received: the function's full name, "agent · task", the tool
    std::string label;  // cleaned for the terminal: the function's short name
    Presence presence = Presence::Both;
    std::vector<FigureChange> figures;
};

struct TextCount {
    std::string text;  // as received
    std::uint64_t count = 0;

    bool operator==(const TextCount&) const = default;
};

struct Comparison {
    std::vector<EntryComparison> functions;  // the head's order, then those gone in the base's
    std::vector<EntryComparison> groups;
    std::vector<EntryComparison> tools;
    std::vector<TextCount> new_errors;  // texts the head has and the base has not, with the head's counts
    std::vector<TextCount> new_problems;
};

Comparison compare_sides(const SideFigures& base, const SideFigures& head);

// One rule's finding for one function: broken, or (with `missing`) not checkable because no
// function of that name is in either run, which fails the rule too: a mistyped name must not pass.
struct RuleBreak {
    const CompareRule* rule = nullptr;
    std::string function;  // the function's full name; the rule's name when missing
    std::string label;     // cleaned short name
    std::optional<double> base;
    std::optional<double> head;
    bool missing = false;
};

// What the rules found: every break, in the order of the rules, then of the functions.
std::vector<RuleBreak> check_rules(const Comparison& comparison, std::span<const CompareRule> rules);

// "classify_ticket p95 1.2s → 1.6s (+33%, +400ms) breaks p95>+20%,0.2s".
std::string rule_break_text(const RuleBreak& broken);

// One line of the text form; `mark_from` is where the part to colour by `mark` begins.
struct CompareLine {
    std::string text;
    Mark mark = Mark::None;
    std::size_t mark_from = 0;
    bool heading = false;  // a section title or the head line
};

struct CompareNames {
    std::string_view base;  // as given, cleaned before they are shown
    std::string_view head;
};

// The text form, ending with the rule breaks (and, with rules, a line when none broke).
std::vector<CompareLine> comparison_lines(const Comparison& comparison, std::span<const RuleBreak> breaks,
                                          std::size_t rule_count, const CompareNames& names);

// The lines ended by line feeds; with `colour`, the changes of worse figures and the breaks in the
// palette's Bad tone and those of better ones in its Good tone, as SGR sequences.
std::string comparison_text(std::span<const CompareLine> lines, bool colour);

// The comparison with a baseline as lines of the run report, for the Summary screen: section titles
// and the head line as sections, worse figures as failed rows, the rest as rows.
ReportLines baseline_report_lines(const SideFigures& baseline, const WatchState& state);

// The JSON form (version 1), ended by a line feed.
std::string comparison_json(const Comparison& comparison, std::span<const RuleBreak> breaks,
                            std::span<const CompareRule> rules, const CompareNames& names, std::uint32_t exit_status);

}  // namespace vw
