// Runs the built vorda-watch (or any program) as a child process and captures what it does:
// standard output, standard error and how it ended, with a time limit so a hung run fails a test
// instead of hanging it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "scratch_dir.hpp"

extern char** environ;

namespace vw::test {

struct RunOptions {
    // Changes to the inherited environment: a value sets the variable, nothing removes it.
    std::map<std::string, std::optional<std::string>> env;
    // Start from an empty environment instead of this process's one (before `env` is applied).
    bool clear_env = false;
    // Written to the child's standard input, which is then closed; nothing: /dev/null.
    std::optional<std::string> stdin_data;
    // The child's working directory; empty: this process's.
    std::string cwd;
    // When standard output or standard error first contains this text, `signal_number` is sent
    // to the child's process group, as a terminal does for Ctrl+C.
    std::optional<std::string> signal_when_output_contains;
    int signal_number = SIGINT;
    // Send it to the child alone instead of its whole process group (a signal from another
    // process rather than from the terminal).
    bool signal_child_only = false;
    // Send it once this holds of the child (given its process id), asked every few milliseconds
    // whatever the child writes: a child that waits silently is signalled once it waits where the
    // test means it to.
    std::function<bool(pid_t child)> signal_when;
    // Hold the signal back until the child has a handler of its own for it, so that a test of
    // what the handler does cannot pass on the default action of a signal that came too early.
    bool signal_once_caught = false;
    // Called with everything gathered so far (standard output, standard error) each time more
    // arrives, so that a test can change the child's world as the child reports on it; returning
    // true sends `signal_number` to the child's process group.
    std::function<bool(const std::string& out, const std::string& err)> on_output;
    // After this the child's process group is killed and the run counts as timed out.
    std::chrono::milliseconds timeout{60000};
    // The program to run; empty: the built vorda-watch.
    std::string program;
};

struct RunResult {
    std::string out;
    std::string err;
    int exit_code = -1;   // the exit status, or -1 when a signal ended the child
    int term_signal = 0;  // the signal that ended the child, or 0
    bool timed_out = false;
    bool signal_sent = false;

    bool exited_with(int code) const { return !timed_out && term_signal == 0 && exit_code == code; }
};

namespace detail {

inline void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Whether the process has a handler installed for `sig`, from the caught mask in its status.
inline bool catches(pid_t pid, int sig) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigCgt:", 0) != 0) continue;
        const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
        return ((mask >> (sig - 1)) & 1ULL) != 0;
    }
    return false;
}

inline std::vector<std::string> build_environment(const RunOptions& options) {
    std::map<std::string, std::string> vars;
    if (!options.clear_env) {
        for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
            const std::string entry(*e);
            const size_t eq = entry.find('=');
            if (eq == std::string::npos) continue;
            vars[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
    }
    for (const auto& [name, value] : options.env) {
        if (value) {
            vars[name] = *value;
        } else {
            vars.erase(name);
        }
    }
    std::vector<std::string> out;
    for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
    return out;
}

}  // namespace detail

// Options for a run in `dir`: its working folder, and where its temporary files go (TMPDIR), so
// that a test sees what the run leaves behind; a minute before the run counts as hung.
inline RunOptions options_in(const ScratchDir& dir) {
    RunOptions o;
    o.cwd = dir.path().string();
    o.env["TMPDIR"] = dir.path().string();
    o.timeout = std::chrono::seconds(60);
    return o;
}

// Runs `options.program` (default: VW_BINARY) with `args` and waits for it to end and to close
// both output pipes, or for the time limit.
inline RunResult run_binary(const std::vector<std::string>& args, const RunOptions& options = {}) {
    RunResult result;
#ifdef VW_BINARY
    const std::string program = options.program.empty() ? std::string(VW_BINARY) : options.program;
#else
    const std::string program = options.program;
#endif

    // A child that exits without reading its input must not kill this process with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);

    // Everything the child needs is built before fork: only async-signal-safe calls after it.
    std::vector<std::string> argv_store{program};
    argv_store.insert(argv_store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_store) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_store = detail::build_environment(options);
    std::vector<char*> envp;
    for (auto& e : env_store) envp.push_back(e.data());
    envp.push_back(nullptr);

    int in_pipe[2] = {-1, -1};
    int out_pipe[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
        result.err = std::string("run_binary: pipe: ") + std::strerror(errno);
        return result;
    }
    if (options.stdin_data && ::pipe2(in_pipe, O_CLOEXEC) != 0) {
        result.err = std::string("run_binary: pipe: ") + std::strerror(errno);
        return result;
    }

    const pid_t pid = ::fork();
    if (pid < 0) {
        result.err = std::string("run_binary: fork: ") + std::strerror(errno);
        return result;
    }
    if (pid == 0) {
        ::setpgid(0, 0);
        ::signal(SIGPIPE, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        int in_fd = in_pipe[0];
        if (in_fd < 0) in_fd = ::open("/dev/null", O_RDONLY);
        if (in_fd < 0 || ::dup2(in_fd, 0) < 0 || ::dup2(out_pipe[1], 1) < 0 || ::dup2(err_pipe[1], 2) < 0) _exit(127);
        if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) _exit(127);
        ::execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // The child may not have run setpgid yet; doing it here too closes that race.
    ::setpgid(pid, pid);

    detail::close_fd(in_pipe[0]);
    detail::close_fd(out_pipe[1]);
    detail::close_fd(err_pipe[1]);
    int in_fd = in_pipe[1];
    int out_fd = out_pipe[0];
    int err_fd = err_pipe[0];
    size_t in_written = 0;
    if (in_fd >= 0) {
        ::fcntl(in_fd, F_SETFL, ::fcntl(in_fd, F_GETFL) | O_NONBLOCK);
        if (options.stdin_data->empty()) detail::close_fd(in_fd);
    }

    const auto started = std::chrono::steady_clock::now();
    const auto deadline = started + options.timeout;
    auto remaining_ms = [&]() {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return left.count() < 0 ? 0 : static_cast<int>(left.count());
    };
    auto maybe_signal = [&]() {
        if (result.signal_sent) return;
        bool send = false;
        if (options.signal_when_output_contains) {
            const std::string& needle = *options.signal_when_output_contains;
            send = result.out.find(needle) != std::string::npos || result.err.find(needle) != std::string::npos;
        }
        if (!send && options.on_output) send = options.on_output(result.out, result.err);
        if (!send && options.signal_when) send = options.signal_when(pid);
        if (send && options.signal_once_caught) send = detail::catches(pid, options.signal_number);
        if (send) {
            ::kill(options.signal_child_only ? pid : -pid, options.signal_number);
            result.signal_sent = true;
        }
    };

    while (out_fd >= 0 || err_fd >= 0) {
        int wait_ms = remaining_ms();
        if (wait_ms == 0) {
            result.timed_out = true;
            break;
        }
        if ((options.signal_when || options.signal_once_caught) && !result.signal_sent) {
            maybe_signal();
            wait_ms = std::min(wait_ms, 5);  // to ask again soon
        }
        pollfd fds[3];
        nfds_t count = 0;
        if (out_fd >= 0) fds[count++] = {out_fd, POLLIN, 0};
        if (err_fd >= 0) fds[count++] = {err_fd, POLLIN, 0};
        if (in_fd >= 0) fds[count++] = {in_fd, POLLOUT, 0};
        const int ready = ::poll(fds, count, wait_ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) break;
        for (nfds_t k = 0; k < count; ++k) {
            if (fds[k].revents == 0) continue;
            if (fds[k].fd == in_fd) {
                const std::string& data = *options.stdin_data;
                const ssize_t n = ::write(in_fd, data.data() + in_written, data.size() - in_written);
                if (n > 0) in_written += static_cast<size_t>(n);
                if ((n < 0 && errno != EAGAIN && errno != EINTR) || in_written == data.size()) detail::close_fd(in_fd);
                continue;
            }
            char buf[65536];
            const ssize_t n = ::read(fds[k].fd, buf, sizeof buf);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            const bool is_out = fds[k].fd == out_fd;
            if (n <= 0) {
                detail::close_fd(is_out ? out_fd : err_fd);
                continue;
            }
            (is_out ? result.out : result.err).append(buf, static_cast<size_t>(n));
            maybe_signal();
        }
    }
    detail::close_fd(in_fd);

    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) break;
        if (result.timed_out || remaining_ms() == 0) {
            result.timed_out = true;
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (result.timed_out) ::kill(-pid, SIGKILL);  // and whatever it left behind holding the pipes
    detail::close_fd(out_fd);
    detail::close_fd(err_fd);

    if (WIFEXITED(status)) {
        result.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.term_signal = WTERMSIG(status);
    }
    return result;
}

}  // namespace vw::test
