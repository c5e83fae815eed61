// Whether a process has ended, or what else it is doing, for tests that check nothing launched
// outlives its run and that a stop stops.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <string>

#include "wait_until.hpp"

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

// Ends a program a test ran in a terminal it has closed, when the hang-up did not end it within
// `grace`: a sanitizer's leak check at the program's exit can hang for good when the hang-up lands
// in it, and a test run must never leave a process spinning behind it.
inline void end_left_behind(pid_t pid, std::chrono::milliseconds grace = std::chrono::seconds(10)) {
    if (pid <= 0) return;
    if (!wait_until([&] { return process_gone(pid); }, grace)) ::kill(pid, SIGKILL);
}

}  // namespace vw::test
