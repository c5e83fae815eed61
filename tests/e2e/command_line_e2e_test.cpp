// The command line through the built binary: exit statuses, which stream gets what, and the exact
// help and version texts.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "e2e/run_binary.hpp"

namespace vw::test {
namespace {

// Runs the built binary once per command line and checks its exit status together with the exact
// text it prints. Help and version requests expect status 0 and an empty standard error; usage
// errors, held in a table, expect status 2, one line on standard error and an empty standard
// output. These runs go through run_clean, while the test of an unwritable output reuses clean_env
// but starts a shell. Texts are compared byte for byte, so new wording in the binary has to be
// matched here.
const char* const expected_help =
    "vorda-watch: a live view of a program's vorda calls and agent runs.\n"
    "\n"
    "Usage:\n"
    "  vorda-watch [OPTIONS] SCRIPT.py [ARGS...]     run a Python script and watch it\n"
    "  vorda-watch [OPTIONS] -m MODULE [ARGS...]     run a module, as python -m does\n"
    "  vorda-watch [OPTIONS] -- COMMAND [ARGS...]    run any command (pytest, uv run app.py, ...)\n"
    "  vorda-watch --agents [DIR]                    follow agent runs in DIR, from any process\n"
    "                                                (default: VORDA_AGENTS_DIR or ./.vorda_agents)\n"
    "  vorda-watch --events FILE                     follow a file written with VORDA_EVENTS=FILE\n"
    "                                                (a named pipe, or - for standard input, is read\n"
    "                                                to its end)\n"
    "  vorda-watch --replay FILE [--speed N]         play back an events file or an agent's session record\n"
    "  vorda-watch --compare BASE HEAD               compare two runs, each a recording or a JSON report\n"
    "\n"
    "Options:\n"
    "  --capture            send whole inputs and replies, not previews (VORDA_EVENTS_CAPTURE=1);\n"
    "                       they may contain personal data\n"
    "  --save-events FILE   keep the program's events in FILE (default: a temporary file, deleted at the end)\n"
    "  --python PATH        the Python for SCRIPT.py and -m (default: VORDA_PYTHON, the active\n"
    "                       virtualenv's, or python3)\n"
    "  --plain              print one line per event instead of the dashboard\n"
    "  --no-mouse           leave the mouse to the terminal, for selecting text (keys still work)\n"
    "  --speed N            playback speed for --replay (default 1; 0 plays it all at once)\n"
    "  --report-json FILE   also write the run report as JSON to FILE when the run ends\n"
    "                       (with --compare: the comparison)\n"
    "  --baseline REPORT    when the run ends, compare it with REPORT (a JSON report or a recording)\n"
    "  --fail-if RULE       with --compare or --baseline: exit 3 when a figure got worse than RULE\n"
    "                       allows: p95>+20%,0.2s (by 20% and 0.2s), failures>+0, retry_rate>0.1;\n"
    "                       name a function as classify_ticket.p95 (repeatable)\n"
    "  -h, --help           show this\n"
    "  -V, --version        show the version\n"
    "\n"
    "In the dashboard, click a row to select it and click it again to open it, or use the arrow keys\n"
    "and enter. esc goes back, ? lists every key, q quits, and Ctrl+C stops the program.\n";

// The variables the command line reads are removed so the host's settings cannot leak in.
RunOptions clean_env() {
    RunOptions options;
    // By the help text, the first two bear on which Python runs SCRIPT.py and -m, and the third on
    // the default directory of --agents. A nullopt takes the variable away, where an empty string
    // would still set it.
    options.env = {{"VORDA_PYTHON", std::nullopt}, {"VIRTUAL_ENV", std::nullopt}, {"VORDA_AGENTS_DIR", std::nullopt}};
    return options;
}

RunResult run_clean(const std::vector<std::string>& args) { return run_binary(args, clean_env()); }

TEST(CommandLineE2eTest, HelpGoesToStandardOutputWithStatusZero) {
    // The mixed cases pin the reading order: an unknown option after -h goes unreported, while in
    // usage_errors a bad --speed before -h wins with status 2. Whichever comes first decides.
    const std::vector<std::vector<std::string>> cases = {
        {"-h"}, {"--help"}, {"--plain", "-h"}, {"-h", "--frobnicate"}, {"--events", "a", "--help"}};
    for (const auto& args : cases) {
        const RunResult r = run_clean(args);
        EXPECT_TRUE(r.exited_with(0)) << args.front() << " code " << r.exit_code << " err " << r.err;
        EXPECT_EQ(r.out, expected_help) << args.front();
        EXPECT_EQ(r.err, "") << args.front();
    }
}

TEST(CommandLineE2eTest, VersionGoesToStandardOutputWithStatusZero) {
    // In the last case 2 has to be taken as the value of --speed, or -V would not be reached, and
    // --bogus after -V must not become a usage error.
    const std::vector<std::vector<std::string>> cases = {{"-V"}, {"--version"}, {"--speed", "2", "-V", "--bogus"}};
    for (const auto& args : cases) {
        const RunResult r = run_clean(args);
        EXPECT_TRUE(r.exited_with(0)) << args.front();
        EXPECT_EQ(r.out, "vorda-watch 0.1.0\n");
        EXPECT_EQ(r.err, "");
    }
}

// One row of the usage error table. The status is no field, since every row expects 2.
struct ErrorCase {
    std::vector<std::string> args;
    std::string line;  // the whole of standard error
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ErrorCase; otherwise a failure shows the parameter as raw bytes. The brackets make an empty
// argument visible: {"--at", ""} prints as args [--at] [].
void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << "args";
    for (const auto& a : c.args) *os << " [" << a << "]";
}

// Similar rows fail at different checks: 80 has no x, 80x lacks its second number, 80x24x2 keeps
// an x inside a number, and 70000 is all digits but out of range. A valid 80x24 alone still leaves
// nothing to watch. In the last row the bytes FF and FE are not UTF-8, so each comes back as EF BF
// BD, the encoding of the replacement character U+FFFD.
const ErrorCase usage_errors[] = {
    {{},
     "vorda-watch: nothing to watch: give a script to run, or --agents, --events or --replay "
     "(see vorda-watch --help)\n"},
    {{"--dump-screens", "80x24"},
     "vorda-watch: nothing to watch: give a script to run, or --agents, --events "
     "or --replay (see vorda-watch --help)\n"},
    {{"--events", "a.jsonl", "app.py"},
     "vorda-watch: give one of: a program to run, --agents, --events, --replay or "
     "--compare\n"},
    {{"-m"}, "vorda-watch: -m needs a module name\n"},
    {{"--"}, "vorda-watch: -- needs a command to run\n"},
    {{"--python"}, "vorda-watch: --python needs a value\n"},
    {{"--speed", "fast"}, "vorda-watch: --speed takes a number, like 2 or 0.5, not fast\n"},
    {{"--speed", "x", "-h"}, "vorda-watch: --speed takes a number, like 2 or 0.5, not x\n"},
    {{"--at", ""}, "vorda-watch: cannot parse float from empty string\n"},
    {{"--at", "0x1"}, "vorda-watch: invalid float literal\n"},
    {{"--dump-screens", "80"}, "vorda-watch: --dump-screens takes COLSxROWS\n"},
    {{"--dump-screens", "80x"}, "vorda-watch: cannot parse integer from empty string\n"},
    {{"--dump-screens", "80x24x2"}, "vorda-watch: invalid digit found in string\n"},
    {{"--dump-screens", "70000x24"}, "vorda-watch: number too large to fit in target type\n"},
    {{"--frobnicate"}, "vorda-watch: unknown option --frobnicate (see vorda-watch --help)\n"},
    {{"--events=a.jsonl"}, "vorda-watch: unknown option --events=a.jsonl (see vorda-watch --help)\n"},
    {{"-"}, "vorda-watch: unknown option - (see vorda-watch --help)\n"},
    {{"-\xFF\xFE"}, "vorda-watch: unknown option -\xEF\xBF\xBD\xEF\xBF\xBD (see vorda-watch --help)\n"},
};

// One test per command line, so each binary run has its own time limit and they run in parallel.
class UsageErrorE2eTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(UsageErrorE2eTest, IsOneLineOnStandardErrorWithStatusTwo) {
    const ErrorCase& c = GetParam();
    const RunResult r = run_clean(c.args);
    EXPECT_TRUE(r.exited_with(2)) << "code " << r.exit_code << " signal " << r.term_signal;
    EXPECT_EQ(r.err, c.line);
    EXPECT_EQ(r.out, "");
}

// A test is named by its row's position, from case0, so a row inserted in the middle renames all
// later ones. The arguments could not serve as names: GoogleTest takes only letters, digits and
// underscores there.
INSTANTIATE_TEST_SUITE_P(CommandLine, UsageErrorE2eTest, ::testing::ValuesIn(usage_errors),
                         [](const auto& test_case) { return "case" + std::to_string(test_case.index); });

TEST(CommandLineE2eTest, AFailedWriteOfTheHelpIsAnError) {
    // /dev/full refuses every write: the help must not pass for shown.
    RunOptions options = clean_env();
    options.program = "/bin/sh";
    // A shell is needed to point standard output at /dev/full, and exec puts the binary in the
    // shell's place, so the status checked is its own. The inner quotes keep a path with spaces in
    // one piece.
    const RunResult r = run_binary({"-c", std::string("exec \"") + VW_BINARY + "\" --help >/dev/full"}, options);
    EXPECT_TRUE(r.exited_with(2)) << r.exit_code;
    EXPECT_EQ(r.err, "vorda-watch: can't write to standard output: No space left on device\n");
}

}  // namespace
}  // namespace vw::test
