// Line splitting shared by the end-to-end tests, and the scratch directory they run in.
#pragma once

#include <string>
#include <vector>

#include "scratch_dir.hpp"

namespace vw::test {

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

}  // namespace vw::test
