// Thin wrappers over the POSIX calls the sources make.
#include "source/posix.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

// Wraps system calls so that failures come back as a Result or Status carrying the system's error
// text, and calls that a signal interrupted are made again where that can happen in normal use.
// Descriptors opened here are close-on-exec and owned by UniqueFd, so a spawned child gets a pipe
// end only through the duplication that spawn arranges. The pid from spawn then goes to try_reap
// or reap, which turn the wait status into an exit code.
extern char** environ;

namespace vw::posix {

namespace {

Error errno_error(int code) { return Error(errno_text(code)); }

// Exit code as a shell reports it: the status, or 128 + the signal that ended the child.
int32_t exit_code_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child killed by SIGKILL (9) gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}

}  // namespace

std::string errno_text(int code) {
    char buf[256];
    // GNU strerror_r: returns a pointer that may or may not be buf.
    const char* text = strerror_r(code, buf, sizeof buf);
    return text != nullptr ? std::string(text) : std::string("error ") + std::to_string(code);
}

void UniqueFd::reset() {
    if (fd_ >= 0) {
        // Never retry close on EINTR on Linux: the descriptor is already gone.
        ::close(fd_);
        // Makes a second reset do nothing; the old number may by then belong to another open file.
        fd_ = -1;
    }
}

Result<UniqueFd> open_file(const std::string& path, int flags, mode_t mode) {
    for (;;) {
        // Close-on-exec is set in the open itself, so no child started by another thread in
        // between can inherit the descriptor.
        const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
        if (fd >= 0) return UniqueFd(fd);
        if (errno != EINTR) return errno_error(errno);
    }
}

Result<uint64_t> path_size(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno_error(errno);
    // The size is signed: a negative one cast directly would become a huge count.
    return st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : uint64_t{0};
}

Result<uint64_t> file_size(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno_error(errno);
    return st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : uint64_t{0};
}

Result<size_t> read_at(int fd, char* buf, size_t len, uint64_t offset) {
    // A larger offset would turn negative in the cast to a signed 64-bit off_t.
    if (offset > static_cast<uint64_t>(LLONG_MAX)) return errno_error(EINVAL);
    for (;;) {
        // Leaves the descriptor's own position alone. It may give fewer bytes than asked, and 0 at
        // the end of the file.
        const ssize_t n = ::pread(fd, buf, len, static_cast<off_t>(offset));
        if (n >= 0) return static_cast<size_t>(n);
        if (errno != EINTR) return errno_error(errno);
    }
}

// One read, which may give less than `len`; 0 means the end of the input. On a non-blocking
// descriptor with nothing to read, EAGAIN comes back as an error.
Result<size_t> read_some(int fd, char* buf, size_t len) {
    for (;;) {
        const ssize_t n = ::read(fd, buf, len);
        if (n >= 0) return static_cast<size_t>(n);
        if (errno != EINTR) return errno_error(errno);
    }
}

Status remove_file(const std::string& path) {
    if (::unlink(path.c_str()) != 0) return errno_error(errno);
    return ok_status();
}

Result<std::string> canonical_path(const std::string& path) {
    // With a null buffer realpath allocates the result itself, hence the free below. It fails when
    // the path does not exist.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return errno_error(errno);
    std::string out(resolved);
    std::free(resolved);
    return out;
}

Result<std::pair<UniqueFd, UniqueFd>> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return errno_error(errno);
    // The read end comes first, the write end second.
    return std::pair<UniqueFd, UniqueFd>(UniqueFd(fds[0]), UniqueFd(fds[1]));
}

uint32_t process_id() { return static_cast<uint32_t>(::getpid()); }

uint32_t wall_clock_nanos() {
    struct timespec ts {};
    if (::clock_gettime(CLOCK_REALTIME, &ts) != 0 || ts.tv_sec < 0) return 0;
    // Only the part within the current second, 0 to 999,999,999, which fits in 32 bits; it starts
    // over each second, so it can't order events.
    return static_cast<uint32_t>(ts.tv_nsec);
}

std::string temp_dir() {
    const char* dir = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    if (dir != nullptr && dir[0] != '\0') return dir;
    return "/tmp";
}

std::vector<std::string> environment() {
    std::vector<std::string> out;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) out.emplace_back(*e);
    return out;
}

Result<pid_t> spawn(const SpawnRequest& request) {
    // Checked first because argv[0] below would otherwise be the null terminator.
    if (request.argv.empty()) return errno_error(ENOENT);

    std::vector<char*> argv;
    argv.reserve(request.argv.size() + 1);
    // These pointers borrow the request's strings, which must stay unchanged until posix_spawnp
    // returns.
    for (const auto& a : request.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    envp.reserve(request.env.size() + 1);
    for (const auto& e : request.env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    int rc = posix_spawn_file_actions_init(&actions);
    if (rc != 0) return errno_error(rc);
    rc = posix_spawnattr_init(&attr);
    if (rc != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return errno_error(rc);
    }

    // From here the first failure stays in rc and skips every later step, so that all paths reach
    // the two destroy calls.
    if (rc == 0 && request.null_stdin) {
        rc = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    if (rc == 0 && request.stdout_fd >= 0) {
        // The copy made by dup2 is not close-on-exec, so it survives the exec while the original
        // closes. A negative descriptor leaves the child with the parent's stream.
        rc = posix_spawn_file_actions_adddup2(&actions, request.stdout_fd, STDOUT_FILENO);
    }
    if (rc == 0 && request.stderr_fd >= 0) {
        rc = posix_spawn_file_actions_adddup2(&actions, request.stderr_fd, STDERR_FILENO);
    }

    // Handlers are reset by exec anyway; ignored signals (SIGPIPE, say) and the mask would not be.
    sigset_t defaults;
    sigfillset(&defaults);
    // The action of SIGKILL and SIGSTOP can't be changed, so they stay out of the set.
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    sigset_t empty;
    sigemptyset(&empty);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (request.own_group) flags |= POSIX_SPAWN_SETPGROUP;
    if (rc == 0) rc = posix_spawnattr_setsigdefault(&attr, &defaults);
    if (rc == 0) rc = posix_spawnattr_setsigmask(&attr, &empty);
    // Group 0 means a new group whose id is the child's own pid, so the returned pid can be passed
    // to signal_group.
    if (rc == 0 && request.own_group) rc = posix_spawnattr_setpgroup(&attr, 0);
    // The attributes set above take effect only through these flags.
    if (rc == 0) rc = posix_spawnattr_setflags(&attr, flags);

    pid_t pid = -1;
    // glibc's posix_spawnp runs the child in a vfork-like clone and hands an exec failure back
    // as this return value, so nothing unsafe runs between the fork and the exec.
    if (rc == 0) rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), envp.data());

    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // The posix_spawn calls return the error number itself rather than setting errno.
    if (rc != 0) return errno_error(rc);
    return pid;
}

Result<std::optional<int32_t>> try_reap(pid_t pid) {
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return std::optional<int32_t>(exit_code_of(status));
        // Still running: an empty optional, not an error. Once a code has been returned the child
        // is gone, and asking again fails with ECHILD.
        if (r == 0) return std::optional<int32_t>();
        if (errno != EINTR) return errno_error(errno);
    }
}

Result<int32_t> reap(pid_t pid) {
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, 0);
        if (r == pid) return exit_code_of(status);
        if (errno != EINTR) return errno_error(errno);
    }
}

Status signal_process(pid_t pid, int sig) {
    if (pid <= 0) return errno_error(EINVAL);  // 0 and -1 would reach other processes
    // A process that no longer exists counts as success. Signal a child only before it is reaped:
    // afterwards its number may be given to another process.
    if (::kill(pid, sig) != 0 && errno != ESRCH) return errno_error(errno);
    return ok_status();
}

Status signal_group(pid_t pgid, int sig) {
    // Group 0 would be the caller's own, and 1 would become kill(-1), which reaches every process
    // the caller may signal.
    if (pgid <= 1) return errno_error(EINVAL);
    if (::killpg(pgid, sig) != 0 && errno != ESRCH) return errno_error(errno);
    return ok_status();
}

}  // namespace vw::posix
