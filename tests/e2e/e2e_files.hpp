// Paths in the source tree, file reading, line splitting, program lookup and named pipe writing
// shared by the end-to-end tests, and the scratch directory they run in.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "scratch_dir.hpp"
#include "wait_until.hpp"

namespace vw::test {

// A file of the source tree, by its path from the top ("examples/demo.jsonl").
inline std::string source_path(const std::string& relative) { return std::string(VW_SOURCE_DIR) + "/" + relative; }

// A fixture of the end-to-end tests, by its name.
inline std::string fixture(const std::string& name) { return source_path("tests/e2e/fixtures/" + name); }

// The demo recording that the examples and most replays play.
inline std::string demo_path() { return source_path("examples/demo.jsonl"); }

// The text's lines, split at line feeds; the piece after the last one counts as a line.
inline std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
        out.push_back(text.substr(start, nl - start));
    }
    out.push_back(text.substr(start));
    return out;
}

// The text's lines, each ended by a line feed; a last piece without one counts as a line too,
// but nothing after a last line feed does.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The part of a plain line after its "hh:mm:ss  " time of day.
inline std::string without_time(const std::string& line) { return line.size() >= 10 ? line.substr(10) : line; }

// The file's bytes; empty when it cannot be read.
inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The first executable of that name along PATH (or the usual system folders when PATH is unset);
// empty when there is none, so that a test can skip.
inline std::string find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = dir + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// The write end of the named pipe, opened once a reader holds the pipe open (until then an open
// that must not wait fails), so that a writer comes only after the program under test; -1 when
// no reader comes within `limit`.
inline int open_pipe_once_read(const std::string& path, std::chrono::milliseconds limit) {
    int fd = -1;
    wait_until([&] { return (fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; }, limit);
    return fd;
}

}  // namespace vw::test
