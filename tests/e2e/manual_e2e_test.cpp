// The manual page and the shell completions: the page renders with man and names every option of
// --help and every member of the JSON report; the bash completion offers the options, files and
// folders where they belong; an install puts all three in their places.
#include <gtest/gtest.h>
#include <simdjson.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_files.hpp"
#include "e2e/run_binary.hpp"

namespace vw::test {
namespace {

namespace fs = std::filesystem;

// The caller's environment entries are copied first and the locale is set after them, so an LC_ALL
// passed in is overwritten. Each tool run through here gets the same UTF-8 locale and a limit of
// 60 seconds.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::map<std::string, std::optional<std::string>>& env = {}) {
    RunOptions options;
    options.program = program;
    options.env = env;
    options.env["LC_ALL"] = "C.UTF-8";
    options.timeout = std::chrono::seconds(60);
    return run_binary(args, options);
}

// Every option the help text names: words that begin with "-" (a lone "--" included).
std::set<std::string> help_options() {
    // A failed run is recorded with EXPECT because ASSERT can't be used in a function that returns
    // a value; the parsing below then goes on with whatever was printed.
    const RunResult help = run_binary({"--help"});
    EXPECT_TRUE(help.exited_with(0));
    std::set<std::string> options;
    // Group 2 is the option; group 1 is the start, space or bracket before it. The lookahead
    // checks the delimiter after the option without consuming it, so one space can end a match and
    // begin the next: in "-m --", the space after "-m" is group 1 of the match for "--".
    const std::regex option(R"((^|[\s\[(])(--?[A-Za-z][A-Za-z-]*|--)(?=[\s,\])]|$))");
    for (std::sregex_iterator it(help.out.begin(), help.out.end(), option), end; it != end; ++it) {
        options.insert((*it)[2].str());
    }
    return options;
}

TEST(ManualE2e, RendersAndNamesEveryOptionOfTheHelpAndEveryReportMember) {
    const std::string man = find_program("man");
    if (man.empty()) GTEST_SKIP() << "man is not installed (scripts/deps.sh installs it)";
    // MANWIDTH fixes the line width whatever terminal the tests run in. With --warnings the
    // formatter's complaints go to standard error, which is why that has to be empty.
    const RunResult page =
        run_program(man, {"--warnings", "-l", source_path("docs/vorda-watch.1")}, {{"MANWIDTH", "100"}});
    ASSERT_TRUE(page.exited_with(0)) << page.err;
    EXPECT_EQ(page.err, "") << "no warnings from the formatter";
    for (const std::string section : {"NAME", "SYNOPSIS", "OPTIONS", "SCREENS", "KEYS", "EXIT STATUS", "ENVIRONMENT",
                                      "JSON REPORT", "COMPARING RUNS", "RULES"}) {
        // The newlines on both sides demand a heading alone on its line and not indented; the same
        // word inside a sentence doesn't count.
        EXPECT_NE(page.out.find("\n" + section + "\n"), std::string::npos) << section;
    }

    const std::set<std::string> options = help_options();
    // Guards the loop below, which would pass without checking anything if the help text were
    // parsed into an empty set.
    for (const std::string expected :
         {"--report-json", "--agents", "-m", "--", "-V", "--version", "--compare", "--baseline", "--fail-if"}) {
        EXPECT_EQ(options.count(expected), 1u) << "the help's options are read: " << expected;
    }
    for (const std::string& option : options) {
        EXPECT_NE(page.out.find(option), std::string::npos) << option << " is in the manual";
    }

    // Every member of a real JSON report is described.
    ScratchDir tmp;
    const RunResult replay = run_binary(
        {"--replay", source_path("examples/demo.jsonl"), "--speed", "0", "--report-json", (tmp / "r.json").string()});
    ASSERT_TRUE(replay.exited_with(0)) << replay.err;
    std::ifstream in(tmp / "r.json");
    const std::string json((std::istreambuf_iterator<char>(in)), {});
    // The parser owns the parsed document and the object only refers to it, so the parser has to
    // live as long as the report is read.
    simdjson::dom::parser parser;
    simdjson::dom::object report;
    ASSERT_EQ(parser.parse(json).get(report), simdjson::SUCCESS);
    for (auto member : report) {
        EXPECT_NE(page.out.find(std::string(member.key)), std::string::npos) << member.key;
    }
    for (const char* row : {"functions", "agents", "tools"}) {
        // The conversion to an array throws if the key is missing or holds another type, which
        // fails the test. An empty array checks no members, so the demo recording needs rows of
        // each kind.
        for (simdjson::dom::element item : simdjson::dom::array(report[row])) {
            for (auto member : simdjson::dom::object(item)) {
                EXPECT_NE(page.out.find(std::string(member.key)), std::string::npos) << row << "." << member.key;
            }
        }
    }
}

// What the bash completion offers for the words typed so far (the last one being completed),
// run in `dir`.
std::vector<std::string> bash_offers(const std::vector<std::string>& words, const fs::path& dir) {
    // Single quotes keep an empty word as a word of its own and shell characters literal; a word
    // must not contain a single quote itself. {"vorda-watch", "--re"} becomes ( 'vorda-watch'
    // '--re') with COMP_CWORD 1, the index of the last word.
    std::string array;
    for (const std::string& w : words) array += " '" + w + "'";
    // The change of folder comes first so that file names are completed against the test's files.
    // The semicolon before printf lets the offers be printed whatever status the completion
    // function returns.
    const std::string script = "cd '" + dir.string() + "' && source '" + source_path("completions/vorda-watch.bash") +
                               "' && COMP_WORDS=(" + array + ") && COMP_CWORD=" + std::to_string(words.size() - 1) +
                               " && _vorda_watch 2>/dev/null; printf '%s\\n' \"${COMPREPLY[@]}\"";
    const RunResult r = run_program(find_program("bash"), {"--norc", "-c", script});
    EXPECT_TRUE(r.exited_with(0)) << r.err;
    std::vector<std::string> offers;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        // With no offers printf still prints one empty line, which must not count as an offer.
        if (!line.empty()) offers.push_back(line);
    }
    // Sorted so that the tests can compare whole lists without depending on the order of the
    // offers.
    std::sort(offers.begin(), offers.end());
    return offers;
}

TEST(CompletionE2e, BashOffersTheOptionsFilesAndFolders) {
    ScratchDir dir;
    // One folder and two files, with only run.jsonl beginning with "r": that prefix singles out a
    // file, and an empty word tells folders from files.
    fs::create_directory(dir / "agents");
    std::ofstream(dir / "run.jsonl") << "";
    std::ofstream(dir / "app.py") << "";

    const std::vector<std::string> all = bash_offers({"vorda-watch", "-"}, dir.path());
    for (const std::string& option : help_options()) {
        EXPECT_NE(std::find(all.begin(), all.end(), option), all.end()) << option << " is offered";
    }
    EXPECT_EQ(bash_offers({"vorda-watch", "--re"}, dir.path()),
              (std::vector<std::string>{"--replay", "--report-json"}));
    // Files after the options that take one, folders only after --agents.
    for (const std::string option :
         {"--events", "--replay", "--save-events", "--report-json", "--baseline", "--compare"}) {
        EXPECT_EQ(bash_offers({"vorda-watch", option, "r"}, dir.path()), (std::vector<std::string>{"run.jsonl"}))
            << option;
    }
    // --compare takes two files; a rule is no file, and the words after one are vorda-watch's.
    EXPECT_EQ(bash_offers({"vorda-watch", "--compare", "run.jsonl", "r"}, dir.path()),
              (std::vector<std::string>{"run.jsonl"}));
    // Neither "a" nor "b" exists in the folder: the two words count as the files by their position
    // alone.
    EXPECT_EQ(bash_offers({"vorda-watch", "--compare", "a", "b", "--fa"}, dir.path()),
              (std::vector<std::string>{"--fail-if"}));
    EXPECT_EQ(bash_offers({"vorda-watch", "--compare", "a", "b", "--fail-if", ""}, dir.path()),
              (std::vector<std::string>{}));
    // The ">" in the rule reaches the completion as text, not as a redirection, because
    // bash_offers quotes each word.
    EXPECT_EQ(bash_offers({"vorda-watch", "--fail-if", "p95>+0", "--ba"}, dir.path()),
              (std::vector<std::string>{"--baseline"}));
    // An empty word fits all three entries, so it is the option before it that leaves just the
    // folder here and nothing after --speed.
    EXPECT_EQ(bash_offers({"vorda-watch", "--agents", ""}, dir.path()), (std::vector<std::string>{"agents"}));
    EXPECT_EQ(bash_offers({"vorda-watch", "--speed", ""}, dir.path()), (std::vector<std::string>{}));
    // After the program the words are its own: no options of vorda-watch.
    EXPECT_EQ(bash_offers({"vorda-watch", "app.py", "--"}, dir.path()), (std::vector<std::string>{}));
    EXPECT_EQ(bash_offers({"vorda-watch", "--plain", "--", "pytest", "-"}, dir.path()), (std::vector<std::string>{}));
}

TEST(CompletionE2e, ZshCompletionIsValidZsh) {
    const std::string zsh = find_program("zsh");
    if (zsh.empty()) GTEST_SKIP() << "zsh is not installed";
    // With -n zsh parses the script without running it, so this checks the syntax and not what is
    // offered.
    const RunResult r = run_program(zsh, {"-n", source_path("completions/_vorda-watch")});
    EXPECT_TRUE(r.exited_with(0)) << r.err;
}

TEST(InstallE2e, ManualAndCompletionsGoToTheirPlaces) {
    ScratchDir prefix;
    // The install needs the top of the build tree, so the binary has to be built directly there.
    // The prefix given below replaces the configured one and keeps the installed files in the
    // scratch folder.
    const std::string build_dir = fs::path(VW_BINARY).parent_path().string();
    const RunResult r =
        run_program(find_program("cmake"), {"--install", build_dir, "--prefix", prefix.path().string()});
    ASSERT_TRUE(r.exited_with(0)) << r.out << r.err;
    EXPECT_TRUE(fs::exists(prefix / "bin/vorda-watch"));
    EXPECT_TRUE(fs::exists(prefix / "share/man/man1/vorda-watch.1"));
    EXPECT_TRUE(fs::exists(prefix / "share/bash-completion/completions/vorda-watch"));
    EXPECT_TRUE(fs::exists(prefix / "share/zsh/site-functions/_vorda-watch"));
}

}  // namespace
}  // namespace vw::test
