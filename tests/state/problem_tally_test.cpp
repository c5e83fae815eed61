// The problems of the whole run: rejected attempts and failed calls grouped by function, kind and
// text as events arrive, and the bound on the groups and the texts kept.
#include "state/problem_tally.hpp"

#include <gtest/gtest.h>

#include <string>

#include "state/event_builders.hpp"
#include "state/watch_state.hpp"

namespace vw {
namespace {

using namespace test;

TEST(ProblemTally, GroupsRejectedAttemptsAndFailedCallsByFunctionKindAndText) {
    WatchState state(0);
    // Two calls of f meet the same problem; g meets it too; one attempt and one call carry no text.
    state.apply_event(call_start("1:1", 1, "f"));
    state.apply_event(call_attempt("1:1", 2, 1, 0.5, false, "bad json"));
    state.apply_event(call_attempt("1:1", 3, 2, 0.25, false, "bad json"));
    state.apply_event(call_end("1:1", 3, {.seconds = 2.0, .ok = false, .attempts = 2, .error = "gave up"}));
    state.apply_event(call_start("1:2", 4, "f"));
    state.apply_event(call_attempt("1:2", 5, 1, 1.0, false, "bad json"));
    state.apply_event(call_attempt("1:2", 6, 2, 1.0, false));
    state.apply_event(call_attempt("1:2", 7, 3, 1.0, true));
    state.apply_event(call_end("1:2", 7, {.seconds = 3.0, .attempts = 3}));
    state.apply_event(call_start("1:3", 8, "g"));
    state.apply_event(call_attempt("1:3", 9, 1, 0.5, false, "bad json"));
    state.apply_event(call_end("1:3", 9, {.seconds = 0.5, .ok = false, .attempts = 1}));

    using K = ProblemKey;
    const auto& groups = state.problems().groups();
    ASSERT_EQ(groups.size(), 5u);
    const auto expect = [&](const K& key, std::uint64_t count, double seconds) {
        ASSERT_TRUE(groups.contains(key)) << key.function << " " << key.text.value_or("(none)");
        EXPECT_EQ(groups.at(key).count, count);
        EXPECT_DOUBLE_EQ(groups.at(key).seconds, seconds);
    };
    expect(K{"f", ProblemKind::Rejected, "bad json"}, 3, 1.75);
    expect(K{"f", ProblemKind::Rejected, std::nullopt}, 1, 1.0);
    expect(K{"f", ProblemKind::Raised, "gave up"}, 1, 2.0);
    expect(K{"g", ProblemKind::Rejected, "bad json"}, 1, 0.5);
    expect(K{"g", ProblemKind::Raised, std::nullopt}, 1, 0.5);
    // Accepted attempts and calls that returned count nowhere.
    EXPECT_EQ(state.problems().others().count, 0u);
}

// A program can make every text distinct: the groups beyond the limit are counted together, and a
// long text is kept cut on a character boundary, so that the texts it begins group as one.
TEST(ProblemTally, KeepsAtMostItsLimitOfGroupsAndCutsLongTexts) {
    ProblemTally tally;
    for (std::size_t i = 0; i < problem_group_limit + 5; ++i) {
        tally.add("f", ProblemKind::Rejected, "id " + std::to_string(i), 1.0);
    }
    tally.add("f", ProblemKind::Rejected, std::string("id 0"), 1.0);  // a text kept goes on counting
    EXPECT_EQ(tally.groups().size(), problem_group_limit);
    EXPECT_EQ(tally.groups().at(ProblemKey{"f", ProblemKind::Rejected, "id 0"}).count, 2u);
    EXPECT_EQ(tally.others().count, 5u);
    EXPECT_DOUBLE_EQ(tally.others().seconds, 5.0);

    ProblemTally cut;
    const std::string head(problem_text_limit - 1, 'a');
    cut.add("f", ProblemKind::Raised, head + "é and more", 1.0);  // é would straddle the limit
    cut.add("f", ProblemKind::Raised, head + "éé", 1.0);
    ASSERT_EQ(cut.groups().size(), 1u);
    EXPECT_EQ(cut.groups().begin()->first.text, head);
    EXPECT_EQ(cut.groups().begin()->second.count, 2u);
}

}  // namespace
}  // namespace vw
