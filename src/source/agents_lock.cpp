// The liveness test of an agent run: .lock parsing, process handles, whether the id exists and the
// zombie check.
#include "source/agents_lock.hpp"

#include <fcntl.h>
#include <poll.h>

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

// A process handle turns readable once its process has exited (a zombie included); an error
// counts as exited too, so that the caller asks afresh.
bool pidfd_exited(int fd) {
    const Result<short> events = posix::poll_one(fd, POLLIN, 0);
    return !events || *events != 0;
}

// The state from an open /proc/PID/stat, read again from its start.
ProcState read_proc_state(int fd) {
    char buf[stat_head];
    Result<size_t> n = posix::read_at(fd, buf, sizeof buf, 0);
    if (!n || *n == 0) return ProcState::Unknown;
    return parse_proc_state(std::string_view(buf, *n));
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

bool ProcessProbe::running(pid_t pid) {
    if (pid <= 0) return false;
    if (auto it = open_.find(pid); it != open_.end()) {
        Entry& entry = it->second;
        const bool still = entry.checked    ? !entry.exited
                           : entry.is_pidfd ? !pidfd_exited(entry.handle.get())
                                            : read_proc_state(entry.handle.get()) == ProcState::Running;
        if (still) {
            entry.asked = true;
            return true;
        }
        // Gone (or a zombie, or the handle failed): forget it, and ask afresh about whoever has the id now.
        open_.erase(it);
    }
    return ask_afresh(pid);
}

bool ProcessProbe::ask_afresh(pid_t pid) {
    // Without a handle (an old kernel, a filter, a thread's id, no descriptors left), the existence
    // of the id and /proc answer.
    Result<std::optional<posix::UniqueFd>> handle = posix::open_process_handle(pid);
    if (handle && !handle->has_value()) return false;  // no such process
    if (handle) {
        posix::UniqueFd& pidfd = **handle;
        if (pidfd_exited(pidfd.get())) return false;
        if (open_.size() < max_open) open_.emplace(pid, Entry{.handle = std::move(pidfd), .is_pidfd = true});
        return true;
    }

    if (!posix::process_exists(pid)) return false;
    // A zombie (exited, not yet reaped) exists too. When /proc cannot tell, that answer stands.
    posix::UniqueFd fd = open_proc_stat(pid);
    if (!fd.valid()) return true;
    const ProcState state = read_proc_state(fd.get());
    if (state == ProcState::Exited) return false;
    // A file that did not tell the state would not tell it later either: keep only one that did.
    if (state == ProcState::Running && open_.size() < max_open) {
        open_.emplace(pid, Entry{.handle = std::move(fd), .is_pidfd = false});
    }
    return true;
}

void ProcessProbe::begin_round() {
    round_.clear();
    for (auto& [pid, entry] : open_) {
        if (entry.is_pidfd) round_.push_back(pollfd{entry.handle.get(), POLLIN, 0});
    }
    if (round_.empty()) return;
    if (!posix::poll_many(round_.data(), round_.size(), 0)) return;  // each question is then asked on its own
    size_t i = 0;
    for (auto& [pid, entry] : open_) {
        if (!entry.is_pidfd) continue;
        entry.checked = true;
        entry.exited = round_[i++].revents != 0;
    }
}

void ProcessProbe::end_round() {
    std::erase_if(open_, [](const auto& item) { return !item.second.asked; });
    for (auto& [pid, entry] : open_) {
        entry.asked = false;
        entry.checked = false;
    }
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

}  // namespace vw
