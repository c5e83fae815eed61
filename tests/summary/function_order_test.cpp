// The function tables' orders: each one's figure, ties kept as first seen, and the report's calls
// table following the order with its heading marked.
#include "summary/function_order.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "state/event_builders.hpp"
#include "summary/run_report.hpp"

namespace vw {
namespace {

using namespace test;

// First seen a b c d:
//   a  1 call  of 4 s                        calls 1  total 4    p95 4    failed 0
//   b  3 calls of 1 s, one failed            calls 3  total 3    p95 1    failed 1
//   c  2 calls of 0.5 and 2.5 s, both failed calls 2  total 3    p95 2.5  failed 2
//   d  1 call from the cache, 0.1 s          calls 1  total 0.1  no p95   failed 0
WatchState four_functions() {
    WatchState s(100);
    int n = 0;
    const auto call = [&](const std::string& f, double seconds, bool ok, bool cached = false) {
        const std::string key = "k" + std::to_string(n++);
        s.apply_event(call_start(key, 10, f));
        s.apply_event(call_end(key, 10 + seconds, {.seconds = seconds, .ok = ok, .cached = cached, .attempts = 1}));
    };
    call("a", 4, true);
    call("b", 1, true);
    call("b", 1, false);
    call("b", 1, true);
    call("c", 0.5, false);
    call("c", 2.5, false);
    call("d", 0.1, true, true);
    return s;
}

struct OrderCase {
    FunctionOrder order;
    std::vector<std::string> names;
    std::optional<std::string> marked;  // the report's heading with its mark
};

const std::vector<OrderCase>& order_cases() {
    static const std::vector<OrderCase> cases = {
        {FunctionOrder::FirstSeen, {"a", "b", "c", "d"}, std::nullopt},
        {FunctionOrder::Calls, {"b", "c", "a", "d"}, " ▼CALLS"},
        {FunctionOrder::Total, {"a", "b", "c", "d"}, "   ▼TOTAL"},
        {FunctionOrder::P95, {"a", "c", "b", "d"}, "    ▼P95"},
        {FunctionOrder::Failures, {"c", "b", "a", "d"}, " ▼FAILED"},
    };
    return cases;
}

TEST(FunctionOrder, LargestFirstTiesAsFirstSeenAndNoP95Last) {
    const WatchState s = four_functions();
    for (const OrderCase& c : order_cases()) {
        std::vector<const FunctionStats*> list;
        for (const FunctionStats& f : s.functions()) list.push_back(&f);
        sort_functions(list, c.order);
        std::vector<std::string> names;
        for (const FunctionStats* f : list) names.push_back(f->name);
        EXPECT_EQ(names, c.names) << function_order_name(c.order);
    }
}

TEST(FunctionOrder, CyclesThroughEveryOrderBackToTheFirst) {
    std::vector<std::string> seen;
    FunctionOrder o = FunctionOrder::FirstSeen;
    for (int i = 0; i < 5; ++i) {
        seen.emplace_back(function_order_name(o));
        o = next_function_order(o);
    }
    EXPECT_EQ(o, FunctionOrder::FirstSeen);
    EXPECT_EQ(seen, (std::vector<std::string>{"first seen", "calls", "total", "p95", "failures"}));
}

TEST(FunctionOrder, ReportCallsTableFollowsTheOrderAndMarksItsColumn) {
    const WatchState s = four_functions();
    for (const OrderCase& c : order_cases()) {
        SCOPED_TRACE(function_order_name(c.order));
        const ReportLines lines = build_report(s, "", false, c.order);
        std::vector<std::string> rows;
        std::string heading;
        for (const ReportLine& l : lines) {
            // The calls table's heading, the first of the tables of functions.
            if (heading.empty() && l.style == ReportStyle::Headings && l.text.starts_with("FUNCTION")) heading = l.text;
            if (l.row && l.row->kind == ReportRow::Kind::Function) rows.push_back(l.row->text);
        }
        // The report's own order, by total time, is a b c d here too.
        EXPECT_EQ(rows, c.names);
        if (c.marked) {
            EXPECT_NE(heading.find(*c.marked), std::string::npos) << heading;
        } else {
            EXPECT_EQ(heading.find("▼"), std::string::npos) << heading;
        }
        // The mark moves no column: the heading is as wide as without it.
        EXPECT_EQ(heading.size() - (c.marked ? std::string("▼").size() - 1 : 0),
                  build_report(s, "", false).at(3).text.size());
    }
}

}  // namespace
}  // namespace vw
