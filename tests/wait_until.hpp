// The one way tests wait: on a condition, asked again in short steps until a deadline, never for a
// fixed time.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace vw::test {

// Whether `holds` became true within `limit`; it is asked once more at the deadline, so that a
// slow machine that oversleeps a step is not taken for a failure.
inline bool wait_until(const std::function<bool()>& holds, std::chrono::milliseconds limit,
                       std::chrono::milliseconds step = std::chrono::milliseconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (holds()) return true;
        std::this_thread::sleep_for(step);
    }
    return holds();
}

// Whether `holds` became true within a minute: the limit for what a test merely waits for, which a
// busy machine is slow at, never wrong about.
inline bool eventually(const std::function<bool()>& holds) { return wait_until(holds, std::chrono::minutes(1)); }

}  // namespace vw::test
