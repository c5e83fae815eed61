// Thin wrappers over the POSIX calls this program makes: each call is wrapped once, retries EINTR
// where that is safe, and returns its failure as an error value carrying the system's text.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sys/error.hpp"

namespace vw::posix {

// The system's text for an errno value ("No such file or directory"). Safe on any thread, but
// not in a signal handler (it builds a string).
std::string errno_text(int code);

// Whether `error` is, itself, the failure `code` that a wrapper here gave back (its message is the
// system's text for it), for callers that tell one failure from the others.
bool is_errno(const Error& error, int code);

// Owns one file descriptor and closes it when dropped.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset();
    // Gives the descriptor up unclosed, to whatever owns it from now on.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
};

// open(2); O_CLOEXEC is always added. `mode` matters only with O_CREAT.
Result<UniqueFd> open_file(const std::string& path, int flags, mode_t mode = 0);

// The size of the file at `path` (stat(2), follows links), or of an open file (fstat(2)).
Result<uint64_t> path_size(const std::string& path);
Result<uint64_t> file_size(int fd);

// pread(2) at `offset`; 0 means end of file.
Result<size_t> read_at(int fd, char* buf, size_t len, uint64_t offset);

// read(2); 0 means end of stream.
Result<size_t> read_some(int fd, char* buf, size_t len);

// unlink(2).
Status remove_file(const std::string& path);

// Creates a new file for writing with open(2), O_CREAT | O_EXCL | O_NOFOLLOW: never an existing
// file, nor through a link planted at `path`. The mode is subject to the umask. None when the name
// is taken already.
Result<std::optional<UniqueFd>> create_new_file(const std::string& path, mode_t mode);

// write(2) until every byte is written.
Status write_all(int fd, const char* data, size_t len);

// fsync(2).
Status sync_file(int fd);

// What lstat(2) (a link itself) or stat(2) (what it leads to) tells of a path; link_info gives
// none when nothing is at the path (though its folder may be missing too).
struct FileInfo {
    mode_t mode = 0;
    uid_t owner = 0;
};
Result<std::optional<FileInfo>> link_info(const std::string& path);
Result<FileInfo> file_info(const std::string& path);

// What fstat(2) tells of an open file: its type and permissions, size and last change.
struct OpenFileInfo {
    mode_t mode = 0;
    uint64_t size = 0;
    int64_t changed_sec = 0;  // the modification time, st_mtim
    int64_t changed_nsec = 0;
    uint64_t device = 0;  // which device a device file is, st_rdev
};
Result<OpenFileInfo> open_file_info(int fd);

// poll(2) on one descriptor for `events`, waiting up to `timeout_ms` (0 not at all, -1 without
// end): the events that came, 0 after a time-out or a signal that ended the wait (retried when
// there is no wait, which costs nothing).
Result<short> poll_one(int fd, short events, int timeout_ms);

// poll(2) over several descriptors as poll_one does: how many have events, 0 after a time-out or
// a signal.
Result<int> poll_many(pollfd* fds, size_t count, int timeout_ms);

// read(2) of what a non-blocking descriptor holds: the bytes read, 0 at end of stream, none when
// nothing is there yet. EINTR is retried.
Result<std::optional<size_t>> read_ready(int fd, char* buf, size_t len);

// One write(2) to `fd`, or one send(2) that neither waits nor raises SIGPIPE to a socket; EINTR is
// retried. The errno of a failure is kept (EAGAIN: no room, EPIPE: no reader) for callers that
// tell them apart. write_once is safe in a signal handler: it calls write(2) alone and allocates
// nothing (the handler keeps errno as it found it).
struct Written {
    size_t bytes = 0;
    int error = 0;  // 0 when the write took bytes
};
Written write_once(int fd, const char* data, size_t len);
Written send_once(int fd, const char* data, size_t len);

// The names in the folder `dir` but "." and "..", opened without waiting on whatever is there.
Result<std::vector<std::string>> folder_names(const std::string& dir);

// fcntl(2) F_DUPFD_CLOEXEC: a close-on-exec copy of `fd`, numbered `lowest` or above.
Result<UniqueFd> duplicate_above(int fd, int lowest);

// dup3(2) with O_CLOEXEC: `to` made to lead where `from` does, close-on-exec. EINTR is retried;
// safe from any thread, as the write deadline's watcher uses it.
Status duplicate_onto(int from, int to);

// isatty(3): whether `fd` is open on a terminal.
bool is_terminal(int fd);

// fchmod(2): the permissions of an open file.
Status set_mode(int fd, mode_t mode);

// access(2) for `how` (W_OK, say), as the real user and group.
Status check_access(const std::string& path, int how);

// readlink(2): where the link at `path` points, as written in it.
Result<std::string> read_link(const std::string& path);

// Whether `dir` lies on the process file system (statfs(2)), whose links name open files rather
// than paths (/proc/self/fd/N).
bool on_process_fs(const std::string& dir);

// The longest file name `dir` takes, in bytes (pathconf(3) _PC_NAME_MAX; 255 when unknown).
size_t name_limit(const std::string& dir);

// write(2) of every byte to a non-blocking descriptor, waiting for room between writes; a wait
// that `give_up` ends (asked every tenth of a second) is an error.
Status write_all_until(int fd, const char* data, size_t len, const std::function<bool()>& give_up);

// rename(2): replaces `to`, atomically, when it exists (a link at `to` is replaced, not followed).
Status rename_file(const std::string& from, const std::string& to);

// 64 bits from the kernel's random source (getrandom(2)), for names nobody can guess.
Result<uint64_t> random_u64();

// realpath(3): the absolute path with every link, "." and ".." resolved.
Result<std::string> canonical_path(const std::string& path);

// A pipe whose two ends are close-on-exec: {read end, write end}. With `PipeEnds::NonBlocking`, a
// read finds nothing rather than waiting and a write to a full pipe fails with EAGAIN.
enum class PipeEnds { Blocking, NonBlocking };
Result<std::pair<UniqueFd, UniqueFd>> make_pipe(PipeEnds ends = PipeEnds::Blocking);

// getpid(2).
uint32_t process_id();

// geteuid(2): the user whose rights this process has.
uid_t effective_user();

// The processors this process may run on (sched_getaffinity(2)): fewer than the machine has under
// taskset or a container's CPU set. At least 1; the machine's count when the call fails.
size_t usable_processors();

// The wall clock as seconds since the Unix epoch (whole seconds plus nanoseconds), or 0 when the
// system clock is before the epoch.
double wall_clock_seconds();

// The nanoseconds part of the wall-clock time (0 if the clock is before the epoch).
uint32_t wall_clock_nanos();

// The temporary directory: $TMPDIR when set and not empty, else /tmp.
std::string temp_dir();

// The environment of this process as "NAME=value" entries.
std::vector<std::string> environment();

// How to start a child process.
struct SpawnRequest {
    std::vector<std::string> argv;  // argv[0] is looked up on PATH when it has no slash
    std::vector<std::string> env;   // the child's whole environment, "NAME=value"
    bool own_group = false;         // put the child in a new process group led by itself
    bool null_stdin = false;        // standard input from /dev/null instead of inherited
    int stdout_fd = -1;             // dup'ed onto 1 when >= 0, else inherited
    int stderr_fd = -1;             // dup'ed onto 2 when >= 0, else inherited
};

// Starts a child process from the main thread, as execvp would find the program, with every signal
// disposition reset to default and an empty signal mask, so that signals this process ignores or
// blocks do not leak into the child. The child asks for SIGTERM when vorda-watch dies, so that it
// never outlives it unseen. A failure to exec (program not found, not executable) comes back here
// as an error.
Result<pid_t> spawn(const SpawnRequest& request);

// waitpid(2) without blocking: the exit code once the child has ended (and is reaped), none while
// it runs. A child ended by signal N gives 128 + N.
Result<std::optional<int32_t>> try_reap(pid_t pid);

// waitpid(2), blocking until the child ends; the exit code as for try_reap.
Result<int32_t> reap(pid_t pid);

// kill(2) to one process or killpg(3) to a process group. A target that no longer exists counts as
// success. Call these only for a child that has not been reaped yet: its id cannot have been reused.
Status signal_process(pid_t pid, int sig);
Status signal_group(pid_t pgid, int sig);

// kill(2) with no signal: whether a process has the id `pid` (one that is not ours to signal
// counts, and so does a zombie). False for 0 and negative ids, which name groups.
bool process_exists(pid_t pid);

// pidfd_open(2): a handle on the process `pid` (close-on-exec) that turns readable once the
// process has ended. None when there is no such process; an error when the system gives no handle
// (an old kernel, a filter, a thread's id, no descriptors left).
Result<std::optional<UniqueFd>> open_process_handle(pid_t pid);

}  // namespace vw::posix
