// Whether a process has ended, for tests that check nothing launched outlives its run.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <string>

namespace vw::test {

// True when no process has this id any more, or it is a zombie waiting to be reaped.
inline bool process_gone(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(f, stat)) return true;
    const size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z' || stat[close + 2] == 'X';
}

}  // namespace vw::test
