/*
 * Keeps at most one timed message on the App: setting one restarts the age, so a message set at 10
 * s goes at the first tick from 15 s on.
 */
#include "app/status.hpp"

#include <utility>

namespace vw {

void set_status(App& app, std::string text, MonoTime now) { app.status_message = StatusMessage{std::move(text), now}; }

void tick_status(App& app, MonoTime now) {
    if (app.status_message && now - app.status_message->set_at >= status_lifetime) app.status_message.reset();
}

}  // namespace vw
