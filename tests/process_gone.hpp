// Whether a process has ended, or what else it is doing, for tests that check nothing launched
// outlives its run and that a stop stops.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <string>

namespace vw::test {

// The state letter /proc shows for the process (R running, S asleep, T stopped, Z a zombie), or 0
// when no process has this id.
inline char process_state(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(f, stat)) return 0;
    // The name before the state is in parentheses and may hold ')' itself: the last one ends it.
    const size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// True when no process has this id any more, or it is a zombie waiting to be reaped.
inline bool process_gone(pid_t pid) {
    const char state = process_state(pid);
    return state == 0 || state == 'Z' || state == 'X';
}

}  // namespace vw::test
