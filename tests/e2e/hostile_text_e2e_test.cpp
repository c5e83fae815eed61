// Text from the watched program that would reorder, break or restyle the terminal's rows (bidi
// controls, Unicode line breaks, escape sequences) never reaches the output raw: not in plain
// lines, not in the run report, not on any screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_files.hpp"
#include "e2e/run_binary.hpp"

namespace vw::test {
namespace {

struct Hostile {
    const char* bytes;
    const char* name;
};

// Each appears in the events below, raw or as a JSON escape.
const Hostile hostile_texts[] = {
    {"\x1b", "ESC"},      {"\u202A", "U+202A"}, {"\u202B", "U+202B"}, {"\u202C", "U+202C"},
    {"\u202D", "U+202D"}, {"\u202E", "U+202E"}, {"\u2066", "U+2066"}, {"\u2067", "U+2067"},
    {"\u2068", "U+2068"}, {"\u2069", "U+2069"}, {"\u2028", "U+2028"}, {"\u2029", "U+2029"},
};

// The names of the hostile characters found in `text`; empty when there is none.
std::string hostile_in(const std::string& text) {
    std::string found;
    for (const Hostile& h : hostile_texts) {
        if (text.find(h.bytes) != std::string::npos) found.append(h.name).push_back(' ');
    }
    return found;
}

// Every text the displays show: function, inputs, model, problems, replies, values, errors, and
// an agent's name, task, tools, targets, results and files.
std::string hostile_events() {
    const std::string rlo = "\u202E";  // raw, not escaped
    std::string s;
    s += R"({"v":1,"event":"call.start","pid":1,"id":1,"t":100,"function":"app.evil)" + rlo +
         R"(fn\u2066x","backend":"b\u202Ak","model":"m\u2028x\u001b[2J",)"
         R"("inputs":{"q\u2067":"in\u2029put\u001b]0;pwned\u0007"}})"
         "\n";
    s += R"({"v":1,"event":"call.attempt","pid":1,"id":1,"t":101,"n":1,"seconds":0.5,"ok":false,)"
         R"("problem":"not\u202Djson\u001b[31m","reply":"\u2068{\u2028}"})"
         "\n";
    s += R"({"v":1,"event":"call.end","pid":1,"id":1,"t":102,"ok":false,"cached":false,"attempts":1,"seconds":2,)"
         R"("value":null,"error":"bad\u2028news \u001b[1;31mred\u202C)" +
         rlo +
         R"("})"
         "\n";
    s += R"({"v":1,"event":"call.start","pid":1,"id":2,"t":103,"function":"app.good\u2069fn","inputs":{}})"
         "\n";
    s += R"({"v":1,"event":"call.end","pid":1,"id":2,"t":104,"ok":true,"cached":false,"attempts":1,"seconds":1,)"
         R"("value":"fine\u202B)" +
         rlo +
         R"(\u2029yes\u001bc","error":null})"
         "\n";
    s += R"({"v":1,"event":"agent.start","pid":1,"id":3,"t":105,"agent":"fix\u2066er","task":"jobs.re)" + rlo +
         R"(pair","session":"s\u20281","inputs":{"path":"\u001b[7msrc\u2069"}})"
         "\n";
    s += R"({"v":1,"event":"agent.step","pid":1,"id":3,"t":106,"n":1,"tool":"ed\u202Ait","target":"a\u2029.py",)"
         R"("result":"ok\u001b[0m\u2067done","seconds":0.25,"denied":false})"
         "\n";
    s += R"({"v":1,"event":"agent.end","pid":1,"id":3,"t":107,"ok":false,"steps":1,"files_changed":["b\u202E.py"],)"
         R"("value":null,"error":"stuck\u2028\u001b[Ahere"})"
         "\n";
    return s;
}

TEST(HostileTextE2e, BidiControlsSeparatorsAndEscapesNeverReachTheOutput) {
    ScratchDir tmp;
    const std::string events = (tmp / "hostile.jsonl").string();
    write_file(events, hostile_events());

    struct Run {
        const char* name;
        std::vector<std::string> args;
    };
    const Run runs[] = {
        {"plain", {"--replay", events, "--speed", "0", "--plain"}},
        {"screens", {"--dump-screens", "120x40", "--replay", events}},
    };
    for (const Run& run : runs) {
        const auto r = run_binary(run.args);
        ASSERT_TRUE(r.exited_with(0)) << run.name << ": " << r.err;
        EXPECT_EQ(hostile_in(r.out), "") << run.name << ":\n" << r.out;
        EXPECT_EQ(hostile_in(r.err), "") << run.name << ":\n" << r.err;
        // The texts are shown, only without what was removed or made a space.
        EXPECT_NE(r.out.find("evilfnx"), std::string::npos) << run.name << ":\n" << r.out;
        EXPECT_NE(r.out.find("bad news red"), std::string::npos) << run.name << ":\n" << r.out;
        EXPECT_NE(r.out.find("fixer"), std::string::npos) << run.name << ":\n" << r.out;
    }
}

}  // namespace
}  // namespace vw::test
