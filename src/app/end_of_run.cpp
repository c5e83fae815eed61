/*
 * Hands a finished run over to its report; the quit question goes because a program that has ended
 * leaves nothing to stop.
 */
#include "app/end_of_run.hpp"

#include "app/screens_nav.hpp"

namespace vw {

void end_of_run(App& app, MonoTime now) {
    if (app.source.kind() == SourceKind::Replay && app.state.calls().empty() && app.state.runs().empty()) return;
    go_to_screen(app, Screen::Summary);
    if (app.overlay == Overlay::QuitDialog) app.overlay = Overlay::None;
    set_status(app, "The program has ended: here is its report. Press q to quit.", now);
}

}  // namespace vw
