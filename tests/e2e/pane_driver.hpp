// What the end-to-end tests' tmux pane drivers share: the pane's text, its flags and keys typed
// into it, and waits on what it shows or on a flag, with a deadline generous enough for a busy
// machine.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "wait_until.hpp"

namespace vw::test {

// Mixed into a driver whose `tmux(args)` runs tmux on its own server, with its pane named "t"
// (the driver befriends this class for it).
template <class Driver>
class PaneDriver {
public:
    std::string capture() { return driver().tmux({"capture-pane", "-p", "-t", "t"}).out; }
    // A tmux format about the pane: #{alternate_on}, #{cursor_flag}, #{mouse_any_flag}...
    std::string flag(const std::string& format) {
        std::string out = driver().tmux({"display-message", "-p", "-t", "t", format}).out;
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        return out;
    }
    // Keys typed into the pane, as tmux names them.
    void keys(const std::vector<std::string>& keys) {
        std::vector<std::string> args = {"send-keys", "-t", "t"};
        args.insert(args.end(), keys.begin(), keys.end());
        driver().tmux(args);
    }

    // Polls the pane until `ok` holds; false at the deadline.
    bool wait_until(const std::function<bool(const std::string&)>& ok) {
        return test::wait_until(
            [&] {
                last_ = capture();
                return ok(last_);
            },
            wait_limit, poll_step);
    }
    bool wait_for(const std::string& text) {
        return wait_until([&](const std::string& s) { return s.find(text) != std::string::npos; });
    }
    bool wait_gone(const std::string& text) {
        return wait_until([&](const std::string& s) { return s.find(text) == std::string::npos; });
    }
    bool wait_flag(const std::string& format, const std::string& value) {
        return test::wait_until([&] { return flag(format) == value; }, wait_limit, poll_step);
    }
    // The last screen a wait looked at, for failure messages.
    const std::string& last() const { return last_; }

protected:
    PaneDriver() = default;

private:
    static constexpr std::chrono::seconds wait_limit{60};
    static constexpr std::chrono::milliseconds poll_step{50};

    Driver& driver() { return static_cast<Driver&>(*this); }

    std::string last_;
};

}  // namespace vw::test
