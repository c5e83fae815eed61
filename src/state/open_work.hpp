// The calls and agent runs of an events file that have started and not yet ended, so that those a
// program leaves behind when it exits can be ended for it, as failures, instead of spinning forever.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "state/event.hpp"

namespace vw {

// The error of a call or run whose program exited before it ended.
inline constexpr std::string_view program_exited_error = "stopped without finishing: the program exited";

class OpenWork {
public:
    // Follows one decoded event: a start opens its call or run, an attempt or a step is counted,
    // an end closes it.
    void note(const Event& event);

    // A failed end, at time `t`, for every call and run still open, in the order they started;
    // nothing stays open afterwards. A call's end counts one attempt more than it has made (the
    // one it was waiting for) and lasts from its start to `t`; a run's end keeps its steps.
    std::vector<Event> end_all(double t, std::string_view error);

    bool empty() const { return calls_.empty() && runs_.empty(); }

private:
    struct Open {
        double started = 0;
        std::uint32_t count = 0;  // attempts of a call, steps of a run
        std::uint64_t order = 0;  // when it started, among all
    };
    std::unordered_map<std::string, Open> calls_;
    std::unordered_map<std::string, Open> runs_;
    std::uint64_t next_order_ = 0;
};

}  // namespace vw
