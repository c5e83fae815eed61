// A bound on how long a write to the terminal may hold the thread that draws: a terminal that
// does not read (a stopped pane, a pty nobody reads) would otherwise block it for good, and with
// it every stop signal.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "sys/error.hpp"
#include "sys/posix.hpp"
#include "sys/signals.hpp"

namespace vw {

// Watches the writes made through one descriptor of our own. A write still going at its deadline
// is cut short: the descriptor is pointed at /dev/null, so the rest goes nowhere, and the writing
// thread is woken from a write the kernel holds; once the write returns the descriptor leads to
// the terminal again. The screen shows a part of what was written then: the caller repaints.
class WriteDeadline {
public:
    // `fd` must be a descriptor no other code of this process relies on (a duplicate).
    static Result<std::unique_ptr<WriteDeadline>> watch(int fd);
    ~WriteDeadline();
    WriteDeadline(const WriteDeadline&) = delete;
    WriteDeadline& operator=(const WriteDeadline&) = delete;

    // Runs `write` on this thread, within `budget`. False when it was cut short.
    bool run(std::chrono::milliseconds budget, const std::function<void()>& write);

private:
    WriteDeadline(int fd, posix::UniqueFd terminal, posix::UniqueFd null);
    void watch_loop();

    int fd_;                    // the descriptor written through
    posix::UniqueFd terminal_;  // a copy of what it led to at first
    posix::UniqueFd null_;      // /dev/null, put in its place when a write is cut
    posix::ThreadHandle writer_{};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool writing_ = false;
    bool cut_ = false;
    bool quit_ = false;
    unsigned long turn_ = 0;  // tells one write's deadline from the next one's
    std::chrono::steady_clock::time_point deadline_;
    std::thread watcher_;
};

}  // namespace vw
