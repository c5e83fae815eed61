// The replay clock: event seconds that run at a chosen speed from the first poll, or stand fixed
// (the screen dump's --at), or pass everything at once.
#pragma once

#include <chrono>
#include <optional>

namespace vw {

// The replay's speed as played: a speed that is not a finite number plays everything at once,
// as 0 does (the clock formula would otherwise never pass any event).
bool plays_all_at_once(double speed);

class ReplayClock {
public:
    using Clock = std::chrono::steady_clock;

    // `speed`: event seconds per wall second; 0 or less plays all at once.
    explicit ReplayClock(double speed = 1) : speed_(speed) {}

    double speed() const { return speed_; }
    void set_speed(double speed) { speed_ = speed; }
    bool all_at_once() const { return plays_all_at_once(speed_); }

    // A clock fixed at `t` whatever the instant.
    void fix_at(double t) { until_ = t; }
    std::optional<double> fixed_at() const { return until_; }

    // The replay's current time, as of the last advance (or rest).
    double now() const { return now_; }

    // Sets the current time without running: where the clock rests before the first poll and
    // once everything is played.
    void rest_at(double t) { now_ = t; }

    // The time at monotonic instant `at`, which becomes the current time: the first call anchors
    // the clock, `front` (the first event's time still to play) at `at`. Infinite when everything
    // plays at once, unless fixed.
    double advance(double front, Clock::time_point at);

private:
    // The event time that the first advance found at the front, and its instant.
    struct Anchor {
        double t = 0;
        Clock::time_point instant;
    };

    double speed_;
    double now_ = 0;
    std::optional<Anchor> anchor_;
    std::optional<double> until_;
};

}  // namespace vw
