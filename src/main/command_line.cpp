// Scanning the arguments, completing the program with its Python, and the check for exactly one source.
#include "main/command_line.hpp"

#include <cstddef>
#include <optional>

#include "main/numbers.hpp"
#include "main/version.hpp"
#include "text/utf8.hpp"

namespace vw {
namespace {

// Turns the argument list into a run configuration, a request for help or the version, or an
// error. One left-to-right pass collects the options and stops where the watched program begins,
// leaving that program's words untouched. A second stage then judges the result as a whole: it
// counts the sources, refuses options that don't fit together, and puts a Python interpreter in
// front of a script or module. The interpreter has to wait for that stage, because its choice
// depends on the finished configuration. The environment is reached only through the object passed
// in.
constexpr std::string_view help = R"help(vorda-watch: a live view of a program's vorda calls and agent runs.

Usage:
  vorda-watch [OPTIONS] SCRIPT.py [ARGS...]     run a Python script and watch it
  vorda-watch [OPTIONS] -m MODULE [ARGS...]     run a module, as python -m does
  vorda-watch [OPTIONS] -- COMMAND [ARGS...]    run any command (pytest, uv run app.py, ...)
  vorda-watch --agents [DIR]                    follow agent runs in DIR, from any process
                                                (default: VORDA_AGENTS_DIR or ./.vorda_agents)
  vorda-watch --events FILE                     follow a file written with VORDA_EVENTS=FILE
                                                (a named pipe, or - for standard input, is read
                                                to its end)
  vorda-watch --replay FILE [--speed N]         play back an events file or an agent's session record
  vorda-watch --compare BASE HEAD               compare two runs, each a recording or a JSON report

Options:
  --capture            send whole inputs and replies, not previews (VORDA_EVENTS_CAPTURE=1);
                       they may contain personal data
  --save-events FILE   keep the program's events in FILE (default: a temporary file, deleted at the end)
  --python PATH        the Python for SCRIPT.py and -m (default: VORDA_PYTHON, the active
                       virtualenv's, or python3)
  --plain              print one line per event instead of the dashboard
  --no-mouse           leave the mouse to the terminal, for selecting text (keys still work)
  --speed N            playback speed for --replay (default 1; 0 plays it all at once)
  --report-json FILE   also write the run report as JSON to FILE when the run ends
                       (with --compare: the comparison)
  --baseline REPORT    when the run ends, compare it with REPORT (a JSON report or a recording)
  --fail-if RULE       with --compare or --baseline: exit 3 when a figure got worse than RULE
                       allows: p95>+20%,0.2s (by 20% and 0.2s), failures>+0, retry_rate>0.1;
                       name a function as classify_ticket.p95 (repeatable)
  -h, --help           show this
  -V, --version        show the version

In the dashboard, click a row to select it and click it again to open it, or use the arrow keys
and enter. esc goes back, ? lists every key, q quits, and Ctrl+C stops the program.)help";

constexpr std::string_view default_agents_dir = ".vorda_agents";
constexpr std::string_view fallback_python = "python3";
constexpr std::string_view virtualenv_python = "bin/python";

// A lone "-" counts too, so it is refused as an unknown option where a program could start. After
// --events it is still accepted, because take_value doesn't ask this question.
bool starts_with_dash(const std::string& word) { return !word.empty() && word[0] == '-'; }

// Case matters: app.PY is run as a command of its own, without a Python in front.
bool is_python_script(const std::string& word) { return word.size() >= 3 && word.ends_with(".py"); }

// A variable that is set to well-formed UTF-8; anything else counts as unset.
std::optional<std::string> text_variable(const Environment& env, const char* name) {
    std::optional<std::string> value = env.variable(name);
    // Malformed bytes lead to the next fallback, not to an error. An empty value does pass, so
    // choose_python tests for it itself.
    if (value && !is_valid_utf8(*value)) return std::nullopt;
    return value;
}

std::string join_path(const std::string& dir, std::string_view relative) {
    // "/venv/" and "bin/python" give "/venv/bin/python" without a doubled slash; an empty dir
    // gives the relative path alone.
    if (dir.empty() || dir.back() == '/') return dir + std::string(relative);
    return dir + "/" + std::string(relative);
}

// How the scan ended, apart from errors and requests that end it at once.
struct Scan {
    // Until parse completes it, program lacks its interpreter. An option given twice keeps its
    // last value, except --fail-if, which collects every rule.
    RunConfig config;
    bool module = false;  // program holds [MODULE, ARGS...] after "-m"
};

using ScanOutcome = std::variant<Scan, InfoRequest, Error>;

// The first error, help or version request ends the scan, so whatever follows it is not looked at.
// Whether the options fit together is left to parse.
ScanOutcome scan(const std::vector<std::string>& args, const Environment& env) {
    Scan scan;
    RunConfig& c = scan.config;
    const size_t n = args.size();
    size_t i = 0;

    // The value after option args[i]; advances i past it.
    auto take_value = [&](std::string& out) -> std::optional<Error> {
        // i still stands on the option here, so the message names it.
        if (i + 1 >= n) return Error(args[i] + " needs a value");
        // The next word is taken even when it begins with a dash, which is what lets "--events -"
        // work. i stays on the value, and the loop's own ++i then steps past it.
        out = args[++i];
        return std::nullopt;
    };

    for (; i < n; ++i) {
        // A reference to the element, not to the position: after take_value has moved i, the
        // comparisons below still see the option's name.
        const std::string& a = args[i];
        std::string value;
        // Answered only while scanning our own options: "app.py --help" hands --help to the
        // script.
        if (a == "-h" || a == "--help") return InfoRequest::Help;
        if (a == "-V" || a == "--version") return InfoRequest::Version;
        if (a == "-m") {
            if (i + 1 >= n) return Error("-m needs a module name");
            // Everything after -m goes to the module: "-m tool --plain" gives [tool, --plain], and
            // --plain is not read as ours. Our own options must come first.
            c.program.assign(args.begin() + static_cast<std::ptrdiff_t>(i + 1), args.end());
            scan.module = true;
            return scan;
        }
        if (a == "--") {
            if (i + 1 >= n) return Error("-- needs a command to run");
            // The "--" itself is dropped. It is the way to run a command whose name begins with a
            // dash, which would otherwise be taken for an option.
            c.program.assign(args.begin() + static_cast<std::ptrdiff_t>(i + 1), args.end());
            return scan;
        }
        if (a == "--agents") {
            // The directory is optional, so the next word is consumed only if it doesn't look like
            // an option: "--agents --plain" falls back to the variable or the default, and --plain
            // is scanned next.
            if (i + 1 < n && !starts_with_dash(args[i + 1])) {
                c.agents_dir = args[++i];
            } else if (auto from_env = text_variable(env, "VORDA_AGENTS_DIR")) {
                c.agents_dir = std::move(*from_env);
            } else {
                c.agents_dir = std::string(default_agents_dir);
            }
            continue;
        }
        if (a == "--events" || a == "--replay" || a == "--save-events" || a == "--python" || a == "--speed" ||
            a == "--at" || a == "--dump-screens" || a == "--report-json") {
            if (auto err = take_value(value)) return *err;
            if (a == "--events") {
                c.events_file = std::move(value);
            } else if (a == "--replay") {
                c.replay_file = std::move(value);
            } else if (a == "--save-events") {
                c.save_events = std::move(value);
            } else if (a == "--python") {
                c.python = std::move(value);
            } else if (a == "--report-json") {
                c.report_json = std::move(value);
            } else if (a == "--speed") {
                const auto speed = parse_decimal_float(value);
                if (!speed) return Error("--speed takes a number, like 2 or 0.5, not " + to_valid_utf8(value));
                c.speed = *speed;
            } else if (a == "--at") {
                // Tested before parsing so that an empty value gets a message of its own.
                if (value.empty()) return Error("cannot parse float from empty string");
                const auto at = parse_decimal_float(value);
                if (!at) return Error("invalid float literal");
                c.at = *at;
            } else {
                // A view into value, which lives until the end of this turn of the loop. For
                // "200x60:timeline", the part after the colon picks the screen, size shrinks to
                // "200x60", and the x at index 3 splits it into 200 columns and 60 rows.
                std::string_view size = value;
                std::optional<Screen> only;
                if (const size_t colon = size.find(':'); colon != std::string_view::npos) {
                    only = screen_named(size.substr(colon + 1));
                    if (!only) return Error("--dump-screens names a screen by its tab, like 200x60:timeline");
                    // The screen's name must be cut off before the split at x, or the rows would
                    // be parsed from "60:timeline".
                    size = size.substr(0, colon);
                }
                const size_t x = size.find('x');
                if (x == std::string::npos) return Error("--dump-screens takes COLSxROWS");
                auto columns = parse_u16(size.substr(0, x));
                if (!columns) return columns.error();
                auto rows = parse_u16(size.substr(x + 1));
                if (!rows) return rows.error();
                c.dump_size = DumpSize{*columns, *rows, only};
            }
            continue;
        }
        if (a == "--compare") {
            // Both files must be there: "--compare a" has n = 2 and i = 0, so 2 >= 2 refuses it,
            // while "--compare a b" has n = 3 and passes.
            if (i + 2 >= n) return Error("--compare needs two files, BASE and HEAD");
            c.compare = CompareFiles{args[i + 1], args[i + 2]};
            // Leaves i on HEAD; the loop's ++i moves on from there.
            i += 2;
            continue;
        }
        if (a == "--fail-if") {
            if (auto err = take_value(value)) return *err;
            Result<CompareRule> rule = parse_compare_rule(value);
            if (!rule) return rule.error();
            // Rules are parsed during the scan, so a malformed one is refused before anything
            // runs, and they keep the order they were given in.
            c.fail_if.push_back(std::move(*rule));
            continue;
        }
        if (a == "--baseline") {
            if (auto err = take_value(value)) return *err;
            c.baseline = std::move(value);
            continue;
        }
        if (a == "--capture") {
            c.capture = true;
            continue;
        }
        if (a == "--plain") {
            c.plain = true;
            continue;
        }
        if (a == "--no-mouse") {
            c.no_mouse = true;
            continue;
        }
        // Must come after every known option, since it refuses whatever else begins with a dash.
        if (starts_with_dash(a)) return Error("unknown option " + to_valid_utf8(a) + " (see vorda-watch --help)");
        // The script (or any command) and everything after it belong to the program.
        c.program.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
        return scan;
    }
    // The arguments ran out without naming a program. That is right for modes such as --events,
    // and parse refuses it if no source was given.
    return scan;
}

}  // namespace

std::string_view help_text() { return help; }

std::string version_text() { return "vorda-watch " + std::string(program_version); }

std::string choose_python(const RunConfig& config, const Environment& env) {
    // Returned without testing that it exists; only the virtualenv's path is tested.
    if (config.python) return *config.python;
    if (auto python = text_variable(env, "VORDA_PYTHON"); python && !python->empty()) return *python;
    // An empty VIRTUAL_ENV is no virtualenv: joining it would look for bin/python in the working directory.
    if (auto venv = text_variable(env, "VIRTUAL_ENV"); venv && !venv->empty()) {
        std::string path = join_path(*venv, virtualenv_python);
        // A virtualenv without an interpreter is passed over in favour of python3.
        if (env.path_exists(path)) return path;
    }
    return std::string(fallback_python);
}

ParseOutcome parse(const std::vector<std::string>& arguments, const Environment& env) {
    ScanOutcome scanned = scan(arguments, env);
    if (auto* request = std::get_if<InfoRequest>(&scanned)) return *request;
    if (auto* error = std::get_if<Error>(&scanned)) return std::move(*error);
    Scan& s = std::get<Scan>(scanned);
    RunConfig& c = s.config;

    // Counts kinds of source, not options: "--events f app.py" makes 2 and is refused, while
    // --events given twice makes 1 and the last file wins.
    const int modes = (c.program.empty() ? 0 : 1) + (c.agents_dir ? 1 : 0) + (c.events_file ? 1 : 0) +
                      (c.replay_file ? 1 : 0) + (c.compare ? 1 : 0);
    if (modes == 0) {
        return Error(
            "nothing to watch: give a script to run, or --agents, --events or --replay (see vorda-watch --help)");
    }
    if (modes > 1) return Error("give one of: a program to run, --agents, --events, --replay or --compare");
    if (c.compare && c.baseline) return Error("--baseline is for a run; --compare takes its BASE itself");
    // Rules judge a difference between two runs, so without a second side there would be nothing
    // to check.
    if (!c.fail_if.empty() && !c.compare && !c.baseline) return Error("--fail-if needs --compare or --baseline");

    if (s.module) {
        // "-m tool x" arrives as [tool, x] and becomes [python3, -m, tool, x] when nothing names
        // another Python.
        std::vector<std::string> program{choose_python(c, env), "-m"};
        program.insert(program.end(), c.program.begin(), c.program.end());
        c.program = std::move(program);
    } else if (!c.program.empty() && is_python_script(c.program.front())) {
        // [app.py, x] becomes [python3, app.py, x]; a command such as pytest is left as it is.
        // Only the first word decides, so a script named after "--" gets its Python too.
        c.program.insert(c.program.begin(), choose_python(c, env));
    }
    // c refers into scanned and is not a local object, so without the move the whole configuration
    // would be copied.
    return std::move(c);
}

}  // namespace vw
