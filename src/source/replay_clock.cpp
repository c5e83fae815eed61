// The replay clock.
#include "source/replay_clock.hpp"

#include <cmath>
#include <limits>

namespace vw {

// Negated so that NaN, for which `speed > 0` is false, counts too.
bool plays_all_at_once(double speed) { return !(speed > 0) || !std::isfinite(speed); }

double ReplayClock::advance(double front, Clock::time_point at) {
    if (!anchor_) anchor_ = Anchor{front, at};
    if (until_) {
        now_ = *until_;
    } else if (all_at_once()) {
        now_ = std::numeric_limits<double>::infinity();
    } else {
        const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(at - anchor_->instant);
        // Measured from the anchor, so a new speed rescales all the time elapsed: anchor 100,
        // speed 2, 3 s later gives 106.
        now_ = anchor_->t + speed_ * std::chrono::duration<double>(elapsed).count();
    }
    return now_;
}

}  // namespace vw
