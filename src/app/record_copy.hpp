// Copying and exporting the selected call or agent run as JSON: which record the current screen
// has selected, and the requests that the dashboard loop carries out (the terminal's clipboard,
// a new file).
#pragma once

#include <optional>
#include <string>

#include "app/app.hpp"

namespace vw {

// The selected record as JSON with how the status names it ("call 4120:17", "run 4120:3",
// "step 2 of run 4120:3") and the stem of its export file: the current call on the Calls screen
// (shown in full or not), the current run on the Agents screen or the step under the cursor when
// the focus is in its steps, the selected call or run row on the Overview. Absent when there is
// none.
struct SelectedRecord {
    std::string what;
    std::string stem;
    std::string json;
};
std::optional<SelectedRecord> selected_record(const App& app);

// The longest clipboard text sent to the terminal, in base64 bytes: about what terminals and
// multiplexers take (a longer one is dropped, whole, without a word).
inline constexpr std::size_t clipboard_base64_limit = 100 * 1000;

// y: asks for the selected record on the clipboard and says what is known, that it was sent:
// "Sent call {} to the terminal's clipboard ({} bytes; e saves it to a file)" (or "Sent run
// ..."), since many terminals ignore the sequence. A record beyond the limit is not sent:
// "Too large for the terminal's clipboard ({size}); e saves it to a file". With nothing selected
// it only says so.
void copy_selected(App& app, MonoTime now);

// e: asks for the selected record in a new file; the loop says where it went.
void export_selected(App& app, MonoTime now);

// The status once the loop has written an export: "Saved call {} as JSON to {path}", or
// "Can't save call {}: {reason}".
std::string export_status(const FileExport& file, const std::string& path_or_reason, bool saved);

}  // namespace vw
