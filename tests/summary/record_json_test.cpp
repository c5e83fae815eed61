// Calls, runs and steps as JSON: every field the state holds, texts as received, and the names
// of their export files.
#include "summary/record_json.hpp"

#include <gtest/gtest.h>
#include <simdjson.h>

#include <string>
#include <string_view>

#include "state/event_builders.hpp"

namespace vw {
namespace {

using namespace test;
namespace dom = simdjson::dom;

// The cast throws if the element is not a string, so a null or a number in that place fails the
// test. The view it yields points into the parser's own buffer; copying it to a std::string keeps
// the text valid after the parser reads another document.
std::string text(dom::element e) { return std::string(std::string_view(e)); }

// Builds one call through the events a real one sends: a start, a rejected attempt, an accepted
// attempt and an end. Each event carries texts the builders do not set, so every one of them must
// come back out of the JSON.
TEST(RecordJson, CallWithEveryAttemptAndItsOutcome) {
    WatchState state(100.0);
    Event s = call_start("41:7", 10.5, "app.<locals>.classify");
    s.backend = "local";
    s.model = "small-1";
    // The first input holds a line break and a colour escape. The parsed text must still hold
    // both, while the last loop of the test requires that the raw JSON has no control byte except
    // its own newlines, so the writer has to escape them.
    s.inputs = {{"text", "line one\nline \x1b[31mtwo\x1b[0m"}, {"n", "3"}};
    state.apply_event(std::move(s));
    Event first = call_attempt("41:7", 11, 1, 0.75, false);
    first.problem = "not one of the labels";
    first.reply = "maybe?";
    state.apply_event(std::move(first));
    Event second = call_attempt("41:7", 12, 2, 0.5, true);
    second.reply = "billing";
    state.apply_event(std::move(second));
    Event e = call_end("41:7", 12.5, {.seconds = 2.0, .ok = true, .attempts = 2});
    // The value is itself JSON text, quotes included. It comes out as a string that still has
    // those quotes, not as the decoded word.
    e.value = "\"billing\"";
    state.apply_event(std::move(e));

    const std::string json = call_json(*state.find_call("41:7"));
    dom::parser parser;
    const dom::element doc = parser.parse(json);
    EXPECT_EQ(text(doc["kind"]), "call");
    EXPECT_EQ(text(doc["key"]), "41:7");
    EXPECT_EQ(text(doc["function"]), "app.<locals>.classify");
    EXPECT_EQ(text(doc["backend"]), "local");
    EXPECT_EQ(text(doc["model"]), "small-1");
    EXPECT_DOUBLE_EQ(double(doc["started"]), 10.5);
    EXPECT_EQ(text(doc["inputs"]["text"]), "line one\nline \x1b[31mtwo\x1b[0m") << "as received, not cleaned";
    EXPECT_EQ(text(doc["inputs"]["n"]), "3");
    const dom::array attempts = doc["attempts"];
    ASSERT_EQ(attempts.size(), 2u);
    EXPECT_EQ(uint64_t(attempts.at(0)["n"]), 1u);
    EXPECT_FALSE(bool(attempts.at(0)["ok"]));
    EXPECT_DOUBLE_EQ(double(attempts.at(0)["seconds"]), 0.75);
    EXPECT_EQ(text(attempts.at(0)["problem"]), "not one of the labels");
    EXPECT_EQ(text(attempts.at(0)["reply"]), "maybe?");
    // An accepted attempt has a null problem, not an empty string, so a reader can tell "no
    // problem" from a problem without text.
    EXPECT_TRUE(attempts.at(1)["problem"].is_null());
    EXPECT_TRUE(bool(attempts.at(1)["ok"]));
    const dom::element outcome = doc["outcome"];
    EXPECT_TRUE(bool(outcome["ok"]));
    EXPECT_EQ(text(outcome["value"]), "\"billing\"");
    EXPECT_TRUE(outcome["error"].is_null());
    // 2.0 is the end event's figure and also 12.5 - 10.5. The two attempts add up to only 1.25, so
    // the outcome's seconds are not their sum.
    EXPECT_DOUBLE_EQ(double(outcome["seconds"]), 2.0);
    EXPECT_EQ(uint64_t(outcome["attempts"]), 2u);
    EXPECT_FALSE(bool(outcome["cached"]));
    // Nothing in the document itself can reach a terminal as a control character.
    for (const char c : json) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\n') << json;
}

// A call that has only started is still a complete document: the outcome is null, while attempts
// and inputs are an empty array and an empty object. The casts to array and object would throw on
// null, so they check the type as well as the size.
TEST(RecordJson, CallInFlightHasNoOutcome) {
    WatchState state(100.0);
    state.apply_event(call_start("1:1", 10, "f"));
    dom::parser parser;
    const dom::element doc = parser.parse(call_json(*state.find_call("1:1")));
    EXPECT_TRUE(doc["outcome"].is_null());
    EXPECT_EQ(dom::array(doc["attempts"]).size(), 0u);
    EXPECT_EQ(dom::object(doc["inputs"]).size(), 0u);
}

// Follows one run from start to a failed end, with one model round, one step that ran and one that
// was denied. A single step is then written alone and must carry enough of its run to be
// understood by itself.
TEST(RecordJson, RunWithStepsOutcomeAndFilesChanged) {
    WatchState state(100.0);
    Event s = agent_start("9:2", 20, "fixer", "repair.<locals>.tests");
    s.returns = "Patch";
    s.session = "s-17";
    s.inputs = {{"path", "src/"}};
    state.apply_event(std::move(s));
    state.apply_event(agent_reply("9:2", 21, 1, 1.0));
    Event first = agent_step("9:2", 22, 1, "read", "x", 0.5);
    first.result = "42 lines";
    state.apply_event(std::move(first));
    Event denied = agent_step("9:2", 23, 2, "shell", "x", 0.25);
    denied.denied = true;
    state.apply_event(std::move(denied));
    Event e = agent_end("9:2", 26, false, 2);
    e.error = "gave up";
    // The lone 0xff byte is not valid UTF-8, and JSON text must be. It is the one place in these
    // records where the output differs from the text received.
    e.files_changed = {"a.py", "b \xff.py"};
    state.apply_event(std::move(e));

    const AgentRun& run = *state.find_run("9:2");
    dom::parser parser;
    const dom::element doc = parser.parse(run_json(run));
    EXPECT_EQ(text(doc["kind"]), "run");
    EXPECT_EQ(text(doc["key"]), "9:2");
    EXPECT_EQ(text(doc["agent"]), "fixer");
    EXPECT_EQ(text(doc["task"]), "repair.<locals>.tests");
    EXPECT_EQ(text(doc["returns"]), "Patch");
    EXPECT_EQ(text(doc["session"]), "s-17");
    EXPECT_DOUBLE_EQ(double(doc["started"]), 20.0);
    EXPECT_EQ(text(doc["inputs"]["path"]), "src/");
    const dom::array steps = doc["steps"];
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(text(steps.at(0)["tool"]), "read");
    EXPECT_EQ(text(steps.at(0)["target"]), "x");
    EXPECT_EQ(text(steps.at(0)["result"]), "42 lines");
    EXPECT_TRUE(bool(steps.at(1)["denied"]));
    // The rounds and their seconds come from the single agent_reply event, not from the steps,
    // whose own times are 0.5 and 0.25.
    EXPECT_EQ(uint64_t(doc["model_rounds"]), 1u);
    EXPECT_DOUBLE_EQ(double(doc["model_seconds"]), 1.0);
    const dom::element outcome = doc["outcome"];
    EXPECT_FALSE(bool(outcome["ok"]));
    EXPECT_EQ(text(outcome["error"]), "gave up");
    // A failed run has an error and a null value, the reverse of the successful call above.
    EXPECT_TRUE(outcome["value"].is_null());
    EXPECT_EQ(uint64_t(outcome["steps"]), 2u);
    // 6.0 is 26 - 20, the time of the end event less that of the start.
    EXPECT_DOUBLE_EQ(double(outcome["seconds"]), 6.0);
    const dom::array files = outcome["files_changed"];
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(text(files.at(1)), "b \xef\xbf\xbd.py") << "invalid UTF-8 becomes U+FFFD";

    // One step alone, for a view that selects steps.
    const dom::element one = parser.parse(step_json(run, run.steps.at(1)));
    // Parsing the step reused the parser, which ends the life of doc, steps and outcome above.
    // Checks of the whole run have to stay before that second parse.
    EXPECT_EQ(text(one["kind"]), "step");
    EXPECT_EQ(text(one["run"]), "9:2");
    EXPECT_EQ(text(one["agent"]), "fixer");
    EXPECT_EQ(uint64_t(one["n"]), 2u);
    EXPECT_EQ(text(one["tool"]), "shell");
    EXPECT_TRUE(bool(one["denied"]));
    EXPECT_DOUBLE_EQ(double(one["seconds"]), 0.25);
}

// A key may be a plain id or a whole path, and the stem has to work as one file name inside the
// export folder.
TEST(RecordJson, ExportFileStems) {
    struct Case {
        std::string kind;
        std::string key;
        std::string stem;
    };
    // Only what follows the last slash is kept, and a .jsonl ending is dropped. A colon becomes
    // "-"; a space, backslash, star or question mark becomes "_". So "a/b\c*?" gives "b_c__", and
    // ".." shrinks to "." behind the prefix, where it cannot name a parent folder. An empty key
    // leaves the bare prefix.
    const Case cases[] = {
        {"call", "4120:17", "vorda-call-4120-17"},
        {"run", "-5:3", "vorda-run--5-3"},
        {"run", "/home/u/.vorda_agents/fixer/sessions/2025-03-01 10:00.jsonl", "vorda-run-2025-03-01_10-00"},
        {"run", "sessions/../../etc/passwd", "vorda-run-passwd"},
        {"run", "/x/..", "vorda-run-."},
        {"call", "a/b\\c*?", "vorda-call-b_c__"},
        {"call", "", "vorda-call-"},
    };
    for (const Case& c : cases) EXPECT_EQ(export_file_stem(c.kind, c.key), c.stem) << c.key;
}

}  // namespace
}  // namespace vw
