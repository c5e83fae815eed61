// The waits of the end-to-end tests' tmux pane drivers: polling what the pane shows, or one of
// its flags, until a condition holds, with a deadline generous enough for a busy machine.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace vw::test {

// Mixed into a driver that has `capture()` (the pane's text) and `flag(format)` (a tmux format
// expanded for the pane).
template <class Driver>
class PaneWaits {
public:
    // Polls the pane until `ok` holds; false at the deadline.
    bool wait_until(const std::function<bool(const std::string&)>& ok) {
        const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
        while (std::chrono::steady_clock::now() < deadline) {
            last_ = driver().capture();
            if (ok(last_)) return true;
            std::this_thread::sleep_for(kPollStep);
        }
        return false;
    }
    bool wait_for(const std::string& text) {
        return wait_until([&](const std::string& s) { return s.find(text) != std::string::npos; });
    }
    bool wait_gone(const std::string& text) {
        return wait_until([&](const std::string& s) { return s.find(text) == std::string::npos; });
    }
    bool wait_flag(const std::string& format, const std::string& value) {
        const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (driver().flag(format) == value) return true;
            std::this_thread::sleep_for(kPollStep);
        }
        return false;
    }
    // The last screen a wait looked at, for failure messages.
    const std::string& last() const { return last_; }

protected:
    PaneWaits() = default;

private:
    static constexpr std::chrono::seconds kWaitLimit{60};
    static constexpr std::chrono::milliseconds kPollStep{50};

    Driver& driver() { return static_cast<Driver&>(*this); }

    std::string last_;
};

}  // namespace vw::test
