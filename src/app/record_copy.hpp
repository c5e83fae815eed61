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

// y: asks for the selected record on the clipboard and says "Copied call {} as JSON ({} bytes)"
// (or "Copied run ..."); with nothing selected it only says so.
void copy_selected(App& app, MonoTime now);

// e: asks for the selected record in a new file; the loop says where it went.
void export_selected(App& app, MonoTime now);

// The status once the loop has written an export: "Saved call {} as JSON to {path}", or
// "Can't save call {}: {reason}".
std::string export_status(const FileExport& file, const std::string& path_or_reason, bool saved);

}  // namespace vw
