// The footer's status message: setting it with the monotonic instant, and its expiry.
#pragma once

#include <chrono>
#include <string>

#include "app/app.hpp"

namespace vw {

using MonoTime = std::chrono::steady_clock::time_point;

// How long a status message stays: it is dropped at the first turn at least this old.
inline constexpr std::chrono::seconds status_lifetime{5};

// Replaces any earlier message, stamped with `now` (the monotonic clock).
void set_status(App& app, std::string text, MonoTime now);

// Called at every turn of the dashboard loop: drops the message once it is status_lifetime old.
void tick_status(App& app, MonoTime now);

}  // namespace vw
