// The liveness test of an agent run: the process id in the agent's .lock file, and whether a
// process with that id is still running.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sys/posix.hpp"

namespace vw {

// Linux never hands out process ids above this (the kernel's hard limit on pid_max).
inline constexpr std::uint64_t max_linux_pid = 4194304;

// The process id that the first bytes of a .lock file name: the leading ASCII digits. Absent when
// there are none, when they do not fit in 32 bits, or when the number is 0 or beyond the range of
// a Linux process id: kill() must never see 0 or a negative id, which address process groups.
std::optional<pid_t> parse_lock_pid(std::string_view head);

// Whether a process with this id exists and has not exited (kill(pid, 0) succeeds or is refused
// with EPERM, and /proc does not show it as a zombie; ids below 1 never are), asked again and
// again about the same processes, as the agents follower does on every poll. It keeps a handle on
// each process found running, so that asking again costs one cheap query instead of a kill() and
// a read of /proc: a process handle (pidfd) where the system has them, else /proc/PID/stat kept
// open. Either keeps answering for the process it was opened
// for and reports it gone once that process has exited, even if its id is reused (the question is
// then asked afresh about the id).
class ProcessProbe {
public:
    // At most this many handles are kept open; past it, questions are answered without keeping one.
    static constexpr std::size_t max_open = 256;

    bool running(pid_t pid);

    // Optional, before a round of questions: asks about every process handle held in one system
    // call, and running() answers from that for the rest of the round. Without it, every question
    // is asked on its own.
    void begin_round();

    // Closes the handles of processes not asked about since the previous call.
    void end_round();

    std::size_t open_count() const { return open_.size(); }

private:
    struct Entry {
        posix::UniqueFd handle;
        bool is_pidfd = false;  // else /proc/PID/stat
        bool asked = true;
        bool checked = false;  // begin_round() found the answer for this round: `exited`
        bool exited = false;
    };
    // Asks about a process not held yet; keeps a handle on it when it is running.
    bool ask_afresh(pid_t pid);
    std::unordered_map<pid_t, Entry> open_;
    std::vector<pollfd> round_;  // begin_round()'s question, kept to reuse its memory
};

// Whether the .lock file in `agent_dir` names a running process: it opens as a regular file (a
// FIFO or device there must not block or disturb the follower), one read of at most 32 bytes
// yields a process id, and that process is running.
bool lock_names_running_process(const std::filesystem::path& agent_dir, ProcessProbe& probe);

}  // namespace vw
