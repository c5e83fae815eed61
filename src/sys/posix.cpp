// Thin wrappers over the POSIX calls this program makes.
#include "sys/posix.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

// Turns raw system calls for files, pipes, clocks and child processes into calls that mostly hand
// back a Result, with errno rendered as the Error's message. Interrupted calls are retried inside
// the wrappers where a signal can cut them short, so callers rarely meet EINTR. Descriptors opened
// here are close-on-exec and are handed over in a UniqueFd, which keeps them out of launched
// programs. A child goes through spawn, which prepares everything that allocates, forks, and waits
// on a pipe until the exec has succeeded or failed; the pid it returns is then collected with
// try_reap or reap, and signalled with signal_process or signal_group.
extern char** environ;

namespace vw::posix {

namespace {

Error errno_error(int code) { return Error(errno_text(code)); }

// Exit code as a shell reports it: the status, or 128 + the signal that ended the child.
int32_t exit_code_of(int status) {
    // A normal exit with status 3 gives 3; a child ended by SIGKILL (9) gives 128 + 9 = 137, and
    // one ended by SIGTERM (15) gives 143.
    if (WIFEXITED(status)) return WEXITSTATUS(status);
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

// Compares texts, since Error carries no number. It matches only while the errno text is still the
// outermost message: after wrap() that text sits in causes and this returns false, so test before
// wrapping.
bool is_errno(const Error& error, int code) { return error.message == errno_text(code); }

void UniqueFd::reset() {
    if (fd_ >= 0) {
        // Never retry close on EINTR on Linux: the descriptor is already gone.
        ::close(fd_);
        // Marks the object empty, so a second reset does nothing instead of closing a number the
        // kernel may have given to another file by then.
        fd_ = -1;
    }
}

Result<UniqueFd> open_file(const std::string& path, int flags, mode_t mode) {
    for (;;) {
        // O_CLOEXEC is added whatever the caller passes: spawn closes no inherited descriptors
        // itself and relies on exec to drop them.
        const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
        if (fd >= 0) return UniqueFd(fd);
        if (errno != EINTR) return errno_error(errno);
    }
}

Result<uint64_t> path_size(const std::string& path) {
    struct stat st {};
    // Follows symbolic links, so the size is the target's. A size that is not positive comes back
    // as 0.
    if (::stat(path.c_str(), &st) != 0) return errno_error(errno);
    return st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : uint64_t{0};
}

Result<uint64_t> file_size(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno_error(errno);
    return st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : uint64_t{0};
}

Result<size_t> read_at(int fd, char* buf, size_t len, uint64_t offset) {
    // off_t is signed, so a larger offset would turn negative in the cast below. It is refused
    // with EINVAL before the call.
    if (offset > static_cast<uint64_t>(LLONG_MAX)) return errno_error(EINVAL);
    for (;;) {
        const ssize_t n = ::pread(fd, buf, len, static_cast<off_t>(offset));
        // May be fewer bytes than asked for; 0 means the offset is at or past the end of the file.
        // The descriptor's own position does not move.
        if (n >= 0) return static_cast<size_t>(n);
        if (errno != EINTR) return errno_error(errno);
    }
}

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

Result<std::optional<UniqueFd>> create_new_file(const std::string& path, mode_t mode) {
    for (;;) {
        // With O_EXCL the kernel creates the file or fails in one step, so no other process can
        // slip a file in between a check and the creation. A symbolic link at the path also counts
        // as existing, even a dangling one.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
        if (fd >= 0) return std::optional<UniqueFd>(UniqueFd(fd));
        // A name already taken is an empty optional, not an error, so the caller can go on to
        // another name.
        if (errno == EEXIST) return std::optional<UniqueFd>();
        if (errno != EINTR) return errno_error(errno);
    }
}

Status write_all(int fd, const char* data, size_t len) {
    while (len > 0) {
        const ssize_t n = ::write(fd, data, len);
        if (n < 0) {
            // One write may take only part of the data: of 10 bytes it may accept 4, and the next
            // round starts at byte 4 with 6 left. A full non-blocking descriptor (EAGAIN) is an
            // error here, whereas write_all_until waits for room.
            if (errno == EINTR) continue;
            return errno_error(errno);
        }
        data += n;
        len -= static_cast<size_t>(n);
    }
    return ok_status();
}

Status sync_file(int fd) {
    for (;;) {
        if (::fsync(fd) == 0) return ok_status();
        if (errno != EINTR) return errno_error(errno);
    }
}

Result<std::optional<FileInfo>> link_info(const std::string& path) {
    struct stat st {};
    // lstat describes the link itself, while file_info follows it to the target. Only ENOENT means
    // "nothing there"; other failures, such as a directory that may not be searched, stay errors.
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return std::optional<FileInfo>();
        return errno_error(errno);
    }
    return std::optional<FileInfo>(FileInfo{st.st_mode, st.st_uid});
}

Result<FileInfo> file_info(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno_error(errno);
    return FileInfo{st.st_mode, st.st_uid};
}

Result<OpenFileInfo> open_file_info(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno_error(errno);
    return OpenFileInfo{st.st_mode, st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : uint64_t{0},
                        static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<int64_t>(st.st_mtim.tv_nsec),
                        static_cast<uint64_t>(st.st_rdev)};
}

Result<int> poll_many(pollfd* fds, size_t count, int timeout_ms) {
    for (;;) {
        const int n = ::poll(fds, static_cast<nfds_t>(count), timeout_ms);
        if (n >= 0) return n;
        if (errno != EINTR) return errno_error(errno);
        // An interrupted wait reports 0, as a timeout does, so the caller gets control back to act
        // on whatever the signal changed. Only a zero timeout is retried, because that call does
        // not wait and still owes a real answer.
        if (timeout_ms != 0) return 0;
    }
}

Result<short> poll_one(int fd, short events, int timeout_ms) {
    pollfd p{fd, events, 0};
    Result<int> n = poll_many(&p, 1, timeout_ms);
    if (!n) return n.error();
    // The result may hold POLLERR, POLLHUP or POLLNVAL although `events` did not ask for them.
    // Zero means a timeout or an interrupted wait.
    return *n > 0 ? p.revents : short{0};
}

Result<std::optional<size_t>> read_ready(int fd, char* buf, size_t len) {
    for (;;) {
        const ssize_t n = ::read(fd, buf, len);
        // Three outcomes to keep apart: a count above 0 is data, a count of 0 is the end of the
        // stream, and an empty optional means nothing to read yet.
        if (n >= 0) return std::optional<size_t>(static_cast<size_t>(n));
        if (errno == EAGAIN || errno == EWOULDBLOCK) return std::optional<size_t>();
        if (errno != EINTR) return errno_error(errno);
    }
}

Written write_once(int fd, const char* data, size_t len) {
    for (;;) {
        const ssize_t n = ::write(fd, data, len);
        if (n > 0) return Written{static_cast<size_t>(n), 0};
        // A write that takes nothing is reported as EIO, so a result has either a positive count
        // or a nonzero error, and a caller's loop cannot spin on neither. EAGAIN reaches the
        // caller as an ordinary error code.
        if (n == 0) return Written{0, EIO};
        if (errno != EINTR) return Written{0, errno};
    }
}

Written send_once(int fd, const char* data, size_t len) {
    for (;;) {
        // MSG_DONTWAIT keeps this one call from blocking even on a blocking socket, and
        // MSG_NOSIGNAL turns a closed peer into EPIPE instead of a SIGPIPE that could end the
        // program.
        const ssize_t n = ::send(fd, data, len, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) return Written{static_cast<size_t>(n), 0};
        if (n == 0) return Written{0, EIO};
        if (errno != EINTR) return Written{0, errno};
    }
}

Result<std::vector<std::string>> folder_names(const std::string& dir) {
    Result<UniqueFd> fd = open_file(dir, O_RDONLY | O_DIRECTORY | O_NONBLOCK);
    if (!fd) return fd.error();
    DIR* stream = ::fdopendir(fd->get());
    if (stream == nullptr) return errno_error(errno);
    // Without the release both closedir and the UniqueFd would close the same number. Until this
    // point the UniqueFd still owns it, which covers a failed fdopendir.
    fd->release();  // the stream owns it from here on
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(stream)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        names.emplace_back(entry->d_name);
    }
    ::closedir(stream);
    return names;
}

Result<UniqueFd> duplicate_above(int fd, int lowest) {
    // Gives the lowest free number that is at least `lowest`, with close-on-exec set on the copy.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, lowest);
    if (copy < 0) return errno_error(errno);
    return UniqueFd(copy);
}

Status duplicate_onto(int from, int to) {
    for (;;) {
        // Whatever was open as `to` is closed silently and replaced. Unlike dup2, dup3 fails with
        // EINVAL when both numbers are equal.
        if (::dup3(from, to, O_CLOEXEC) >= 0) return ok_status();
        if (errno != EINTR) return errno_error(errno);
    }
}

bool is_terminal(int fd) { return ::isatty(fd) == 1; }

Status set_mode(int fd, mode_t mode) {
    if (::fchmod(fd, mode) != 0) return errno_error(errno);
    return ok_status();
}

Status check_access(const std::string& path, int how) {
    // access checks against the real user and group, not the effective ones that effective_user
    // reports.
    if (::access(path.c_str(), how) != 0) return errno_error(errno);
    return ok_status();
}

Result<std::string> read_link(const std::string& path) {
    std::string buf(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
        if (n < 0) return errno_error(errno);
        // readlink cuts a long target without saying so, so a completely filled buffer is taken as
        // possibly cut. A 256-byte target fills the first buffer exactly and is read again into
        // 512 bytes.
        if (static_cast<size_t>(n) < buf.size()) {
            buf.resize(static_cast<size_t>(n));
            return buf;
        }
        buf.resize(buf.size() * 2);  // cut short: a longer buffer
    }
}

bool on_process_fs(const std::string& dir) {
    struct statfs fs {};
    return ::statfs(dir.c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

size_t name_limit(const std::string& dir) {
    const long limit = ::pathconf(dir.c_str(), _PC_NAME_MAX);
    // pathconf gives -1 both on failure and when there is no fixed limit; either way 255 is used.
    return limit > 0 ? static_cast<size_t>(limit) : size_t{255};
}

Status write_all_until(int fd, const char* data, size_t len, const std::function<bool()>& give_up) {
    while (len > 0) {
        const ssize_t n = ::write(fd, data, len);
        if (n > 0) {
            data += n;
            len -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Asked only while the descriptor is full, before each wait of at most 100 ms, so a
            // reader that vanishes is noticed soon. With an empty `give_up` the wait goes on until
            // there is room or an error.
            if (give_up && give_up()) return Error("nothing reads it");
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 100) < 0 && errno != EINTR) return errno_error(errno);
            continue;
        }
        return errno_error(n < 0 ? errno : EIO);
    }
    return ok_status();
}

Status rename_file(const std::string& from, const std::string& to) {
    // An existing `to` is replaced in one step. Both paths must be on the same file system, or
    // rename fails with EXDEV.
    if (::rename(from.c_str(), to.c_str()) != 0) return errno_error(errno);
    return ok_status();
}

Result<uint64_t> random_u64() {
    uint64_t value = 0;
    auto* at = reinterpret_cast<unsigned char*>(&value);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
    size_t got = 0;
    while (got < sizeof value) {
        // getrandom may fill only part of the value, so the next call continues after the bytes
        // already there.
        const ssize_t n = ::getrandom(at + got, sizeof value - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno_error(errno);
        }
        got += static_cast<size_t>(n);
    }
    return value;
}

Result<std::string> canonical_path(const std::string& path) {
    // With a null buffer realpath allocates the result, which must be freed here. The path has to
    // exist, or this is an error.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return errno_error(errno);
    std::string out(resolved);
    std::free(resolved);
    return out;
}

Result<std::pair<UniqueFd, UniqueFd>> make_pipe(PipeEnds ends) {
    int fds[2];
    // O_NONBLOCK applies to both ends when asked for. The pair holds the read end first, then the
    // write end.
    if (::pipe2(fds, O_CLOEXEC | (ends == PipeEnds::NonBlocking ? O_NONBLOCK : 0)) != 0) return errno_error(errno);
    return std::pair<UniqueFd, UniqueFd>(UniqueFd(fds[0]), UniqueFd(fds[1]));
}

uint32_t process_id() { return static_cast<uint32_t>(::getpid()); }

uid_t effective_user() { return ::geteuid(); }

size_t usable_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts the processors this process may run on, not those installed: pinned to 2 of 16 it
    // gives 2. The fallback may answer 0 for "unknown", so both paths are raised to at least 1.
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<size_t>(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}

double wall_clock_seconds() {
    struct timespec ts {};
    if (::clock_gettime(CLOCK_REALTIME, &ts) != 0 || ts.tv_sec < 0) return 0;
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

uint32_t wall_clock_nanos() {
    struct timespec ts {};
    if (::clock_gettime(CLOCK_REALTIME, &ts) != 0 || ts.tv_sec < 0) return 0;
    // Only the part within the current second, 0 to 999999999, not a time by itself.
    return static_cast<uint32_t>(ts.tv_nsec);
}

std::string temp_dir() {
    const char* dir = std::getenv("TMPDIR");
    if (dir != nullptr && dir[0] != '\0') return dir;
    return "/tmp";
}

std::vector<std::string> environment() {
    std::vector<std::string> out;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) out.emplace_back(*e);
    return out;
}

namespace {

// Where execvp would look for `name`: the name itself when it holds a slash, else each directory
// of $PATH in turn (an empty entry meaning the current directory). Worked out before the fork,
// because the child may only make async-signal-safe calls.
std::vector<std::string> exec_candidates(const std::string& name) {
    if (name.find('/') != std::string::npos) return {name};
    const char* env_path = std::getenv("PATH");
    const std::string path = env_path != nullptr ? env_path : "/bin:/usr/bin";
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = path.find(':', start);
        std::string dir = path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        // The slash is added only to a non-empty directory: PATH "/usr/bin::/opt" and the name
        // "ls" give "/usr/bin/ls", "ls" and "/opt/ls". Adding it to the empty entry would look in
        // the root directory instead.
        if (!dir.empty()) dir += '/';
        dir += name;
        out.push_back(std::move(dir));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return out;
}

// Sends the child's errno to the parent and ends the child.
[[noreturn]] void fail_child(int report, int code) {
    // The few bytes of an int go into a pipe in one piece, so the parent reads a whole code or
    // none. _exit follows because exit would run the parent's exit handlers and flush its copied
    // stdio buffers in the child.
    [[maybe_unused]] const ssize_t n = ::write(report, &code, sizeof code);
    ::_exit(127);
}

// The child side of spawn(): only async-signal-safe calls from here to the exec. A failure is
// sent to the parent as an errno value on `report`, which closes by itself on a successful exec.
[[noreturn]] void exec_child(const SpawnRequest& request, const std::vector<std::string>& candidates, char* const* argv,
                             char* const* envp, pid_t parent, int report) {
    // Handlers are reset by exec anyway; ignored signals (SIGPIPE, say) would not be.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &fallback, nullptr);
    }
    if (request.own_group && ::setpgid(0, 0) != 0) fail_child(report, errno);
    // Nothing launched may outlive vorda-watch unseen, not even when vorda-watch is killed: the
    // kernel then sends SIGTERM. The parent may have died before the request took effect.
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) fail_child(report, errno);
    // A parent that died before the prctl call sends no signal any more, but the child then has a
    // new parent, which this comparison catches. The order matters: checking first would leave a
    // gap between the check and the request.
    if (::getppid() != parent) ::_exit(128 + SIGTERM);
    if (request.null_stdin) {
        const int null_fd = ::open("/dev/null", O_RDONLY);
        if (null_fd < 0) fail_child(report, errno);
        // If descriptor 0 was closed, open itself returns 0, which is already in place; closing it
        // would leave the program without a stdin.
        if (null_fd != STDIN_FILENO) {
            if (::dup2(null_fd, STDIN_FILENO) < 0) fail_child(report, errno);
            ::close(null_fd);
        }
    }
    // The copy made by dup2 does not inherit close-on-exec, so it survives the exec while the
    // original descriptor is dropped.
    if (request.stdout_fd >= 0 && ::dup2(request.stdout_fd, STDOUT_FILENO) < 0) fail_child(report, errno);
    if (request.stderr_fd >= 0 && ::dup2(request.stderr_fd, STDERR_FILENO) < 0) fail_child(report, errno);
    // The signal mask survives exec, and spawn forked with everything blocked. It is cleared only
    // now, after the handlers were reset, so a pending signal meets the default action.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    // As execvp does: a directory that lacks the file is skipped; a file found but not executable
    // is reported (EACCES) unless a later directory has one that runs.
    int error = ENOENT;
    bool denied = false;
    for (const std::string& candidate : candidates) {
        ::execve(candidate.c_str(), argv, envp);
        error = errno;
        if (error == EACCES) {
            // With EACCES from the first directory and ENOENT from the second, the loop ends with
            // ENOENT in `error`, yet EACCES is reported, because a file was found. An error
            // outside the skipped ones ends the search at once.
            denied = true;
        } else if (error != ENOENT && error != ENOTDIR && error != ESTALE && error != ENODEV && error != ETIMEDOUT) {
            fail_child(report, error);
        }
    }
    fail_child(report, denied ? EACCES : error);
}

}  // namespace

Result<pid_t> spawn(const SpawnRequest& request) {
    if (request.argv.empty()) return errno_error(ENOENT);

    // The pointers borrow the strings in `request`, which outlive the fork. Both arrays are built
    // here because the child may not allocate, and each ends with the null that execve requires.
    std::vector<char*> argv;
    argv.reserve(request.argv.size() + 1);
    for (const auto& a : request.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    envp.reserve(request.env.size() + 1);
    for (const auto& e : request.env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const std::vector<std::string> candidates = exec_candidates(request.argv.front());

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return errno_error(errno);
    const pid_t parent = ::getpid();
    // No handler of ours may run in the child before its dispositions are reset.
    sigset_t all;
    sigset_t old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    // fork, not a spawn helper: the parent-death signal must be asked for in the child, and it
    // follows the thread that forked, which is the main thread that lives as long as the run.
    const pid_t pid = ::fork();
    if (pid == 0) exec_child(request, candidates, argv.data(), envp.data(), parent, report[1]);
    // Saved at once, since the calls that follow may overwrite errno. The parent then closes its
    // own copy of the write end; otherwise the read below would never see the end of the stream.
    const int fork_error = errno;
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    // Also here, so that a stop sent to the group right after the start cannot miss it.
    if (pid > 0 && request.own_group) (void)::setpgid(pid, pid);
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        return errno_error(fork_error);
    }

    // End of stream: the exec happened. An errno value: it failed, and the child is gone.
    int child_error = 0;
    ssize_t got = 0;
    do {
        got = ::read(report[0], &child_error, sizeof child_error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    // The failed child is reaped here, so no zombie remains and the caller gets an error rather
    // than a pid that has already ended.
    if (got == static_cast<ssize_t>(sizeof child_error)) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        return errno_error(child_error);
    }
    return pid;
}

Result<std::optional<int32_t>> try_reap(pid_t pid) {
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        // A successful reap happens once per child: the kernel then forgets it, and a further call
        // fails with ECHILD. An empty optional means it is still running.
        if (r == pid) return std::optional<int32_t>(exit_code_of(status));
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
    // ESRCH counts as success: a process that is already gone needs no signal.
    if (::kill(pid, sig) != 0 && errno != ESRCH) return errno_error(errno);
    return ok_status();
}

Status signal_group(pid_t pgid, int sig) {
    // Group 0 would mean the caller's own group, and group 1 becomes kill(-1), which reaches every
    // process the caller may signal.
    if (pgid <= 1) return errno_error(EINVAL);
    if (::killpg(pgid, sig) != 0 && errno != ESRCH) return errno_error(errno);
    return ok_status();
}

// Signal 0 only checks and delivers nothing. EPERM still proves that the process exists, under
// another user. A child that has ended but is not yet reaped also counts as existing.
bool process_exists(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

Result<std::optional<UniqueFd>> open_process_handle(pid_t pid) {
    if (pid <= 0) return errno_error(EINVAL);
#ifdef SYS_pidfd_open
    // The handle stays tied to this one process even if its number is reused later. A pid that no
    // longer exists gives an empty optional, not an error.
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) return std::optional<UniqueFd>(UniqueFd(static_cast<int>(fd)));
    if (errno == ESRCH) return std::optional<UniqueFd>();
    return errno_error(errno);
#else
    return errno_error(ENOSYS);
#endif
}

}  // namespace vw::posix
