// The watcher of terminal writes: a thread that waits for each write's deadline.
#include "terminal/write_deadline.hpp"

#include <fcntl.h>
#include <signal.h>

#include "sys/posix.hpp"
#include "sys/signals.hpp"

namespace vw {

namespace {

// Sent to the writing thread to end a write the kernel holds: its handler does nothing, and the
// interrupted write fails rather than restarts, so that it returns early instead of going on. Nothing else in
// vorda-watch uses the signal (it tells of urgent socket data, and we read no socket).
constexpr int wake_signal = SIGURG;

extern "C" void on_wake_signal(int, siginfo_t*, void*) {}

Status install_wake_signal() {
    auto handled = posix::handle_signal(wake_signal, on_wake_signal, posix::InterruptedCalls::Fail);
    if (!handled) return handled.error().wrap("can't watch the terminal");
    return ok_status();
}

}  // namespace

Result<std::unique_ptr<WriteDeadline>> WriteDeadline::watch(int fd) {
    if (Status installed = install_wake_signal(); !installed) return installed.error();
    Result<posix::UniqueFd> terminal = posix::duplicate_above(fd, 3);
    if (!terminal) return Error("can't watch the terminal", terminal.error().message);
    Result<posix::UniqueFd> null = posix::open_file("/dev/null", O_WRONLY);
    if (!null) return Error("can't watch the terminal", null.error().message);
    return std::unique_ptr<WriteDeadline>(new WriteDeadline(fd, std::move(*terminal), std::move(*null)));
}

WriteDeadline::WriteDeadline(int fd, posix::UniqueFd terminal, posix::UniqueFd null)
    : fd_(fd), terminal_(std::move(terminal)), null_(std::move(null)), writer_(posix::this_thread()) {
    watcher_ = std::thread([this] { watch_loop(); });
}

WriteDeadline::~WriteDeadline() {
    {
        const std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_one();
    watcher_.join();
}

bool WriteDeadline::run(std::chrono::milliseconds budget, const std::function<void()>& write) {
    {
        const std::lock_guard lock(mutex_);
        writing_ = true;
        cut_ = false;
        ++turn_;
        deadline_ = std::chrono::steady_clock::now() + budget;
    }
    wake_.notify_one();
    write();
    bool cut = false;
    {
        const std::lock_guard lock(mutex_);
        writing_ = false;
        cut = cut_;
    }
    // Nothing writes through the descriptor now: it can lead to the terminal again.
    if (cut) posix::duplicate_onto(terminal_.get(), fd_);
    return !cut;
}

void WriteDeadline::watch_loop() {
    std::unique_lock lock(mutex_);
    while (!quit_) {
        if (!writing_ || cut_) {
            wake_.wait(lock);
            continue;
        }
        const unsigned long turn = turn_;
        const auto deadline = deadline_;
        wake_.wait_until(lock, deadline, [&] { return quit_ || !writing_ || turn_ != turn; });
        if (quit_ || !writing_ || turn_ != turn || std::chrono::steady_clock::now() < deadline) continue;
        // Under the lock, so that the write cannot end and a next one begin in between: the
        // rest goes nowhere, then the thread is woken from the write it is held in.
        posix::duplicate_onto(null_.get(), fd_);
        cut_ = true;
        posix::signal_thread(writer_, wake_signal);
    }
}

}  // namespace vw
