/*
 * Feeds hand-built agent events into a WatchState and checks the run kept under the event's key
 * and the entries added to the feed. Events with the same key, "3:1" throughout, build up one run,
 * whichever of them comes first. Starts, steps and ends add a feed entry, while model replies and
 * tool starts change only the run. Each test makes its own state, so the order of events within a
 * test is all that matters. The last tests cover the text made from a task name and its inputs.
 */
#include <gtest/gtest.h>

#include <string>

#include "state/event_builders.hpp"
#include "state/watch_state.hpp"

namespace vw {
namespace {

using test::agent_end;
using test::agent_reply;
using test::agent_start;
using test::agent_step;
using test::agent_tool;

TEST(AgentRuns, StartSetsTheRunAndAnnouncesItsSignature) {
    WatchState s(0.0);
    // This step creates the run, and the start then fills it in. One run with one step shows that
    // the start neither adds a second run nor drops what was recorded.
    s.apply_event(agent_step("3:1", 5.0, 1, "read", "a.txt", 0.5));  // before its start
    s.apply_event(agent_start("3:1", 4.0, "coder", "app.<locals>.fix", {{"bug", "'x'"}, {"n", "2"}}, "s-1"));
    ASSERT_EQ(s.runs().size(), 1u);
    const AgentRun& r = s.runs()[0];
    EXPECT_EQ(r.agent, "coder");
    EXPECT_EQ(r.task, "app.<locals>.fix");
    EXPECT_EQ(r.returns, "str");
    EXPECT_EQ(r.session, "s-1");
    EXPECT_EQ(r.started, 4.0);
    // The start sets this to its own time, even though the step before it carried the later time
    // 5.
    EXPECT_EQ(r.last_active, 4.0);
    EXPECT_EQ(r.steps.size(), 1u);
    EXPECT_TRUE(r.running());

    const FeedEntry& e = s.feed().back();
    EXPECT_EQ(e.kind, FeedKind::RunStarted);
    EXPECT_EQ(e.name, "coder");
    EXPECT_EQ(e.task, "app.<locals>.fix");
    EXPECT_EQ(e.inputs, (Pairs{{"bug", "'x'"}, {"n", "2"}}));
    EXPECT_FALSE(e.duration);
    EXPECT_EQ(e.link.kind, LinkKind::Run);
    EXPECT_EQ(e.link.key, "3:1");

    // A second start without a session clears the earlier one.
    s.apply_event(agent_start("3:1", 6.0, "coder", "fix"));
    EXPECT_FALSE(s.runs()[0].session);
    EXPECT_TRUE(s.runs()[0].inputs.empty());
    // The feed now holds the step, the first start and this second start, in order of arrival.
    EXPECT_EQ(s.feed().back().task, "fix");
    EXPECT_TRUE(s.feed().back().inputs.empty());
    // The earlier entry keeps the facts it was made with.
    EXPECT_EQ(s.feed()[1].inputs, (Pairs{{"bug", "'x'"}, {"n", "2"}}));
}

TEST(AgentRuns, RunCreatedByALaterEventHasDefaults) {
    WatchState s(0.0);
    s.apply_event(agent_reply("3:1", 7.0, 2, 1.5));
    const AgentRun& r = s.runs()[0];
    EXPECT_EQ(r.agent, "agent");
    EXPECT_EQ(r.started, 7.0);
    EXPECT_EQ(r.last_active, 7.0);
    // Taken from the round number in the reply, not by counting replies: only one has arrived.
    EXPECT_EQ(r.model_rounds, 2u);
    // The run takes its start time from the first event seen, here 7, and the reply ends the wait
    // for the model.
    EXPECT_EQ(r.model_seconds, 1.5);
    EXPECT_FALSE(r.waiting_for_model);
    EXPECT_TRUE(s.feed().empty());
}

TEST(AgentRuns, WorkAlternatesBetweenModelAndTools) {
    WatchState s(0.0);
    s.apply_event(agent_start("3:1", 1.0, "coder", "fix"));
    EXPECT_TRUE(s.runs()[0].waiting_for_model);

    // A step before any model round cannot be split: tool time stays 0.
    s.apply_event(agent_step("3:1", 2.0, 1, "read", "a.txt", 0.75));
    EXPECT_EQ(s.runs()[0].tool_seconds, 0.0);

    s.apply_event(agent_reply("3:1", 3.0, 1, 1.25));
    // The seconds are added whatever the round number is: 1.25 + 0.25 = 1.5.
    s.apply_event(agent_reply("3:1", 3.5, 0, 0.25));  // a lower round number does not lower the count
    EXPECT_EQ(s.runs()[0].model_rounds, 1u);
    EXPECT_EQ(s.runs()[0].model_seconds, 1.5);

    s.apply_event(agent_tool("3:1", 4.0, "write", "b.txt"));
    const AgentRun* r = s.find_run("3:1");
    ASSERT_TRUE(r->current_tool);
    EXPECT_EQ(r->current_tool->tool, "write");
    EXPECT_EQ(r->current_tool->target, "b.txt");
    EXPECT_FALSE(r->waiting_for_model);
    EXPECT_EQ(r->last_active, 4.0);

    s.apply_event(agent_step("3:1", 5.0, 2, "write", "b.txt", 2.0, true));
    // Looked up again after the event, so the checks do not rely on the run staying at the same
    // place in memory.
    r = s.find_run("3:1");
    EXPECT_FALSE(r->current_tool);
    EXPECT_TRUE(r->waiting_for_model);
    // This step follows a model round, so its 2 seconds count. The 0.75 of the first step stays
    // out, or this would be 2.75.
    EXPECT_EQ(r->tool_seconds, 2.0);
    EXPECT_EQ(r->last_active, 5.0);
    ASSERT_EQ(r->steps.size(), 2u);
    EXPECT_EQ(r->steps[1].n, 2u);
    EXPECT_EQ(r->steps[1].result, "result");
    EXPECT_TRUE(r->steps[1].denied);

    // One start and two steps; the two replies and the tool start added nothing.
    ASSERT_EQ(s.feed().size(), 3u);
    EXPECT_EQ(s.feed()[1].kind, FeedKind::StepDone);
    EXPECT_EQ(s.feed()[1].tool, "read");
    EXPECT_EQ(s.feed()[1].target, "a.txt");
    EXPECT_EQ(s.feed()[1].duration, 0.75);
    EXPECT_EQ(s.feed()[2].kind, FeedKind::StepDenied);
    EXPECT_EQ(s.feed()[2].tool, "write");
    EXPECT_EQ(s.feed()[2].target, "b.txt");
    EXPECT_EQ(s.feed()[2].name, "coder");
}

TEST(AgentRuns, EndRecordsTheOutcome) {
    struct Case {
        const char* what;
        bool ok;
        std::uint32_t steps;
        std::optional<std::string> value, error;
        // The larger of the reported and the recorded steps. Five are recorded, so a report of 2
        // or 0 keeps 5 and a report of 9 keeps 9.
        std::uint32_t kept_steps;
        FeedKind kind;
        std::uint32_t feed_number;          // the steps of a finished run
        std::optional<std::string> detail;  // the value of a finished run, else the error
    };
    // Texts named "unused" are still kept in the outcome; they only must not appear as the feed
    // entry's detail. A failed run shows 0 steps in the feed though its outcome keeps 5.
    const Case cases[] = {
        {"fewer steps than recorded", true, 2, "done", "unused", 5, FeedKind::RunFinished, 5, "done"},
        {"more steps than recorded", true, 9, std::nullopt, std::nullopt, 9, FeedKind::RunFinished, 9, std::nullopt},
        {"failed without error", false, 0, "unused", std::nullopt, 5, FeedKind::RunFailed, 0, std::nullopt},
        {"failed with error", false, 0, std::nullopt, "boom", 5, FeedKind::RunFailed, 0, "boom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WatchState s(0.0);
        s.apply_event(agent_start("3:1", 10.0, "coder", "fix"));
        for (std::uint32_t i = 1; i <= 5; ++i) s.apply_event(agent_step("3:1", 10.0 + i, i, "read", "f", 1.0));
        // Leaves a tool running when the end arrives, so that the end has to clear it.
        s.apply_event(agent_tool("3:1", 16.0, "run", "tests"));
        s.apply_event(agent_end("3:1", 17.5, c.ok, c.steps, c.value, c.error));

        const AgentRun& r = s.runs()[0];
        ASSERT_TRUE(r.outcome);
        EXPECT_FALSE(r.running());
        EXPECT_EQ(r.outcome->ok, c.ok);
        EXPECT_EQ(r.outcome->steps, c.kept_steps);
        EXPECT_EQ(r.outcome->value, c.value);
        EXPECT_EQ(r.outcome->error, c.error);
        EXPECT_EQ(r.outcome->ended, 17.5);
        EXPECT_EQ(r.outcome->files_changed, (std::vector<std::string>{"a.txt"}));
        EXPECT_FALSE(r.current_tool);
        EXPECT_FALSE(r.waiting_for_model);  // left as the tool start set it
        EXPECT_EQ(r.last_active, 17.5);

        const FeedEntry& e = s.feed().back();
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(e.number, c.feed_number);
        EXPECT_EQ(e.detail, c.detail);
        // From the start at 10 to the end at 17.5.
        EXPECT_EQ(e.duration, 7.5);
        EXPECT_EQ(e.name, "coder");
    }
}

TEST(ShortName, KeepsThePartAfterTheLastLocalsMarker) {
    struct Case {
        std::string_view name, expected;
    };
    // The marker includes its closing dot: "a.<locals>b" has none and stays whole, while
    // "a.<locals>." ends with the marker and leaves nothing. With two markers the last one counts,
    // so "a.<locals>.b.<locals>.run" gives "run".
    const Case cases[] = {
        {"pkg.mod.summarize", "pkg.mod.summarize"},
        {"outer.<locals>.inner", "inner"},
        {"a.<locals>.b.<locals>.run", "run"},
        {"a.<locals>.", ""},
        {"<locals>.x", "x"},
        {"a.<locals>b", "a.<locals>b"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(short_name(c.name), c.expected) << c.name;
}

TEST(RunSignature, ShortTaskNameWithItsInputs) {
    struct Case {
        std::string_view task;
        Pairs inputs;
        std::string expected;
    };
    // The brackets are written even without inputs, and an empty task name leaves only them.
    const Case cases[] = {
        {"a.<locals>.b.<locals>.run", {{"x", "1"}}, "run(x=1)"},
        {"app.review", {}, "app.review()"},
        {"review", {{"a", "'s'"}, {"b", "[1,2]"}}, "review(a='s', b=[1,2])"},
        {"", {}, "()"},
    };
    for (const Case& c : cases) EXPECT_EQ(run_signature(c.task, c.inputs), c.expected);

    // The form that takes a run must build the same text from the task and inputs the run has
    // stored.
    WatchState s(0.0);
    s.apply_event(agent_start("3:1", 1.0, "coder", "x.<locals>.go", {{"k", "v"}}));
    EXPECT_EQ(run_signature(s.runs()[0]), "go(k=v)");
}

}  // namespace
}  // namespace vw
