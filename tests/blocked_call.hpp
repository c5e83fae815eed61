// What a child process waits for in the kernel, read from /proc: a test acts once the process
// under test waits where the test means it to (on a pipe to read, on a terminal to write to)
// instead of after a fixed sleep that hopes it does by then.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vw::test {

// Which way the wait goes: for bytes to read, or for room to write.
enum class Io { Read, Write };

namespace detail {

// Where descriptor `fd` of process `pid` leads (a path, "pipe:[1234]"), or "".
inline std::string fd_target(pid_t pid, long fd) {
    std::error_code ec;
    const auto link = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), ec);
    return ec ? std::string() : link.string();
}

// The descriptors of a poll(2) that `pid` is in, given the address and count of its pollfd array,
// that ask for the `io` event. Read through /proc/PID/mem, open to a parent's tests.
inline std::vector<long> polled_fds(pid_t pid, unsigned long address, unsigned long count, Io io) {
    std::vector<long> out;
    if (count == 0 || count > 64) return out;
    const int mem = ::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    if (mem < 0) return out;
    std::vector<pollfd> fds(count);
    const auto bytes = static_cast<ssize_t>(count * sizeof(pollfd));
    if (::pread(mem, fds.data(), static_cast<size_t>(bytes), static_cast<off_t>(address)) == bytes) {
        const short wanted = io == Io::Read ? POLLIN : POLLOUT;
        for (const pollfd& p : fds) {
            if (p.fd >= 0 && (p.events & wanted) != 0) out.push_back(p.fd);
        }
    }
    ::close(mem);
    return out;
}

}  // namespace detail

// The descriptors thread `tid` of `pid` is blocked on for `io`: that of the read(2) or write(2)
// it is in, or those of the poll(2) it is in that ask for that event. Empty in any other call,
// or while it runs.
inline std::vector<long> waited_descriptors(pid_t pid, pid_t tid, Io io) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/syscall");
    std::string line;
    if (!std::getline(file, line)) return {};
    std::istringstream fields(line);
    long number = -1;
    unsigned long args[2] = {};
    if (!(fields >> number >> std::hex >> args[0] >> args[1])) return {};  // "running", or no call
    const long transfer = io == Io::Read ? SYS_read : SYS_write;
    if (number == transfer) return {static_cast<long>(args[0])};
#ifdef SYS_poll
    if (number == SYS_poll) return detail::polled_fds(pid, args[0], args[1], io);
#endif
    if (number == SYS_ppoll) return detail::polled_fds(pid, args[0], args[1], io);
    return {};
}

// Whether some thread of process `pid` is blocked waiting to read `target` (or to write to it):
// in a read(2) or write(2) of a descriptor that leads there, or in a poll(2) for it. `target` is
// a path, as /proc shows an open file.
inline bool waits_on(pid_t pid, const std::filesystem::path& target, Io io) {
    std::error_code ec;
    const std::string wanted = std::filesystem::weakly_canonical(target, ec).string();
    // Without exceptions: the process may end, and its threads come and go, while they are listed.
    std::filesystem::directory_iterator task("/proc/" + std::to_string(pid) + "/task", ec);
    for (; !ec && task != std::filesystem::directory_iterator(); task.increment(ec)) {
        const auto tid = static_cast<pid_t>(std::stol(task->path().filename().string()));
        for (const long fd : waited_descriptors(pid, tid, io)) {
            if (detail::fd_target(pid, fd) == wanted) return true;
        }
    }
    return false;
}

}  // namespace vw::test
