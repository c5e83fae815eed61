// y and e: the record each screen has selected, the copy request with its status, the export
// request, and what is said when nothing is selected.
#include "app/record_copy.hpp"

#include <gtest/gtest.h>

#include <string>

#include "app/input_handling.hpp"
#include "app_test_support.hpp"
#include "state/event_builders.hpp"
#include "summary/record_json.hpp"
#include "text/base64.hpp"

namespace vw {
namespace {

using namespace vw::test;

// Two calls (7:2 the newer, so first on the Calls screen) and one run.
App app_with_records() {
    App app = app_for(SourceKind::EventsFile);
    // No end events are applied, so the tests copy records of calls and a run that are still
    // going.
    app.state.apply_event(event(EventKind::CallStart, "7:1", 10));
    app.state.apply_event(event(EventKind::CallStart, "7:2", 20));
    app.state.apply_event(event(EventKind::AgentStart, "7:3", 30));
    return app;
}

TEST(RecordCopy, EachScreenHasItsSelectedRecord) {
    struct Case {
        Screen screen;
        // Goes into app.rows.selected, apart from the Calls screen's own selection below.
        std::optional<RowKey> overview_row;
        std::optional<std::string> call_selection;
        std::optional<std::string> what;  // none: nothing to copy
        // The exported file's name without its extension; the colon of the key becomes a dash, so
        // 7:2 gives vorda-call-7-2.
        std::string stem;
    };
    // Calls and Agents fall back on a listed record when nothing is chosen, hence call 7:2 and run
    // 7:3. The Overview needs a selected row that names a known call or run, so a function row
    // gives nothing, and Summary gives nothing even with a run's row selected.
    const Case cases[] = {
        {Screen::Calls, std::nullopt, std::nullopt, "call 7:2", "vorda-call-7-2"},
        {Screen::Calls, std::nullopt, "7:1", "call 7:1", "vorda-call-7-1"},
        {Screen::Agents, std::nullopt, std::nullopt, "run 7:3", "vorda-run-7-3"},
        {Screen::Overview, RowKey::call("7:1"), std::nullopt, "call 7:1", "vorda-call-7-1"},
        {Screen::Overview, RowKey::run("7:3"), std::nullopt, "run 7:3", "vorda-run-7-3"},
        {Screen::Overview, RowKey::function("f"), std::nullopt, std::nullopt, ""},
        {Screen::Overview, RowKey::call("9:9"), std::nullopt, std::nullopt, ""},  // gone since
        {Screen::Overview, std::nullopt, std::nullopt, std::nullopt, ""},
        {Screen::Summary, RowKey::run("7:3"), std::nullopt, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what.value_or("nothing") + " on screen " + std::to_string(static_cast<int>(c.screen)));
        App app = app_with_records();
        app.screen = c.screen;
        if (c.overview_row) app.rows.selected = *c.overview_row;
        app.calls.selected = c.call_selection;
        const std::optional<SelectedRecord> record = selected_record(app);
        ASSERT_EQ(record.has_value(), c.what.has_value());
        // Both sides agree that there is no record, so there is nothing further to compare, and
        // the dereferences below need one.
        if (!record) continue;
        EXPECT_EQ(record->what, *c.what);
        EXPECT_EQ(record->stem, c.stem);
        // The key is what follows the space: in "call 7:2" the space is at index 4, so the text
        // from index 5 is 7:2.
        const std::string key = c.what->substr(c.what->find(' ') + 1);
        // The expected JSON comes from the same writers the program has, so this checks which
        // record was picked, not how it is formatted.
        EXPECT_EQ(record->json, c.what->starts_with("call") ? call_json(*app.state.find_call(key))
                                                            : run_json(*app.state.find_run(key)));
    }
}

TEST(RecordCopy, KeysAskTheLoopAndSaySo) {
    App app = app_with_records();
    app.screen = Screen::Calls;
    // No call is selected, so y takes the newest, 7:2. No loop runs in this test, so the request
    // stays in app.clipboard to be inspected.
    handle_key(app, KeyEvent::character(U'y'), t0());
    ASSERT_TRUE(app.clipboard.has_value());
    EXPECT_EQ(*app.clipboard, call_json(*app.state.find_call("7:2")));
    // The size reported is that of the JSON itself, not of its longer base64 form.
    EXPECT_EQ(status_text(app), "Sent call 7:2 to the terminal's clipboard (" + std::to_string(app.clipboard->size()) +
                                    " bytes; e saves it to a file)");
    EXPECT_FALSE(app.file_export.has_value());

    handle_key(app, KeyEvent::character(U'e'), t0());
    ASSERT_TRUE(app.file_export.has_value());
    EXPECT_EQ(app.file_export->what, "call 7:2");
    EXPECT_EQ(app.file_export->stem, "vorda-call-7-2");
    // Nothing has taken the clipboard request yet, so it still holds what y put there, and both
    // keys must have produced the same record.
    EXPECT_EQ(app.file_export->json, *app.clipboard);

    // Where the files end up is said once the loop has written them.
    EXPECT_EQ(export_status(*app.file_export, "vorda-call-7-2-2.json", true),
              "Saved call 7:2 as JSON to vorda-call-7-2-2.json");
    // With false as the last argument, the text in the middle is the reason for the failure
    // instead of a file name.
    EXPECT_EQ(export_status(*app.file_export, "can't write x: Permission denied", false),
              "Can't save call 7:2: can't write x: Permission denied");
}

TEST(RecordCopy, InARunsStepsTheStepUnderTheCursorIsCopied) {
    App app = app_with_records();
    // Incremented before use, so the steps are numbered from 1: read is step 1 and edit is step 2.
    std::uint32_t n = 0;
    for (const std::string tool : {"read", "edit"}) {
        Event step = event(EventKind::AgentStep, "7:3", 31);
        step.n = ++n;
        step.tool = tool;
        step.target = "src/" + tool + ".py";
        app.state.apply_event(std::move(step));
    }
    app.screen = Screen::Agents;
    handle_key(app, KeyEvent::key(KeyCode::Enter), t0());  // into the steps, on the newest
    // From edit, the newest, up to read, so that the record copied is not simply the one the
    // cursor starts on.
    handle_key(app, KeyEvent::key(KeyCode::Up), t0());
    // Taken after the last event has been applied, so no later event can move the run it refers
    // to.
    const AgentRun& run = *app.state.find_run("7:3");
    handle_key(app, KeyEvent::character(U'y'), t0());
    ASSERT_TRUE(app.clipboard.has_value());
    // Steps are numbered from 1 but indexed from 0, so step 1 is at(0).
    EXPECT_EQ(*app.clipboard, step_json(run, run.steps.at(0)));
    EXPECT_EQ(status_text(app), "Sent step 1 of run 7:3 to the terminal's clipboard (" +
                                    std::to_string(app.clipboard->size()) + " bytes; e saves it to a file)");
    handle_key(app, KeyEvent::character(U'e'), t0());
    ASSERT_TRUE(app.file_export.has_value());
    EXPECT_EQ(app.file_export->stem, "vorda-run-7-3-step-1");

    // Out of the steps again, the run itself.
    handle_key(app, KeyEvent::key(KeyCode::Esc), t0());
    // The clipboard still holds the step's request, so the next check also shows that a new y
    // replaces it.
    handle_key(app, KeyEvent::character(U'y'), t0());
    EXPECT_EQ(*app.clipboard, run_json(run));
    EXPECT_EQ(status_text(app), "Sent run 7:3 to the terminal's clipboard (" + std::to_string(app.clipboard->size()) +
                                    " bytes; e saves it to a file)");
}

// A record whose clipboard sequence would pass what terminals take is not sent at all (a dropped
// sequence says nothing), and the status points to e, which still saves it whole.
TEST(RecordCopy, ARecordTooLargeForTheClipboardIsNotSentAndESavesIt) {
    // Builds a call whose JSON grows by exactly one byte for each byte of input, since x needs no
    // escaping.
    const auto app_with_input = [](std::size_t size) {
        App app = app_for(SourceKind::EventsFile);
        Event start = event(EventKind::CallStart, "7:1", 10);
        start.inputs = {{"text", std::string(size, 'x')}};
        app.state.apply_event(std::move(start));
        app.screen = Screen::Calls;
        return app;
    };
    // The size of the JSON around an empty input. Subtracting it from the largest size allowed
    // gives the input that fills the limit exactly.
    const std::size_t around = call_json(*app_with_input(0).state.find_call("7:1")).size();
    // The largest record that fits is the last that base64 keeps within the limit.
    const std::size_t fits = clipboard_base64_limit / 4 * 3 - around;
    struct Case {
        std::size_t input;
        std::string status;  // empty: sent
    };
    // The first case makes 75000 bytes of JSON, which base64 turns into 25000 groups of four, or
    // 100000 characters. One byte more starts another group, 100004 characters, and passes the
    // limit, though the size still reads as 75 KB.
    const Case cases[] = {
        {fits, ""},
        {fits + 1, "Too large for the terminal's clipboard (75 KB); e saves it to a file"},
        {10 * 1000 * 1000, "Too large for the terminal's clipboard (10.0 MB); e saves it to a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        App app = app_with_input(c.input);
        handle_key(app, KeyEvent::character(U'y'), t0());
        if (c.status.empty()) {
            ASSERT_TRUE(app.clipboard.has_value());
            EXPECT_LE(base64_size(app.clipboard->size()), clipboard_base64_limit);
            EXPECT_EQ(status_text(app),
                      "Sent call 7:1 to the terminal's clipboard (75000 bytes; e saves it to a file)");
            continue;
        }
        EXPECT_FALSE(app.clipboard.has_value());
        EXPECT_EQ(status_text(app), c.status);
        handle_key(app, KeyEvent::character(U'e'), t0());
        ASSERT_TRUE(app.file_export.has_value());
        // The export has the full size, the surrounding JSON plus all of the input, so nothing was
        // cut to fit the clipboard's limit.
        EXPECT_EQ(app.file_export->json.size(), around + c.input);
    }
}

TEST(RecordCopy, NothingSelectedIsSaidAndAsksNothing) {
    // No events are applied, so Calls and Agents have no record to fall back on.
    App app = app_for(SourceKind::EventsFile);
    for (const char32_t key : {U'y', U'e'}) {
        for (const Screen screen : {Screen::Calls, Screen::Agents, Screen::Overview}) {
            app.screen = screen;
            // Cleared on each turn, or the message left by the previous key and screen would
            // satisfy the check below.
            app.status_message.reset();
            handle_key(app, KeyEvent::character(key), t0());
            EXPECT_EQ(status_text(app), "Select a call or an agent run first.");
            EXPECT_FALSE(app.clipboard.has_value());
            EXPECT_FALSE(app.file_export.has_value());
        }
    }
    // Elsewhere y and e do nothing at all.
    app.screen = Screen::Summary;
    // The loop's last message is still there; without this reset the final check would fail even
    // though y does nothing here.
    app.status_message.reset();
    handle_key(app, KeyEvent::character(U'y'), t0());
    EXPECT_FALSE(app.status_message.has_value());
}

}  // namespace
}  // namespace vw
