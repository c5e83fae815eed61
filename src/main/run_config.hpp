// RunConfig: the parsed command line, handed from the entry to the run driver.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/screen.hpp"
#include "summary/compare_rule.hpp"

namespace vw {

struct DumpSize {
    std::uint16_t columns = 0;
    std::uint16_t rows = 0;
    std::optional<Screen> only;  // "COLSxROWS:timeline": that screen's picture alone

    bool operator==(const DumpSize&) const = default;
};

// The two runs of --compare, each a recording or a JSON report.
struct CompareFiles {
    std::string base;
    std::string head;

    bool operator==(const CompareFiles&) const = default;
};

// Paths and program words are kept as the bytes that were given: on Linux a file name
// need not be valid UTF-8, and the program must receive its arguments unchanged.
// Exactly one source is set: a non-empty `program`, `agents_dir`, `events_file`, `replay_file` or
// `compare`.
struct RunConfig {
    std::vector<std::string> program;  // argument vector, with the Python in front for a script or module
    std::optional<std::string> agents_dir;
    std::optional<std::string> events_file;
    std::optional<std::string> replay_file;
    std::optional<std::string> save_events;
    std::optional<std::string> python;       // the --python value, as given
    std::optional<std::string> report_json;  // write the report as JSON here at the end
    std::optional<CompareFiles> compare;
    std::optional<std::string> baseline;  // a JSON report (or a recording) to compare the run with
    std::vector<CompareRule> fail_if;     // each breaks the run with status 3
    double speed = 1.0;
    std::optional<double> at;  // seconds on the replay clock, for the screen dump
    std::optional<DumpSize> dump_size;
    bool capture = false;
    bool plain = false;
    bool no_mouse = false;

    bool operator==(const RunConfig&) const = default;
};

}  // namespace vw
