// The dashboard's copy and export requests carried out: the clipboard through the terminal, an
// export as a new file in the current folder, each told in the status message.
#pragma once

#include "app/app.hpp"
#include "sys/error.hpp"
#include "terminal/terminal.hpp"

namespace vw {

// Sends a pending clipboard text to the terminal and writes a pending export (write_new_file in
// the working folder), then clears both. An error only when the terminal cannot be written; a
// file that cannot be written is told in the status message.
Status carry_out_record_requests(App& app, Terminal& terminal, MonoTime now);

}  // namespace vw
