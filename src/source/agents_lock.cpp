// The liveness test of an agent run: .lock parsing, kill(pid, 0) and the zombie check.
#include "source/agents_lock.hpp"

#include <fcntl.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "source/agents_files.hpp"

namespace vw {

namespace {

// What the start of a /proc/PID/stat file says about its process.
enum class ProcState { Unknown, Running, Exited };

// The state is the field after the command name, which is in parentheses and may itself hold ')'
// or spaces, so the last ')' ends it. Z (zombie) and X (dead) have exited.
ProcState parse_proc_state(std::string_view text) {
    const size_t close_paren = text.rfind(')');
    if (close_paren == std::string_view::npos || close_paren + 2 >= text.size()) return ProcState::Unknown;
    const char state = text[close_paren + 2];
    return state == 'Z' || state == 'X' || state == 'x' ? ProcState::Exited : ProcState::Running;
}

// The name is at most 64 bytes, so one read of the start of the file reaches the state.
constexpr size_t stat_head = 256;

// /proc is the kernel's own, so it is opened without the checks that files in an agents folder get.
posix::UniqueFd open_proc_stat(pid_t pid) {
    Result<posix::UniqueFd> fd = posix::open_file("/proc/" + std::to_string(pid) + "/stat", O_RDONLY);
    return fd ? std::move(*fd) : posix::UniqueFd();
}

// kill(pid, 0) finds the process (EPERM: it exists, but is not ours to signal).
bool process_exists(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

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
    if (pid <= 0 || !process_exists(pid)) return false;
    // kill() also succeeds on a zombie (exited, not yet reaped). When /proc cannot tell, the
    // answer of kill() stands.
    posix::UniqueFd fd = open_proc_stat(pid);
    if (!fd.valid()) return true;
    char buf[stat_head];
    Result<size_t> n = posix::read_at(fd.get(), buf, sizeof buf, 0);
    return !n || parse_proc_state(std::string_view(buf, *n)) != ProcState::Exited;
}

bool ProcessProbe::running(pid_t pid) {
    if (pid <= 0) return false;
    char buf[stat_head];
    if (auto it = open_.find(pid); it != open_.end()) {
        Result<size_t> n = posix::read_at(it->second.stat.get(), buf, sizeof buf, 0);
        if (n && *n > 0) {
            const ProcState state = parse_proc_state(std::string_view(buf, *n));
            if (state != ProcState::Exited) {
                it->second.asked = true;
                return true;
            }
        }
        // Gone (or a zombie): forget the file, and ask afresh about whoever has the id now.
        open_.erase(it);
    }
    if (!process_exists(pid)) return false;
    posix::UniqueFd fd = open_proc_stat(pid);
    if (!fd.valid()) return true;
    Result<size_t> n = posix::read_at(fd.get(), buf, sizeof buf, 0);
    if (!n) return true;
    if (parse_proc_state(std::string_view(buf, *n)) == ProcState::Exited) return false;
    if (open_.size() < max_open) open_.emplace(pid, Entry{std::move(fd), true});
    return true;
}

void ProcessProbe::end_round() {
    std::erase_if(open_, [](const auto& item) { return !item.second.asked; });
    for (auto& [pid, entry] : open_) entry.asked = false;
}

bool lock_names_running_process(const std::filesystem::path& agent_dir, ProcessProbe& probe) {
    posix::UniqueFd fd = open_regular_file((agent_dir / ".lock").native());
    if (!fd.valid()) return false;
    char buf[32];
    Result<size_t> n = posix::read_some(fd.get(), buf, sizeof buf);
    if (!n || *n == 0) return false;
    std::optional<pid_t> pid = parse_lock_pid(std::string_view(buf, *n));
    return pid && probe.running(*pid);
}

bool lock_names_running_process(const std::filesystem::path& agent_dir) {
    ProcessProbe probe;
    return lock_names_running_process(agent_dir, probe);
}

}  // namespace vw
