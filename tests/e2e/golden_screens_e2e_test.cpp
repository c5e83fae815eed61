// Screen dumps of the example recording, session records and agents directory, made by the built
// binary and compared exactly with the pictures checked in under tests/e2e/golden. On a mismatch
// the test prints a unified diff and writes the new picture next to the golden file as
// NAME.actual, for a look by eye; with VW_UPDATE_GOLDEN=1 it writes the golden file instead.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/e2e_files.hpp"
#include "e2e/run_binary.hpp"
#include "text/utf8.hpp"

namespace vw::test {
namespace {

namespace fs = std::filesystem;

const fs::path source_dir = VW_SOURCE_DIR;
const fs::path golden_dir = source_dir / "tests" / "e2e" / "golden";

struct GoldenCase {
    std::string name;               // the golden file is NAME.txt
    std::vector<std::string> args;  // paths relative to the source root, as the pictures show them
    bool follows_wall_clock = false;
};

// A replay's clock is its own (the last event, or the first plus --at), so those pictures do not
// depend on when the test runs. An agents directory is drawn at the wall clock: see mask_wall_clock.
const std::vector<GoldenCase>& golden_cases() {
    static const std::vector<GoldenCase> cases = {
        {"demo-80x24", {"--replay", "examples/demo.jsonl", "--dump-screens", "80x24"}},
        {"demo-160x50", {"--replay", "examples/demo.jsonl", "--dump-screens", "160x50"}},
        // A tall, wide window: the lists take the height, the text columns the width.
        {"demo-200x60", {"--replay", "examples/demo.jsonl", "--dump-screens", "200x60"}},
        // A call in flight on its third attempt.
        {"demo-at-4.5-80x24", {"--replay", "examples/demo.jsonl", "--at", "4.5", "--dump-screens", "80x24"}},
        // The agent run waiting for the model, with its step in progress.
        {"demo-at-7.5-160x50", {"--replay", "examples/demo.jsonl", "--at", "7.5", "--dump-screens", "160x50"}},
        // The Timeline alone: every call and the run on the axis, the lane above them.
        {"timeline-80x24", {"--replay", "examples/demo.jsonl", "--dump-screens", "80x24:timeline"}},
        {"timeline-200x60", {"--replay", "examples/demo.jsonl", "--dump-screens", "200x60:timeline"}},
        {"agents-80x24", {"--agents", "examples/agents", "--dump-screens", "80x24"}, true},
        {"agents-160x50", {"--agents", "examples/agents", "--dump-screens", "160x50"}, true},
        {"agents-200x60", {"--agents", "examples/agents", "--dump-screens", "200x60"}, true},
        {"session-80x24",
         {"--replay", "examples/agents/fixer/sessions/20250301T094500-4017.jsonl", "--dump-screens", "80x24"}},
        {"session-200x60",
         {"--replay", "examples/agents/fixer/sessions/20250301T094500-4017.jsonl", "--dump-screens", "200x60"}},
        {"session-at-20-160x50",
         {"--replay", "examples/agents/fixer/sessions/20250301T094500-4017.jsonl", "--at", "20", "--dump-screens",
          "160x50"}},
    };
    return cases;
}

// Failure messages name the case rather than dumping its bytes.
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

std::string join_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += '\n';
        out += lines[i];
    }
    return out;
}

std::u32string code_points(const std::string& s) {
    std::u32string out;
    for (size_t pos = 0; pos < s.size();) out += decode_utf8(s, pos);
    return out;
}

std::string utf8(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) append_utf8(out, c);
    return out;
}

bool is_clock(std::string_view s) {
    if (s.size() != 8) return false;
    for (size_t i = 0; i < 8; ++i) {
        const bool colon = i == 2 || i == 5;
        if (colon ? s[i] != ':' : (s[i] < '0' || s[i] > '9')) return false;
    }
    return true;
}

// Two things on a picture of an agents directory follow the wall clock: the header's time of day
// and the STARTED ages of the Agents table. Both are replaced by placeholders of the same width so
// that everything else still compares exactly. The rows of the table are taken as one cell per
// character, which holds for the examples.
std::string mask_wall_clock(const std::string& dump) {
    std::vector<std::string> lines = split_lines(dump);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string& line = lines[i];
        if (line.starts_with(" vorda watch  ")) {
            const size_t dot = line.find("   ● ");
            if (dot != std::string::npos && dot >= 8 && is_clock(std::string_view(line).substr(dot - 8, 8))) {
                line.replace(dot - 8, 8, "hh:mm:ss");
            }
            continue;
        }
        if (!line.starts_with("   AGENT             TASK")) continue;
        const size_t column = line.find("STARTED");  // the header is ASCII: bytes are cells
        if (column == std::string::npos) continue;
        for (size_t r = i + 1; r < lines.size() && !lines[r].starts_with("─"); ++r) {
            std::u32string row = code_points(lines[r]);
            if (row.size() <= column) continue;
            std::u32string mask = U"<age>";
            mask.resize(row.size() - column, U' ');
            row.replace(column, std::u32string::npos, mask);
            lines[r] = utf8(row);
        }
    }
    return join_lines(lines);
}

std::string unified_diff(const fs::path& expected, const fs::path& actual) {
    RunOptions options;
    options.program = "/usr/bin/diff";
    const auto r = run_binary({"-u", expected.string(), actual.string()}, options);
    if (r.exit_code == 1) return r.out;
    return "(no diff: " + r.err + ")";
}

class GoldenScreens : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenScreens, DumpMatchesTheCheckedInPicture) {
    const GoldenCase& c = GetParam();
    RunOptions options;
    options.cwd = source_dir.string();
    options.env["TZ"] = "UTC";
    const auto r = run_binary(c.args, options);
    ASSERT_TRUE(r.exited_with(0)) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string picture = c.follows_wall_clock ? mask_wall_clock(r.out) : r.out;

    const fs::path golden = golden_dir / (c.name + ".txt");
    const fs::path actual = golden_dir / (c.name + ".actual");
    const char* update = std::getenv("VW_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
        write_file(golden, picture);
        fs::remove(actual);
        GTEST_SKIP() << "wrote " << golden;
    }
    ASSERT_TRUE(fs::exists(golden)) << "no golden picture " << golden << "; run with VW_UPDATE_GOLDEN=1 to make it";
    const std::string expected = read_text(golden);
    if (picture == expected) {
        fs::remove(actual);
        return;
    }
    write_file(actual, picture);
    ADD_FAILURE() << "the dump differs from " << golden << "; the new picture is in " << actual << "\n"
                  << unified_diff(golden, actual);
}

std::string case_name(const ::testing::TestParamInfo<GoldenCase>& info) {
    std::string name;
    for (char ch : info.param.name) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Examples, GoldenScreens, ::testing::ValuesIn(golden_cases()), case_name);

// The mask leaves everything but the clock and the ages alone, and keeps every row's width.
TEST(GoldenScreensMask, ReplacesOnlyTheWallClockParts) {
    const std::string dump =
        " vorda watch  examples/agents  ·  2 agents, 0 running    08:25:29   ● following \n"
        "   AGENT             TASK              STEPS      TIME   RESULT          STARTED\n"
        " ▸ ✓ code-reviewer   review.check_mo…      5     24.0s   ok              653d ag\n"
        "   ✗ fixer           fix.failing_tes…      4     40.0s   failed          12s ago\n"
        "────────\n"
        " TIME     24.0s in all   12s ago";
    const std::string masked =
        " vorda watch  examples/agents  ·  2 agents, 0 running    hh:mm:ss   ● following \n"
        "   AGENT             TASK              STEPS      TIME   RESULT          STARTED\n"
        " ▸ ✓ code-reviewer   review.check_mo…      5     24.0s   ok              <age>  \n"
        "   ✗ fixer           fix.failing_tes…      4     40.0s   failed          <age>  \n"
        "────────\n"
        " TIME     24.0s in all   12s ago";
    EXPECT_EQ(mask_wall_clock(dump), masked);
}

}  // namespace
}  // namespace vw::test
