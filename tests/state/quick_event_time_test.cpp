// The quick time of an events-file line: it tells the time of every line vorda writes, and
// never a time the full reading would not give, however the line is broken.
#include "state/quick_event_time.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "state/bulk_utf8.hpp"
#include "state/event_decoder.hpp"

namespace vw {
namespace {

// Both readings of one line: the quick one, when it tells, must match the full one bit for bit.
void expect_agrees(EventDecoder& decoder, const std::string& line) {
    if (!is_bulk_utf8(line)) return;
    const std::optional<double> quick = quick_event_time(line);
    if (!quick) return;
    const std::optional<double> full = decoder.event_line_time(line);
    ASSERT_TRUE(full) << line;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*quick), std::bit_cast<std::uint64_t>(*full)) << line;
}

// Lines as vorda writes them, with nesting, escapes and every kind.
const std::vector<std::string> written = {
    R"({"v":1,"event":"call.start","pid":4120,"id":1,"t":1700000000.0193627,"function":"classify","backend":"local","model":"small-1","inputs":{"text":"'a \"quoted\" word'","limit":31,"deep":[[1,2.5e-3],{"k":null}]}})",
    R"({"v":1,"event":"call.attempt","pid":4120,"id":1,"t":1700000000.4511602,"n":1,"seconds":0.43179761209719414,"ok":false,"problem":"reply did not match","reply":"{\"label\": \"the\"}"})",
    R"({"v":1,"event":"call.end","pid":4120,"id":1,"t":1700000002,"ok":true,"cached":false,"attempts":2,"seconds":1.99,"value":"caf\u00e9 \/ \b\f\n\r\t","error":null})",
    R"({"v":1,"event":"agent.start","pid":1,"id":2,"t":0,"agent":"fixer","task":"t","returns":"R","session":"s-2","inputs":{}})",
    R"({"event":"agent.reply","t":5E+2,"n":1,"seconds":0.3})",
    R"({ "event" : "agent.tool" , "t" : 12.5 , "tool" : "shell" , "target" : [ ] })",
    R"({"event":"agent.step","t":1.5,"result":"ok","denied":true,"files":["a","b"]})",
    R"({"event":"agent.end","t":"not a number","ok":true,"steps":3,"files_changed":["x.py"]})",
    R"({"event":"call.end"})",
    R"({"event":"call.end","t":1,"t":2})",
    R"({"v":"x","event":"call.end","t":3})",
    // Escapes of surrogates, paired or not (as Python writes an emoji, or a file name it cannot
    // decode), and integers beyond 64 bits.
    R"({"v":1,"event":"call.end","t":4,"value":"\ud83d\ude00 \udcff.txt \ud800\u0041 \udc00\ud800","error":null})",
    R"({"v":1,"event":"call.end","pid":18446744073709551617,"id":18446744073709551617,"t":18446744073709551617,"attempts":-18446744073709551619})",
};

TEST(QuickEventTime, TellsTheTimeOfWrittenLines) {
    EventDecoder decoder;
    for (const std::string& line : written) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(quick_event_time(line).has_value());
        expect_agrees(decoder, line);
    }
    EXPECT_EQ(quick_event_time(written[9]), 2.0);  // the last "t" wins
    EXPECT_EQ(quick_event_time(written[7]), 0.0);  // no number: time 0
    EXPECT_EQ(quick_event_time(written[8]), 0.0);  // no "t"
}

TEST(QuickEventTime, LeavesTheRestToTheFullReading) {
    const std::vector<std::string> untold = {
        "",
        " {\"event\":\"call.end\",\"t\":1}",  // white space around
        "{\"event\":\"call.end\",\"t\":1} ",
        "{\"event\":\"call.end\",\"t\":1}{}",  // two values
        "{\"event\":\"call.nope\",\"t\":1}",   // unknown, not an event
        "{\"event\":1,\"t\":1}",
        "{\"t\":1}",
        "{\"v\":2,\"event\":\"call.end\",\"t\":1}",  // another version
        "{\"v\":1.0,\"event\":\"call.end\",\"t\":1}",
        "{\"event\":\"call.end\",\"t\":-0}",  // signs and the float range's ends
        "{\"event\":\"call.end\",\"t\":-1.5}",
        "{\"event\":\"call.end\",\"t\":1e400}",
        "{\"event\":\"call.end\",\"t\":1.7976931348623157e308}",
        "{\"event\":\"call.end\",\"t\":1e-400}",
        "{\"event\":\"call.end\",\"t\":0.00000000000000000000000000000000000000000000000000001}",  // long
        "{\"ev\\u0065nt\":\"call.end\",\"t\":1}",                                                  // an escaped name
        "{\"event\":\"call\\u002eend\",\"t\":1}",
        "{\"v\":18446744073709551617,\"event\":\"call.end\",\"t\":1}",  // a version beyond 64 bits
        "{\"event\":\"call.end\",\"t\":1,\"x\":\"\\ud8\"}",             // a cut escape
        "{\"event\":\"call.end\",\"t\":1,\"x\":\"a\tb\"}",              // a raw control character
        "{\"event\":\"call.end\",\"t\":01}",                            // invalid numbers and literals
        "{\"event\":\"call.end\",\"t\":1.}",
        "{\"event\":\"call.end\",\"t\":.5}",
        "{\"event\":\"call.end\",\"t\":1,\"x\":tru}",
        "{\"event\":\"call.end\",\"t\":1,\"x\":truex}",
        "{\"event\":\"call.end\",\"t\":1,\"x\":[1,]}",
        "{\"event\":\"call.end\",\"t\":1,}",
        "{\"event\":\"call.end\" \"t\":1}",
        "{\"event\":\"call.end\",\"t\":1,\"x\":{\"a\"}}",
        "{\"event\":\"call.end\",\"t\":1,\"x\":[}",
        "{\"event\":\"call.end\",\"t\":1,\"x\":\"\\x\"}",
        "{\"event\":\"call.end\",\"t\":1,\"x\":" + std::string(70, '[') + std::string(70, ']') + "}",  // deep
    };
    for (const std::string& line : untold) EXPECT_FALSE(quick_event_time(line).has_value()) << line;
}

// A member that moves what follows it by `pad` bytes, so that each edge lands on every place of a
// run of string bytes read at once, and on a line's end.
std::string padded(const std::string& members, std::size_t pad) {
    return R"({"v":1,"event":"call.end","pad":")" + std::string(pad, 'p') + "\"," + members + "}";
}

TEST(QuickEventTime, AgreesWhereverTheEdgesFall) {
    // Members valid and not, at every offset of the sixteen-byte string runs: escapes, quotes
    // and backslashes that end a run, multibyte UTF-8, raw control characters, numbers, nesting,
    // names repeated or nested.
    const std::vector<std::string> members = {
        R"("t":5,"x":"a\"b\\")",
        R"("x":"\\\"\\","t":6)",
        R"("x":"\\","t":7,"y":"\\\\")",
        R"("x":"\u00e9\u20AC\n\/","t":8)",
        R"("x":"\u00g9","t":8)",
        R"("x":"\q","t":8)",
        R"("x":"é€😀","t":9)",
        "\"x\":\"a\tb\",\"t\":1",
        "\"x\":\"a\x7f\",\"t\":1",
        R"("t":-0)",
        R"("t":0,"n":-0.5)",
        R"("t":1e5)",
        R"("t":1E-5,"n":2)",
        R"("t":01)",
        R"("t":1.)",
        R"("t":1.5.2)",
        R"("t":-)",
        R"("t":00.5)",
        R"("t":10.05,"n":0)",
        R"("t":3,"x":[[1]])",
        R"("t":3,"x":{"a":[1,{"b":2}]})",
        R"("t":3,"x":[1,{"a":2}])",
        R"("t":3,"x":{"a":1,"b":[true,false,null]},"y":[])",
        R"("t":3,"x":{},"y":[],"z":{"a":{}})",
        R"("t":1,"t":2)",
        R"("t":1,"x":{"t":2})",
        R"("t":1,"x":{"t":2,"event":"call.start"})",
        R"("x":{"a":1],"t":1)",
        R"("x":[1},"t":1)",
        R"("x":[1,"a":2],"t":1)",
        R"("x":{"a","b"},"t":1)",
        R"("x":{"a":1,},"t":1)",
        R"("x":{1:2},"t":1)",
        R"("x":"a":"b","t":1)",
        R"("x":truee,"t":1)",
        R"("x":nul,"t":1)",
        R"("x":true1,"t":1)",
        R"("t\u0031":1,"t":2)",
        R"("\u0074":1)",
        R"("x":{"\u0074":1},"t":2)",
        R"("v":2,"t":1)",
        R"("event":"call.nope","t":1)",
        R"("event":"call\".end","t":1)",
        R"("x":1 ,"t":1)",
        R"("t":1})",
        R"("t":"}")",
    };
    EventDecoder decoder;
    for (const std::string& m : members) {
        for (std::size_t pad = 0; pad < 70; ++pad) {
            const std::string line = padded(m, pad);
            SCOPED_TRACE(line);
            expect_agrees(decoder, line);
            // With a carriage return left on it, which the scan strips but no reading may take
            // as a line end.
            expect_agrees(decoder, line + "\r");
            if (::testing::Test::HasFailure()) return;
        }
    }
}

TEST(QuickEventTime, NeverDisagreesOnBrokenLines) {
    // Each written line broken at random places by deleting, inserting and changing bytes,
    // mostly the ones that carry JSON's structure.
    const std::string alphabet = "{}[]\":,\\ -+.0123456789eEtfnulrsaxu\t\r\x01";
    std::mt19937 random(12345);
    EventDecoder decoder;
    for (const std::string& seed : written) {
        for (int round = 0; round < 1500; ++round) {
            std::string line = seed;
            const int changes = 1 + static_cast<int>(random() % 3);
            for (int c = 0; c < changes && !line.empty(); ++c) {
                const std::size_t at = random() % line.size();
                const char byte = alphabet[random() % alphabet.size()];
                switch (random() % 3) {
                    case 0: line.erase(at, 1); break;
                    case 1: line.insert(at, 1, byte); break;
                    default: line[at] = byte; break;
                }
            }
            expect_agrees(decoder, line);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

}  // namespace
}  // namespace vw
