// The screen dump: render_text of one frame, and the five pictures of a dump with and without
// --at, on replays written to scratch files.
#include "screens/screen_dump.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_test_support.hpp"
#include "screens/event_lines.hpp"
#include "screens/frame_test_support.hpp"
#include "source/agents_test_support.hpp"
#include "state/event_builders.hpp"
#include "text/width.hpp"

namespace vw {
namespace {

using test::padded;

// Every line feed starts a new piece and empty pieces are kept, so n line feeds give n + 1
// strings: "a\n" gives "a" and "", and empty text gives one empty string. The row counts below
// rely on this.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t nl = text.find('\n', start);
        if (nl == std::string::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
}

// The five pictures of a dump, each a list of rows; fails unless a blank line separates them.
std::vector<std::vector<std::string>> pictures(const std::string& dump, size_t rows) {
    std::vector<std::vector<std::string>> out;
    const auto lines = split_lines(dump);
    // 5 pictures, 4 blank separator lines, and the empty rest after the final line feed.
    EXPECT_EQ(lines.size(), 5 * rows + 4 + 1);
    // EXPECT_EQ records a failure but carries on, so this return keeps the indexing below inside
    // the list. The caller then gets no pictures, and its own check for five fails.
    if (lines.size() != 5 * rows + 5) return out;
    EXPECT_EQ(lines.back(), "");
    for (size_t p = 0; p < 5; ++p) {
        const size_t first = p * (rows + 1);
        out.emplace_back(lines.begin() + static_cast<std::ptrdiff_t>(first),
                         lines.begin() + static_cast<std::ptrdiff_t>(first + rows));
        if (p < 4) {
            EXPECT_EQ(lines[first + rows], "") << p;
        }
    }
    return out;
}

TEST(RenderText, RowsOfExactlyTheGridWidthJoinedByLineFeeds) {
    App app = test::app_for(SourceKind::EventsFile);
    const std::string text = render_text(app, 100, 30);
    const auto rows = split_lines(text);
    ASSERT_EQ(rows.size(), 30u);
    for (const auto& row : rows) EXPECT_EQ(text_width(row), 100u);
    // Rows are joined, not terminated, so a single frame splits into exactly its 30 rows with no
    // empty rest.
    EXPECT_NE(text.back(), '\n');
    EXPECT_EQ(render_text(app, 0, 30), "");
    EXPECT_EQ(render_text(app, 100, 0), "");
}

TEST(RenderText, SecondHalfOfAWideCharacterAddsNothing) {
    App app = test::app_for(SourceKind::EventsFile);
    app.state.apply_event(test::call_start("1:1", 10, "処理"));
    app.state.apply_event(test::call_end("1:1", 11, {}));
    // The filter puts the wide name in the header area as well as in the table, so both places are
    // checked.
    app.function_filter = "処理";
    app.screen = Screen::Summary;
    const auto rows = split_lines(render_text(app, 80, 20));
    EXPECT_TRUE(rows[1].ends_with(" function 処理 ✕  ")) << rows[1];
    EXPECT_TRUE(rows[7].starts_with("   処理   ")) << rows[7];
    // The name is two characters but four cells wide. Were the second cell of each written out as
    // a blank, the name would be split by spaces and the row would measure more than 80.
    for (const auto& row : rows) EXPECT_EQ(text_width(row), 80u) << row;
}

TEST(RenderText, AbsurdSizesAreCapped) {
    App app = test::app_for(SourceKind::EventsFile);
    // One side is huge at a time and the other stays small, which checks the cap on each side
    // separately.
    const auto wide = split_lines(render_text(app, 65535, 12));
    ASSERT_EQ(wide.size(), 12u);
    EXPECT_EQ(text_width(wide[0]), max_dump_side);
    const auto tall = split_lines(render_text(app, 60, 65535));
    EXPECT_EQ(tall.size(), max_dump_side);
}

App replay_app(const test::ScratchDir& dir) {
    const auto file = dir / "rec.jsonl";
    test::write_file(file, test::two_call_recording());
    Result<Replay> replay = load_replay(file, 1);
    if (!replay.ok()) {
        ADD_FAILURE() << replay.error().text();
        // The function must return an App, so the ASSERT macros, which return nothing, cannot be
        // used here. Without a replay there is no App to build, and the whole test program stops.
        std::abort();
    }
    App app(EventSource(std::move(*replay)), 50);
    return app;
}

// A fixed time handed to every dump, so the results do not depend on the real clock.
const PollTime poll_now{5000, test::t0()};

TEST(DumpScreens, FivePicturesOfTheWholeRecording) {
    test::ScratchDir dir;
    App app = replay_app(dir);
    const auto pics = pictures(dump_screens(app, 100, 30, std::nullopt, poll_now), 30);
    ASSERT_EQ(pics.size(), 5u);
    const char* active[] = {" 1 Overview ", " 2 Agents ", " 3 Calls ", " 4 Summary ", " 1 Overview "};
    for (size_t p = 0; p < 5; ++p) {
        SCOPED_TRACE(p);
        const auto& rows = pics[p];
        for (const auto& row : rows) EXPECT_EQ(text_width(row), 100u);
        // Every event played; the header says so.
        EXPECT_NE(rows[0].find("replay  ·  4 of 4 events"), std::string::npos) << rows[0];
        EXPECT_TRUE(rows[0].ends_with("● replayed ")) << rows[0];
        // The tab that is current, read back from the drawn grid of the same App and screen.
        EXPECT_NE(rows[1].find(active[p]), std::string::npos);
        // The end message shows in every footer, short of its least needed words to stand whole
        // before the buttons.
        EXPECT_TRUE(rows[29].starts_with(" The program has ended. Press q to quit.   ")) << rows[29];
    }
    EXPECT_TRUE(pics[3][3].starts_with("   vorda watch: ")) << pics[3][3];
    EXPECT_NE(pics[3][3].find(" wall time"), std::string::npos) << pics[3][3];
    // The last picture has the help dialog without the mouse line.
    std::string last;
    // The rows are joined so that the search does not depend on which row the dialog is drawn in.
    for (const auto& row : pics[4]) last += row + "\n";
    EXPECT_NE(last.find("┌ Help "), std::string::npos);
    EXPECT_EQ(last.find("To select text"), std::string::npos);
    // The dump works on the caller's App and leaves it as the last picture needed it: on Overview,
    // with the help open.
    EXPECT_EQ(app.screen, Screen::Overview);
    EXPECT_EQ(app.overlay, Overlay::Help);
    EXPECT_EQ(app.source.replay()->speed(), 0);
}

TEST(DumpScreens, AtShowsOnlyTheEventsWithinThoseSeconds) {
    test::ScratchDir dir;
    App app = replay_app(dir);
    const auto pics = pictures(dump_screens(app, 100, 30, 1.5, poll_now), 30);
    ASSERT_EQ(pics.size(), 5u);
    EXPECT_NE(pics[0][0].find("replay  ·  2 of 4 events"), std::string::npos) << pics[0][0];
    EXPECT_TRUE(pics[0][0].ends_with("● replay ×1 ")) << pics[0][0];
    EXPECT_EQ(app.state.calls().size(), 1u);
    // The recording starts at 100, so 1.5 seconds in is 101.5. Two of the four events fall within
    // that time.
    EXPECT_EQ(app.state.now(), 101.5);  // the fixed replay clock
    EXPECT_FALSE(app.ended_at);
    // No end message: the footer shows the screen's hint.
    EXPECT_EQ(pics[3][29].find("The program has ended"), std::string::npos);
}

TEST(DumpScreens, AtBeyondTheRecordingPlaysItAllAndAnEmptyReplayCountsFromZero) {
    test::ScratchDir dir;
    App app = replay_app(dir);
    (void)dump_screens(app, 80, 20, 100, poll_now);
    EXPECT_EQ(app.source.replay()->remaining(), 0u);
    // The limit is the start plus the seconds asked for, 100 + 100, and is not cut back to the
    // last event.
    EXPECT_EQ(app.source.replay()->until(), 200);

    App empty = test::app_for(SourceKind::Replay);
    (void)dump_screens(empty, 80, 20, 7, poll_now);
    // With no events there is no start time to add, so the limit is 0 + 7.
    EXPECT_EQ(empty.source.replay()->until(), 7);
}

TEST(DumpScreens, TooSmallAndEmptySizes) {
    App app = test::app_for(SourceKind::EventsFile);
    // Only the width falls short here: 40 columns against 50, while 20 rows are enough. The
    // message wraps onto a second row and replaces every picture, the help included.
    const auto pics = pictures(dump_screens(app, 40, 20, std::nullopt, poll_now), 20);
    ASSERT_EQ(pics.size(), 5u);
    for (const auto& rows : pics) {
        EXPECT_EQ(rows[0], padded("vorda watch needs a terminal at least", 40));
        EXPECT_EQ(rows[1], padded("50×10.", 40));
    }
    App other = test::app_for(SourceKind::EventsFile);
    // At width 0 each picture is empty text. Five line feeds end the pictures and four make the
    // separators, nine in all.
    EXPECT_EQ(dump_screens(other, 0, 10, std::nullopt, poll_now), "\n\n\n\n\n\n\n\n\n");
}

TEST(DumpScreens, OtherSourcesIgnoreAt) {
    App app = test::app_for(SourceKind::AgentsDir);
    const std::string dump = dump_screens(app, 80, 20, 5, poll_now);
    // The App ticks once for the whole dump, not once for each picture.
    EXPECT_EQ(app.tick_count, 1u);
    EXPECT_FALSE(app.ended_at);
    EXPECT_EQ(pictures(dump, 20).size(), 5u);
}

}  // namespace
}  // namespace vw
