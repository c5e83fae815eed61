// The liveness test of an agent run: the process id in the agent's .lock file, and whether a
// process with that id is still running.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "source/posix.hpp"

namespace vw {

// Linux never hands out process ids above this (the kernel's hard limit on pid_max).
inline constexpr std::uint64_t max_linux_pid = 4194304;

// The process id that the first bytes of a .lock file name: the leading ASCII digits. Absent when
// there are none, when they do not fit in 32 bits, or when the number is 0 or beyond the range of
// a Linux process id: kill() must never see 0 or a negative id, which address process groups.
std::optional<pid_t> parse_lock_pid(std::string_view head);

// Whether a process with this id exists and has not exited: kill(pid, 0) succeeds or is refused
// with EPERM, and /proc does not show it as a zombie. Ids below 1 are never running.
bool process_running(pid_t pid);

// The same question asked again and again about the same processes, as the agents follower does
// on every poll. It keeps /proc/PID/stat open for each process found running, so that asking
// again costs one read instead of a kill() and an open(): that file keeps answering for the
// process it was opened for, and fails once that process is gone, even if its id is reused (the
// question is then asked afresh about the id).
class ProcessProbe {
public:
    // At most this many files are kept open; past it, questions are answered without keeping one.
    static constexpr std::size_t max_open = 256;

    bool running(pid_t pid);

    // Closes the files of processes not asked about since the previous call.
    void end_round();

    std::size_t open_count() const { return open_.size(); }

private:
    struct Entry {
        posix::UniqueFd stat;
        bool asked = true;
    };
    std::unordered_map<pid_t, Entry> open_;
};

// Whether the .lock file in `agent_dir` names a running process: it opens as a regular file (a
// FIFO or device there must not block or disturb the follower), one read of at most 32 bytes
// yields a process id, and that process is running.
bool lock_names_running_process(const std::filesystem::path& agent_dir, ProcessProbe& probe);
bool lock_names_running_process(const std::filesystem::path& agent_dir);

}  // namespace vw
