// The clock of events stamped by another clock than ours (a file written earlier, a pipe from
// another machine): the local clock minus the offset between the events' times and their arrival.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

namespace vw {

// The offset is the smallest lag (arrival minus time) over the latest plausible events: a live
// local writer gives about 0, a file written earlier its age, another machine its clock's
// difference. Delays on the way only add to a lag, so the smallest is the truest. A time that is
// not plausible (not above 0, or further ahead of its arrival than max_lead, as a t of 1e12 is)
// is left out, so that one such event cannot move the clock. Pure: the caller gives every local
// time.
class EventClock {
public:
    // How many of the latest plausible events the smallest lag is taken over: a smallest lag that
    // was wrong leaves with them.
    static constexpr std::size_t window = 128;
    // How far ahead of its arrival an event's time may be and still count as another machine's
    // clock rather than a wrong time.
    static constexpr double max_lead = 7 * 86400.0;

    // One event's time `t` (seconds since the Unix epoch), arrived at local time `arrival`.
    void note(double t, double arrival);

    // The input has ended: from then on the clock stays at the latest plausible event time, or at
    // `local` when there was none. Later calls change nothing.
    void end(double local);

    // The events' clock at local time `local`: `local` itself until a plausible time has arrived.
    double at(double local) const;

    // Seconds by which the events' times lag their arrival (negative when they are ahead); none
    // before the first plausible time.
    std::optional<double> offset() const;

    bool ended() const { return stopped_.has_value(); }

private:
    // (sequence number, lag) of the window's events that a later one has not undercut, lags
    // ascending from the front: the front is the window's smallest.
    std::deque<std::pair<std::uint64_t, double>> lags_;
    std::uint64_t noted_ = 0;  // plausible events so far
    std::optional<double> latest_;
    std::optional<double> stopped_;
};

}  // namespace vw
