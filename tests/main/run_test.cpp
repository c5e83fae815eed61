// The run driver's choices: which display a run takes, and which source its mode makes.
#include "main/run.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vw {
namespace {

// A dump size decides first, then either the plain flag or the lack of a terminal gives Plain, so
// of these cases only {false, false, true} reaches Dashboard.
TEST(ChooseDisplay, DumpThenPlainThenDashboard) {
    struct Case {
        bool dump, plain, terminal;
        Display expected;
    };
    const Case cases[] = {
        {true, true, true, Display::ScreenDump}, {true, false, false, Display::ScreenDump},
        {false, true, true, Display::Plain},     {false, false, false, Display::Plain},
        {false, true, false, Display::Plain},    {false, false, true, Display::Dashboard},
    };
    for (const Case& c : cases) {
        RunConfig config;
        config.events_file = "e.jsonl";
        // The size being present is what asks for a dump; the cases check only which display is
        // chosen.
        if (c.dump) config.dump_size = DumpSize{80, 24, std::nullopt};
        config.plain = c.plain;
        EXPECT_EQ(choose_display(config, c.terminal), c.expected) << c.dump << c.plain << c.terminal;
    }
}

TEST(MakeSource, EachModeMakesItsKind) {
    RunConfig events;
    events.events_file = "/nonexistent/e.jsonl";  // not checked: it may appear later
    Result<EventSource> made = make_source(events, true);
    ASSERT_TRUE(made.ok());
    EXPECT_EQ(made->kind(), SourceKind::EventsFile);
    EXPECT_EQ(made->events_file()->path, "/nonexistent/e.jsonl");

    RunConfig agents;
    agents.agents_dir = "/nonexistent/agents";
    // The notice is written during make_source, so capturing starts before it, and it ends before
    // the ASSERT below, which could leave the test early.
    testing::internal::CaptureStderr();
    made = make_source(agents, true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vorda-watch: /nonexistent/agents doesn't exist yet; waiting for an agent's first run there.\n");
    ASSERT_TRUE(made.ok());
    EXPECT_EQ(made->kind(), SourceKind::AgentsDir);

    // Unlike the two sources above, a replay needs its file at once: a missing one is an error,
    // not a wait.
    RunConfig replay;
    replay.replay_file = "/nonexistent/r.jsonl";
    made = make_source(replay, true);
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error().text(), "can't read /nonexistent/r.jsonl: No such file or directory");

    RunConfig program;
    program.program = {"/nonexistent/prog"};
    // Neither the program nor this file's folder exists, and the error expected is the one about
    // the events file.
    program.save_events = "/nonexistent/dir/e.jsonl";
    made = make_source(program, true);
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error().text(), "can't write the events file /nonexistent/dir/e.jsonl: No such file or directory");
}

}  // namespace
}  // namespace vw
