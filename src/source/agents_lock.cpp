// The liveness test of an agent run: .lock parsing, kill(pid, 0) and the zombie check.
#include "source/agents_lock.hpp"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <string>
#include <string_view>

#include <fcntl.h>

#include "source/agents_files.hpp"
#include "source/posix.hpp"

namespace vw {

namespace {

// The state letter of /proc/PID/stat: the field after the command name, which is in
// parentheses and may itself hold ')' or spaces, so the last ')' ends it. 0 when unknown.
// The name is at most 64 bytes, so one read of the start of the file reaches the state; /proc
// is the kernel's own, so it is opened without the checks that files in an agents folder get.
char proc_state(pid_t pid) {
    Result<posix::UniqueFd> fd = posix::open_file("/proc/" + std::to_string(pid) + "/stat", O_RDONLY);
    if (!fd) return 0;
    char buf[256];
    Result<size_t> n = posix::read_some(fd->get(), buf, sizeof buf);
    if (!n || *n == 0) return 0;
    std::string_view text(buf, *n);
    size_t close_paren = text.rfind(')');
    if (close_paren == std::string_view::npos || close_paren + 2 >= text.size()) return 0;
    return text[close_paren + 2];
}

}  // namespace

std::optional<pid_t> parse_lock_pid(std::string_view head) {
    std::uint64_t value = 0;
    size_t digits = 0;
    for (char c : head) {
        if (c < '0' || c > '9') break;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        ++digits;
        // Past 32 bits the number no longer fits; stop before the 64-bit value could wrap.
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    if (digits == 0 || value == 0 || value > max_linux_pid) return std::nullopt;
    return static_cast<pid_t>(value);
}

bool process_running(pid_t pid) {
    if (pid <= 0) return false;
    if (::kill(pid, 0) != 0 && errno != EPERM) return false;
    // kill() also succeeds on a zombie (exited, not yet reaped) and on a dying task. When /proc
    // cannot tell, the answer of kill() stands.
    char state = proc_state(pid);
    return state != 'Z' && state != 'X' && state != 'x';
}

bool lock_names_running_process(const std::filesystem::path& agent_dir) {
    posix::UniqueFd fd = open_regular_file((agent_dir / ".lock").string());
    if (!fd.valid()) return false;
    char buf[32];
    Result<size_t> n = posix::read_some(fd.get(), buf, sizeof buf);
    if (!n || *n == 0) return false;
    std::optional<pid_t> pid = parse_lock_pid(std::string_view(buf, *n));
    return pid && process_running(*pid);
}

}  // namespace vw
