/*
 * Keeps a sliding-window minimum of arrival lags and subtracts it from local time, until the end
 * freezes the clock.
 */
#include "source/event_clock.hpp"

#include <cmath>

namespace vw {

void EventClock::note(double t, double arrival) {
    if (stopped_ || !std::isfinite(t) || !std::isfinite(arrival) || t <= 0 || t > arrival + max_lead) return;
    const double lag = arrival - t;
    while (!lags_.empty() && lags_.back().second >= lag) lags_.pop_back();
    // Lags 5, 3, 4 leave 3, 4 here: the older 5 can't be smallest again.
    lags_.emplace_back(noted_, lag);
    // The entry just added outlasts the trimming below, so front() there always exists.
    ++noted_;
    while (lags_.front().first + window < noted_) lags_.pop_front();
    if (!latest_ || t > *latest_) latest_ = t;
}

void EventClock::end(double local) {
    if (!stopped_) stopped_ = latest_ ? *latest_ : local;
}

double EventClock::at(double local) const {
    if (stopped_) return *stopped_;
    if (lags_.empty()) return local;
    return local - lags_.front().second;
}

std::optional<double> EventClock::offset() const {
    if (lags_.empty()) return std::nullopt;
    return lags_.front().second;
}

}  // namespace vw
