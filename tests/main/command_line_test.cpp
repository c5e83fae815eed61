// The command line: usage errors, help and version requests, every option, the agents directory,
// completing the program with its Python, choose_python, and the strict number syntax.
#include "main/command_line.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "main/numbers.hpp"

namespace vw {
namespace {

using Args = std::vector<std::string>;

// An expected message holds one of these for a whole cut-off sequence, not one per byte: in the
// usage table the two bytes E2 82 come out as a single mark.
const std::string fffd = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// An environment made of a map of variables and a set of existing paths; it records every probe.
struct FakeEnv {
    // Filled by position in FakeEnv env{c.vars, c.existing}, so this member has to stay ahead of
    // the set of paths.
    std::map<std::string, std::string> vars;
    std::set<std::string> existing;
    // Held through a shared pointer so that copies of this struct and the views made from it
    // append to one list. A test can then read the probes after the parse is over, and view() can
    // be const although its callback records.
    std::shared_ptr<std::vector<std::string>> probes = std::make_shared<std::vector<std::string>>();

    // Builds the Environment that parse and choose_python read. The callbacks hold copies of the
    // map and the set, so a view may outlive a temporary FakeEnv, and variables added later are
    // seen only by a view made after that.
    Environment view() const {
        Environment env;
        env.variable = [vars = vars](const std::string& name) -> std::optional<std::string> {
            auto it = vars.find(name);
            // A variable missing from the map is unset, which differs from one set to an empty
            // string; the --agents cases depend on that difference.
            if (it == vars.end()) return std::nullopt;
            return it->second;
        };
        env.path_exists = [existing = existing, probes = probes](const std::string& path) {
            // Recorded before the lookup, so a probe that finds nothing still counts.
            probes->push_back(path);
            // Paths match as exact strings with no normalising: /venv//bin/python would not be
            // found under /venv/bin/python.
            return existing.count(path) > 0;
        };
        return env;
    }
};

// Makes a fresh view on each call. Without a second argument the parse sees no variables and no
// existing paths, so a needed Python falls back to python3 whatever the machine running the tests
// has set.
ParseOutcome parse_in(const Args& args, const FakeEnv& env = {}) { return parse(args, env.view()); }

// Puts an outcome of the wrong kind into words for failure messages. What is neither an error nor
// an information request is reported as a config.
std::string describe(const ParseOutcome& outcome) {
    if (const auto* e = std::get_if<Error>(&outcome)) return "error: " + e->text();
    if (const auto* r = std::get_if<InfoRequest>(&outcome)) return *r == InfoRequest::Help ? "help" : "version";
    return "config";
}

// Unwraps the config. A wrong outcome is recorded as a failure with its description, and a default
// config is returned so the caller can go on to its own checks. A fatal ASSERT cannot be used
// here, because it needs a function that returns void.
RunConfig config_of(const ParseOutcome& outcome) {
    EXPECT_TRUE(std::holds_alternative<RunConfig>(outcome)) << describe(outcome);
    if (const auto* c = std::get_if<RunConfig>(&outcome)) return *c;
    return {};
}

// ---- usage errors -------------------------------------------------------------------------

struct UsageErrorCase {
    Args args;
    std::string message;
};

// Expected when the scan ends with no mode and no program. Options such as --plain, --speed or
// --python do not count as something to watch, even with good values.
const std::string nothing_to_watch =
    "nothing to watch: give a script to run, or --agents, --events or --replay (see vorda-watch --help)";
// Expected when two modes, or a mode and a program, are given together.
const std::string give_one = "give one of: a program to run, --agents, --events, --replay or --compare";

// Compares whole messages, so a change of wording in the parser has to be made here too.
TEST(CommandLineTest, UsageErrorsCarryTheExactMessageAndNoCause) {
    // The size rows fix which fault is reported. In 99999ax1 the value passes 65535 before the
    // letter is reached, so it is too large; in 1a99999x1 the letter comes first, so it is an
    // invalid digit. In 1ax the bad column digit is reported ahead of the empty row count.
    const std::vector<UsageErrorCase> cases = {
        {{}, nothing_to_watch},
        {{"--plain", "--capture", "--no-mouse"}, nothing_to_watch},
        {{"--dump-screens", "80x24"}, nothing_to_watch},
        {{"--speed", "2", "--python", "py"}, nothing_to_watch},
        {{"-m"}, "-m needs a module name"},
        {{"--plain", "-m"}, "-m needs a module name"},
        {{"--"}, "-- needs a command to run"},
        {{"--events"}, "--events needs a value"},
        {{"--replay"}, "--replay needs a value"},
        {{"--save-events"}, "--save-events needs a value"},
        {{"--events", "e", "--report-json"}, "--report-json needs a value"},
        {{"--python"}, "--python needs a value"},
        {{"--speed"}, "--speed needs a value"},
        {{"--at"}, "--at needs a value"},
        {{"--dump-screens"}, "--dump-screens needs a value"},
        {{"--events", "a.jsonl", "--replay"}, "--replay needs a value"},
        {{"--speed", "fast"}, "--speed takes a number, like 2 or 0.5, not fast"},
        {{"--speed", ""}, "--speed takes a number, like 2 or 0.5, not "},
        {{"--speed", "0x10"}, "--speed takes a number, like 2 or 0.5, not 0x10"},
        {{"--speed", " 1"}, "--speed takes a number, like 2 or 0.5, not  1"},
        {{"--at", "soon"}, "invalid float literal"},
        {{"--at", "1_0"}, "invalid float literal"},
        {{"--at", ""}, "cannot parse float from empty string"},
        {{"--dump-screens", "80"}, "--dump-screens takes COLSxROWS"},
        {{"--dump-screens", "80X24"}, "--dump-screens takes COLSxROWS"},
        {{"--dump-screens", ""}, "--dump-screens takes COLSxROWS"},
        {{"--dump-screens", "80x"}, "cannot parse integer from empty string"},
        {{"--dump-screens", "x24"}, "cannot parse integer from empty string"},
        {{"--dump-screens", "x"}, "cannot parse integer from empty string"},
        {{"--dump-screens", "80x24x2"}, "invalid digit found in string"},
        {{"--dump-screens", "-1x24"}, "invalid digit found in string"},
        {{"--dump-screens", "+x24"}, "invalid digit found in string"},
        {{"--dump-screens", "++1x24"}, "invalid digit found in string"},
        {{"--dump-screens", "80x 24"}, "invalid digit found in string"},
        {{"--dump-screens", "65536x24"}, "number too large to fit in target type"},
        {{"--dump-screens", "80x65536"}, "number too large to fit in target type"},
        {{"--dump-screens", "99999999999999999999x1"}, "number too large to fit in target type"},
        // The first fault from the left wins, columns before rows.
        {{"--dump-screens", "99999ax1"}, "number too large to fit in target type"},
        {{"--dump-screens", "1a99999x1"}, "invalid digit found in string"},
        {{"--dump-screens", "1ax"}, "invalid digit found in string"},
        {{"--dump-screens", "80x24:time"}, "--dump-screens names a screen by its tab, like 200x60:timeline"},
        {{"--dump-screens", "80x24:"}, "--dump-screens names a screen by its tab, like 200x60:timeline"},
        {{"--frobnicate"}, "unknown option --frobnicate (see vorda-watch --help)"},
        {{"--events=a.jsonl"}, "unknown option --events=a.jsonl (see vorda-watch --help)"},
        {{"-"}, "unknown option - (see vorda-watch --help)"},
        {{"-hV"}, "unknown option -hV (see vorda-watch --help)"},
        {{"--HELP"}, "unknown option --HELP (see vorda-watch --help)"},
        {{"--even"}, "unknown option --even (see vorda-watch --help)"},
        {{"-mjson.tool"}, "unknown option -mjson.tool (see vorda-watch --help)"},
        {{"--agents", "-x"}, "unknown option -x (see vorda-watch --help)"},
        {{"--events", "a.jsonl", "app.py"}, give_one},
        {{"--agents", "--events", "a.jsonl"}, give_one},
        {{"--replay", "r.jsonl", "-m", "mod"}, give_one},
        {{"--events", "a", "--replay", "b"}, give_one},
        {{"--agents", "d", "--", "cmd"}, give_one},
        {{"--compare", "a", "b", "--replay", "r"}, give_one},
        {{"--compare"}, "--compare needs two files, BASE and HEAD"},
        {{"--compare", "a"}, "--compare needs two files, BASE and HEAD"},
        {{"--compare", "a", "b", "--baseline", "r.json"}, "--baseline is for a run; --compare takes its BASE itself"},
        {{"--events", "e", "--fail-if", "p95>+20%"}, "--fail-if needs --compare or --baseline"},
        {{"--fail-if"}, "--fail-if needs a value"},
        {{"--baseline"}, "--baseline needs a value"},
        // A bad rule stops the scan like any bad value (the spellings: tests/summary/compare_rule_test).
        {{"--compare", "a", "b", "--fail-if", "p95"}, "--fail-if takes FIGURE>LIMIT, like p95>+20%,0.2s, not p95"},
        {{"--fail-if", "p95>20%", "-h"}, "--fail-if p95>20%: the limit 20% is not +N% (with a floor: +N%,M), +N or N"},
        // An error stops the scan: later help, version or errors are never looked at.
        {{"--speed", "x", "-h"}, "--speed takes a number, like 2 or 0.5, not x"},
        {{"--frobnicate", "-V"}, "unknown option --frobnicate (see vorda-watch --help)"},
        {{"--at", "x", "--bogus"}, "invalid float literal"},
        // Text that is not UTF-8 is shown with U+FFFD.
        {{"--\xFF"}, "unknown option --" + fffd + " (see vorda-watch --help)"},
        {{"--speed", "1\xC3"}, "--speed takes a number, like 2 or 0.5, not 1" + fffd},
        {{"--speed", "\xE2\x82"}, "--speed takes a number, like 2 or 0.5, not " + fffd},
    };
    for (const auto& c : cases) {
        const ParseOutcome outcome = parse_in(c.args);
        const auto* error = std::get_if<Error>(&outcome);
        std::string joined;
        // Brackets keep empty arguments and stray spaces visible, and the loop also copes with the
        // row that has no arguments, where front() would be undefined.
        for (const auto& a : c.args) joined += "[" + a + "]";
        // Fatal, since the pointer is dereferenced next; the rows after a failing one are then not
        // run.
        ASSERT_NE(error, nullptr) << joined << " gave " << describe(outcome);
        EXPECT_EQ(error->message, c.message) << joined;
        // The message has to stand alone, with no chain of causes behind it.
        EXPECT_TRUE(error->causes.empty()) << joined;
    }
}

// ---- help and version ---------------------------------------------------------------------

TEST(CommandLineTest, HelpAndVersionEndTheScanWhereTheyAreMet) {
    // Help and version win over anything to their right, even an unknown option or a bad --speed.
    // The row with both --events and --replay also shows that the clash of modes is judged after
    // the scan, as --help at the end still gets its answer.
    const std::vector<std::pair<Args, InfoRequest>> cases = {
        {{"-h"}, InfoRequest::Help},
        {{"--help"}, InfoRequest::Help},
        {{"--plain", "-h"}, InfoRequest::Help},
        {{"-h", "--frobnicate"}, InfoRequest::Help},
        {{"-h", "-V"}, InfoRequest::Help},
        {{"--events", "a", "--replay", "b", "--help"}, InfoRequest::Help},
        {{"--agents", "-h"}, InfoRequest::Help},
        {{"-V"}, InfoRequest::Version},
        {{"--version"}, InfoRequest::Version},
        {{"-V", "-h"}, InfoRequest::Version},
        {{"--speed", "2", "--version", "--speed", "x"}, InfoRequest::Version},
    };
    for (const auto& [args, want] : cases) {
        const ParseOutcome outcome = parse_in(args);
        const auto* got = std::get_if<InfoRequest>(&outcome);
        // front() needs a non-empty argument list, so each row here has at least one word.
        ASSERT_NE(got, nullptr) << args.front() << " gave " << describe(outcome);
        EXPECT_EQ(*got, want) << args.front();
    }
}

// The scan stops reading options at the program or module name, and an option that takes a value
// consumes the next word before it can be seen as a request.
TEST(CommandLineTest, HelpAfterTheProgramOrAsAValueBelongsToIt) {
    EXPECT_EQ(config_of(parse_in({"app.py", "-h"})).program, (Args{"python3", "app.py", "-h"}));
    EXPECT_EQ(config_of(parse_in({"-m", "mod", "--version"})).program, (Args{"python3", "-m", "mod", "--version"}));
    EXPECT_EQ(config_of(parse_in({"--events", "-h"})).events_file, "-h");
}

TEST(CommandLineTest, HelpAndVersionTexts) {
    EXPECT_EQ(version_text(), "vorda-watch 0.1.0");
    const std::string_view help = help_text();
    // The start and the end are pinned while the option list between them is free to change. The
    // end check also fails if a trailing newline is added.
    EXPECT_TRUE(help.starts_with("vorda-watch: a live view of a program's vorda calls and agent runs.\n\nUsage:\n"));
    EXPECT_TRUE(help.ends_with("q quits, and Ctrl+C stops the program."));
    // parse accepts --at and --dump-screens, but the help text leaves them out.
    EXPECT_EQ(help.find("--at"), std::string_view::npos);
    EXPECT_EQ(help.find("--dump-screens"), std::string_view::npos);
}

// ---- options ------------------------------------------------------------------------------

struct OptionCase {
    Args args;
    // Sets just the fields the arguments should change. The whole config is compared afterwards,
    // so a field that changes without being named here fails the row.
    std::function<void(RunConfig&)> expect;  // applied to a default config
};

// Each row names a mode as well, because options alone end in the nothing-to-watch error.
TEST(CommandLineTest, EveryOptionSetsItsField) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<OptionCase> cases = {
        {{"--events", "a.jsonl"}, [](RunConfig& c) { c.events_file = "a.jsonl"; }},
        {{"--events", ""}, [](RunConfig& c) { c.events_file = ""; }},
        // A value is taken whatever it looks like.
        {{"--events", "--plain"}, [](RunConfig& c) { c.events_file = "--plain"; }},
        {{"--replay", "--events", "--save-events", "-m"},
         [](RunConfig& c) {
             // --replay consumes --events as its file name, so the next word read as an option is
             // --save-events, which in turn consumes -m.
             c.replay_file = "--events";
             c.save_events = "-m";
         }},
        // The later value replaces the earlier.
        {{"--events", "a", "--events", "b"}, [](RunConfig& c) { c.events_file = "b"; }},
        {{"--replay", "r.jsonl", "--speed", "2"},
         [](RunConfig& c) {
             c.replay_file = "r.jsonl";
             // The text is read as a floating-point number; the rows below show that negative,
             // zero and infinite speeds pass the parser as well.
             c.speed = 2;
         }},
        {{"--replay", "r", "--speed", "0.5", "--speed", "-3"},
         [](RunConfig& c) {
             c.replay_file = "r";
             c.speed = -3;
         }},
        {{"--replay", "r", "--speed", "inf"},
         [inf](RunConfig& c) {
             c.replay_file = "r";
             c.speed = inf;
         }},
        {{"--replay", "r", "--at", "12.5", "--dump-screens", "80x24"},
         [](RunConfig& c) {
             c.replay_file = "r";
             c.at = 12.5;
             // The empty third member means no tab was named after the size.
             c.dump_size = DumpSize{80, 24, std::nullopt};
         }},
        {{"--events", "e", "--dump-screens", "0x0"},
         [](RunConfig& c) {
             c.events_file = "e";
             // Zero is a valid size for the parser; there is no lower limit beyond the unsigned
             // type.
             c.dump_size = DumpSize{0, 0, std::nullopt};
         }},
        {{"--events", "e", "--dump-screens", "+0080x+24"},
         [](RunConfig& c) {
             c.events_file = "e";
             // A leading plus and leading zeros are allowed on either side of the x, so +0080x+24
             // reads as 80 by 24.
             c.dump_size = DumpSize{80, 24, std::nullopt};
         }},
        {{"--events", "e", "--dump-screens", "65535x65535"},
         [](RunConfig& c) {
             c.events_file = "e";
             // The largest size accepted; 65536 on either side is in the table of errors.
             c.dump_size = DumpSize{65535, 65535, std::nullopt};
         }},
        {{"--replay", "r", "--dump-screens", "200x60:timeline"},
         [](RunConfig& c) {
             c.replay_file = "r";
             // A colon and a tab name after the size choose the screen. The name has to be
             // complete: the error table refuses 80x24:time.
             c.dump_size = DumpSize{200, 60, Screen::Timeline};
         }},
        {{"--events", "e", "--dump-screens", "1x2", "--dump-screens", "3x4"},
         [](RunConfig& c) {
             c.events_file = "e";
             c.dump_size = DumpSize{3, 4, std::nullopt};
         }},
        // Options of other modes are accepted and only recorded.
        {{"--capture", "--events", "e", "--plain", "--no-mouse", "--save-events", "s.jsonl", "--speed", "0"},
         [](RunConfig& c) {
             c.events_file = "e";
             c.capture = true;
             c.plain = true;
             c.no_mouse = true;
             c.save_events = "s.jsonl";
             c.speed = 0;
         }},
        {{"--events", "e", "--report-json", "out/report.json"},
         [](RunConfig& c) {
             c.events_file = "e";
             c.report_json = "out/report.json";
         }},
        {{"--report-json", "--plain", "--events", "e"},
         [](RunConfig& c) {
             // Here --plain is the report's file name, so the plain flag has to keep its default.
             c.report_json = "--plain";
             c.events_file = "e";
         }},
        {{"--events", "e", "--python", ""},
         [](RunConfig& c) {
             c.events_file = "e";
             // An empty value is still a given value and is stored as such, not as an absent
             // option. choose_python relies on this when it lets an empty option win.
             c.python = "";
         }},
        // --compare is a mode of its own, its two files taken whatever they look like.
        {{"--compare", "base.json", "--plain", "--report-json", "c.json"},
         [](RunConfig& c) {
             // The two words after --compare are consumed together, so --plain becomes the HEAD
             // file and the flag stays off; option reading resumes at --report-json.
             c.compare = CompareFiles{"base.json", "--plain"};
             c.report_json = "c.json";
         }},
        // Rules add up, in order; --baseline goes with any run.
        {{"--compare", "a", "b", "--fail-if", "p95>+20%,0.2s", "--fail-if", "f.failures>+0"},
         [](RunConfig& c) {
             c.compare = CompareFiles{"a", "b"};
             // Dereferenced without a check, so the rule text in these rows has to be valid. The
             // expected rule comes from the same parser, which leaves the test to check only that
             // the command line passes the text on and keeps the order.
             c.fail_if.push_back(*parse_compare_rule("p95>+20%,0.2s"));
             c.fail_if.push_back(*parse_compare_rule("f.failures>+0"));
         }},
        {{"--baseline", "base.json", "--fail-if", "retry_rate>0.1", "--events", "e"},
         [](RunConfig& c) {
             c.baseline = "base.json";
             c.fail_if.push_back(*parse_compare_rule("retry_rate>0.1"));
             c.events_file = "e";
         }},
        // Bytes that are not UTF-8 stay as they are in paths.
        {{"--events", "caf\xE9.jsonl"}, [](RunConfig& c) { c.events_file = "caf\xE9.jsonl"; }},
    };
    for (const auto& c : cases) {
        RunConfig want;
        c.expect(want);
        const RunConfig got = config_of(parse_in(c.args));
        // Prints the first two arguments, so a row in this table needs at least two words.
        EXPECT_EQ(got, want) << c.args[0] << " " << c.args[1];
    }
}

// ---- --agents -----------------------------------------------------------------------------

struct AgentsCase {
    Args args;
    // Absent leaves the variable unset, while an empty string sets it to empty; the two give
    // different directories.
    std::optional<std::string> env_dir;  // VORDA_AGENTS_DIR
    std::string dir;
    bool plain = false;
};

// The directory comes from the next word if that is no option, then from VORDA_AGENTS_DIR, then
// from .vorda_agents. An empty next word counts as a directory.
TEST(CommandLineTest, AgentsTakesTheNextArgumentOnlyWhenItIsNoOption) {
    // An empty variable is used as it is, but one that is not UTF-8 is passed over for the
    // default; a directory given as an argument may hold any bytes. In the row that ends with a
    // second, bare --agents, the earlier value a is dropped and the default comes back.
    const std::vector<AgentsCase> cases = {
        {{"--agents"}, std::nullopt, ".vorda_agents"},
        {{"--agents"}, "/srv/agents", "/srv/agents"},
        {{"--agents"}, "", ""},
        {{"--agents"}, "bad\xFF", ".vorda_agents"},
        {{"--agents", "--plain"}, std::nullopt, ".vorda_agents", true},
        {{"--agents", "--plain"}, "/srv/agents", "/srv/agents", true},
        {{"--agents", "mine"}, "/srv/agents", "mine"},
        {{"--agents", ""}, "/srv/agents", ""},
        {{"--agents", "app.py"}, std::nullopt, "app.py"},
        {{"--agents", "d\xFF"}, std::nullopt, "d\xFF"},
        {{"--agents", "a", "--agents"}, std::nullopt, ".vorda_agents"},
        {{"--plain", "--agents", "x", "--plain"}, std::nullopt, "x", true},
    };
    for (const auto& c : cases) {
        FakeEnv env;
        if (c.env_dir) env.vars["VORDA_AGENTS_DIR"] = *c.env_dir;
        const RunConfig got = config_of(parse_in(c.args, env));
        // agents_dir is optional, so this also fails when no directory was set at all.
        EXPECT_EQ(got.agents_dir, c.dir) << c.args.size() << " args, last " << c.args.back();
        EXPECT_EQ(got.plain, c.plain);
        // The word after --agents must not be taken for a program as well, not even app.py.
        EXPECT_TRUE(got.program.empty());
    }
}

// ---- the program ----------------------------------------------------------------------------

TEST(CommandLineTest, ProgramIsCompletedWithItsPython) {
    // A first word ending in .py gets an interpreter put in front, and the match is
    // case-sensitive: App.PY and app.pyc run as they are. With -m the interpreter is added
    // whatever the module is called. After -- the next word is the command even if it looks like
    // an option, yet a .py name there still gets its Python. --python has no effect on a command
    // such as make.
    const std::vector<std::pair<Args, Args>> cases = {
        {{"app.py"}, {"python3", "app.py"}},
        {{"app.py", "x", "--plain"}, {"python3", "app.py", "x", "--plain"}},
        {{"app.py", "--agents"}, {"python3", "app.py", "--agents"}},
        {{"tool", "--speed", "fast", "-h"}, {"tool", "--speed", "fast", "-h"}},
        {{"--", "app.py", "x"}, {"python3", "app.py", "x"}},
        {{"--", "uv", "run", "app.py"}, {"uv", "run", "app.py"}},
        {{"--", "--plain"}, {"--plain"}},
        {{"--", "-m"}, {"-m"}},
        {{"--", ""}, {""}},
        {{"App.PY"}, {"App.PY"}},
        {{"app.pyc"}, {"app.pyc"}},
        {{"py"}, {"py"}},
        {{".py"}, {"python3", ".py"}},
        {{"dir/sub.d/run.py"}, {"python3", "dir/sub.d/run.py"}},
        {{""}, {""}},
        {{"", "app.py"}, {"", "app.py"}},
        {{"-m", "pkg.mod"}, {"python3", "-m", "pkg.mod"}},
        {{"-m", "pkg.mod", "--plain", "-h"}, {"python3", "-m", "pkg.mod", "--plain", "-h"}},
        {{"-m", "tool.py"}, {"python3", "-m", "tool.py"}},
        {{"-m", ""}, {"python3", "-m", ""}},
        {{"--python", "/opt/py", "app.py"}, {"/opt/py", "app.py"}},
        {{"--python", "", "-m", "m"}, {"", "-m", "m"}},
        {{"--python", "a", "--python", "b", "app.py"}, {"b", "app.py"}},
        {{"--python", "/opt/py", "--", "make"}, {"make"}},
        // Program words that are not UTF-8 reach the program unchanged.
        {{"\xFF.py", "\xFE", "a\xC3"}, {"python3", "\xFF.py", "\xFE", "a\xC3"}},
    };
    for (const auto& [args, program] : cases) {
        const RunConfig got = config_of(parse_in(args));
        EXPECT_EQ(got.program, program) << args.front();
        // A run of a program leaves these three modes unset.
        EXPECT_FALSE(got.agents_dir || got.events_file || got.replay_file);
    }
}

TEST(CommandLineTest, OptionsBeforeTheProgramAreReadAndThoseAfterAreNot) {
    // --speed x would be an error if it were read, so getting a config at all shows that the scan
    // stopped at app.py.
    const RunConfig got = config_of(parse_in({"--plain", "--no-mouse", "app.py", "--capture", "--speed", "x"}));
    EXPECT_TRUE(got.plain);
    EXPECT_TRUE(got.no_mouse);
    EXPECT_FALSE(got.capture);
    // The default speed, untouched by the --speed that belongs to the program.
    EXPECT_EQ(got.speed, 1.0);
    EXPECT_EQ(got.program, (Args{"python3", "app.py", "--capture", "--speed", "x"}));
}

// One FakeEnv serves all the command lines, so its list gathers the probes of the six parses
// together.
TEST(CommandLineTest, TheFileSystemIsProbedOnlyWhenAPythonIsNeeded) {
    FakeEnv env;
    // Needed for the test to mean anything: with no virtual environment set there would be no path
    // to probe.
    env.vars["VIRTUAL_ENV"] = "/venv";
    // Just the last command line needs a Python looked up. The others have no program, a program
    // that is not a .py file, or a --python that settles the choice first.
    for (const Args& args : {Args{"--events", "e"}, Args{"--", "make"}, Args{"tool"}, Args{"--agents"},
                             Args{"--python", "p", "app.py"}, Args{"app.py", "--events"}}) {
        (void)parse_in(args, env);
    }
    // Fatal, because front() on an empty list is undefined.
    ASSERT_EQ(env.probes->size(), 1u);
    EXPECT_EQ(env.probes->front(), "/venv/bin/python");
}

// ---- choose_python ------------------------------------------------------------------------

struct PythonCase {
    std::string name;
    std::optional<std::string> option;  // --python
    std::map<std::string, std::string> vars;
    // The paths that exist for this case, matched as exact strings.
    std::set<std::string> existing;
    std::string want;
};

// The order is --python, then VORDA_PYTHON, then bin/python under VIRTUAL_ENV if it exists, then
// python3. Cases that set several sources show which one wins.
TEST(ChoosePythonTest, FirstMatchWins) {
    // Empty values differ by source: an empty --python is used, while an empty VORDA_PYTHON or
    // VIRTUAL_ENV is skipped. For the latter, bin/python is listed as existing to show that the
    // variable is not read as the current directory. Likewise the non-UTF-8 virtual environment
    // has its Python present and is still passed over. The trailing-slash case needs /venv/ to
    // give a path with a single slash, or the lookup would miss.
    const std::vector<PythonCase> cases = {
        {"nothing set", std::nullopt, {}, {}, "python3"},
        {"option beats all",
         "/opt/py",
         {{"VORDA_PYTHON", "/vp"}, {"VIRTUAL_ENV", "/venv"}},
         {"/venv/bin/python"},
         "/opt/py"},
        {"empty option counts", "", {{"VORDA_PYTHON", "/vp"}}, {}, ""},
        {"VORDA_PYTHON",
         std::nullopt,
         {{"VORDA_PYTHON", "/vp"}, {"VIRTUAL_ENV", "/venv"}},
         {"/venv/bin/python"},
         "/vp"},
        {"VORDA_PYTHON with spaces is one word",
         std::nullopt,
         {{"VORDA_PYTHON", "uv run python"}},
         {},
         "uv run python"},
        {"empty VORDA_PYTHON skipped",
         std::nullopt,
         {{"VORDA_PYTHON", ""}, {"VIRTUAL_ENV", "/venv"}},
         {"/venv/bin/python"},
         "/venv/bin/python"},
        {"VORDA_PYTHON not UTF-8 skipped", std::nullopt, {{"VORDA_PYTHON", "/p\xFF"}}, {}, "python3"},
        {"virtualenv", std::nullopt, {{"VIRTUAL_ENV", "/venv"}}, {"/venv/bin/python"}, "/venv/bin/python"},
        {"virtualenv with a slash",
         std::nullopt,
         {{"VIRTUAL_ENV", "/venv/"}},
         {"/venv/bin/python"},
         "/venv/bin/python"},
        {"relative virtualenv", std::nullopt, {{"VIRTUAL_ENV", ".venv"}}, {".venv/bin/python"}, ".venv/bin/python"},
        {"virtualenv without python", std::nullopt, {{"VIRTUAL_ENV", "/venv"}}, {"/venv/bin"}, "python3"},
        {"empty virtualenv is none", std::nullopt, {{"VIRTUAL_ENV", ""}}, {"bin/python"}, "python3"},
        {"virtualenv not UTF-8", std::nullopt, {{"VIRTUAL_ENV", "/v\xFF"}}, {"/v\xFF/bin/python"}, "python3"},
    };
    for (const auto& c : cases) {
        FakeEnv env{c.vars, c.existing};
        RunConfig config;
        // Set directly, without parse, so that choose_python is tested alone.
        config.python = c.option;
        EXPECT_EQ(choose_python(config, env.view()), c.want) << c.name;
    }
}

TEST(ChoosePythonTest, RealFileSystemCountsAnyEntryEvenADanglingLink) {
    // The process id keeps test processes running at the same time out of each other's
    // directories.
    const auto dir = std::filesystem::temp_directory_path() / ("vw_cli_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "venv" / "bin");
    // The target is never created, so the link dangles. A check that follows links, as
    // std::filesystem::exists does, would report it missing; path_exists has to look at the entry
    // itself.
    std::filesystem::create_symlink(dir / "nowhere", dir / "venv" / "bin" / "python");
    const Environment real = process_environment();
    EXPECT_TRUE(real.path_exists((dir / "venv" / "bin" / "python").string()));
    EXPECT_TRUE(real.path_exists((dir / "venv").string()));
    EXPECT_FALSE(real.path_exists((dir / "other").string()));

    // Keeps the real path check and replaces the variable lookup alone.
    Environment env = real;
    const std::string venv = (dir / "venv").string();
    // Variables other than VIRTUAL_ENV read as unset, so a VORDA_PYTHON set on the machine cannot
    // win over the virtual environment.
    env.variable = [venv](const std::string& name) -> std::optional<std::string> {
        if (name == "VIRTUAL_ENV") return venv;
        return std::nullopt;
    };
    EXPECT_EQ(choose_python(RunConfig{}, env), venv + "/bin/python");
    // Reached even after a failed check, since the checks above are non-fatal EXPECTs.
    std::filesystem::remove_all(dir);
}

// ---- numbers ------------------------------------------------------------------------------

TEST(DecimalFloatTest, AcceptsExactlyTheDecimalSyntax) {
    // Values out of range are accepted, not refused: 1e400 becomes infinity and 1e-400 becomes
    // zero. The names inf and infinity match in any case, and zeros in front of an exponent do not
    // count as size, so the last row is simply 10.
    const std::vector<std::pair<std::string, double>> accepted = {
        {"2", 2},
        {"0.5", 0.5},
        {"+1", 1},
        {"-3", -3},
        {".5", 0.5},
        {"5.", 5},
        {"1e3", 1000},
        {"1E3", 1000},
        {"1e+3", 1000},
        {"2.5e-1", 0.25},
        {"-.5E+1", -5},
        {"007", 7},
        {"0.1", 0.1},
        {"0", 0},
        {"1e400", HUGE_VAL},
        {"-1e400", -HUGE_VAL},
        {"1e-400", 0},
        {"inf", HUGE_VAL},
        {"INF", HUGE_VAL},
        {"Infinity", HUGE_VAL},
        {"-infinity", -HUGE_VAL},
        {"+iNf", HUGE_VAL},
        {"123456789012345678901234567890", 123456789012345678901234567890.0},
        {"1e00000000000000000000000001", 10},
    };
    for (const auto& [text, want] : accepted) {
        // The syntax check and the parser are tested on the same texts, here and in the refused
        // list, so that they cannot drift apart.
        EXPECT_TRUE(is_decimal_float(text)) << text;
        const auto got = parse_decimal_float(text);
        ASSERT_TRUE(got.has_value()) << text;
        // Exact equality, so each decimal has to give the same double as the literal in the table.
        EXPECT_EQ(*got, want) << text;
    }
    // Kept out of the table because NaN is not equal to itself, so the comparison there would fail
    // on a right result.
    for (const std::string text : {"nan", "NaN", "NAN", "-nan", "+nan"}) {
        const auto got = parse_decimal_float(text);
        ASSERT_TRUE(got.has_value()) << text;
        EXPECT_TRUE(std::isnan(*got)) << text;
    }
    // Negative zero equals zero under ==, so the sign bit has to be looked at. The next check
    // wants the sign kept when a tiny negative number underflows.
    EXPECT_TRUE(std::signbit(*parse_decimal_float("-0")));
    EXPECT_TRUE(std::signbit(*parse_decimal_float("-1e-400")));
}

TEST(DecimalFloatTest, RefusesEverythingElse) {
    // Several of these would pass a plain strtod: leading space, hexadecimal, nan(1), or a number
    // with text left over after it. The one with a zero byte is built with an explicit length,
    // since without it the string would end at the zero byte and be the valid text 1.
    const std::vector<std::string> refused = {"",
                                              " 1",
                                              "1 ",
                                              "\t1",
                                              "1\n",
                                              "0x10",
                                              "0X1p3",
                                              "1_0",
                                              "1,5",
                                              ".",
                                              "-.",
                                              "e5",
                                              ".e1",
                                              "1e",
                                              "1e+",
                                              "1e-",
                                              "1e1.5",
                                              "+",
                                              "-",
                                              "++1",
                                              "+-1",
                                              "--1",
                                              "1.2.3",
                                              "infin",
                                              "infinit",
                                              "infinityy",
                                              "in",
                                              "i",
                                              "nanx",
                                              "nan(1)",
                                              "nan()",
                                              "n",
                                              "inf inity",
                                              "1f",
                                              "1d",
                                              "0b1",
                                              "\xEF\xBC\x91",
                                              "1\xFF",
                                              std::string("1\0", 2),
                                              "fast",
                                              "one"};
    for (const std::string& text : refused) {
        // Brackets show where the text begins and ends, as several of these differ from a valid
        // number only by a space, tab or newline.
        EXPECT_FALSE(is_decimal_float(text)) << "[" << text << "]";
        EXPECT_FALSE(parse_decimal_float(text).has_value()) << "[" << text << "]";
    }
}

TEST(U16Test, ReadsUnsigned16BitDecimal) {
    // The second column is either the value written in decimal or the error message. Leading zeros
    // do not count towards the range, so 00065535 still fits, and a minus sign is refused even for
    // zero. A lone sign is an invalid digit, while empty text has its own message. 4294967296 is 2
    // to the 32nd, which would wrap to 0 in a 32-bit sum, so it checks that the overflow is
    // noticed.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"0", "0"},
        {"+7", "7"},
        {"00065535", "65535"},
        {"", "cannot parse integer from empty string"},
        {"+", "invalid digit found in string"},
        {"-", "invalid digit found in string"},
        {"-0", "invalid digit found in string"},
        {"1 ", "invalid digit found in string"},
        {"65536", "number too large to fit in target type"},
        {"4294967296", "number too large to fit in target type"},
    };
    for (const auto& [text, want] : cases) {
        const auto got = parse_u16(text);
        // Folds both outcomes into one string, so a wrong success and a wrong error fail the same
        // comparison and show what was returned.
        EXPECT_EQ(got ? std::to_string(*got) : got.error().message, want) << text;
    }
}

}  // namespace
}  // namespace vw
