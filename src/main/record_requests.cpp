// Clipboard and export requests, carried out between frames.
#include "main/record_requests.hpp"

#include <optional>
#include <string>
#include <utility>

#include "app/record_copy.hpp"
#include "app/run_control.hpp"
#include "source/file_writes.hpp"

namespace vw {

// Takes each pending request out of the App before acting on it, so none is carried out twice, the
// clipboard before the export.
Status carry_out_record_requests(App& app, Terminal& terminal, MonoTime now) {
    if (std::optional<std::string> text = std::exchange(app.clipboard, std::nullopt)) {
        // Returning here leaves a pending export in the App.
        if (Status sent = terminal.copy_to_clipboard(*text); !sent) return sent;
    }
    if (std::optional<FileExport> file = std::exchange(app.file_export, std::nullopt)) {
        Result<std::string> written = write_new_file("", file->stem, ".json", file->json);
        set_status(app,
                   written ? export_status(*file, *written, true) : export_status(*file, written.error().text(), false),
                   now);
    }
    // A failed export only shows in the status; the caller still gets ok.
    return ok_status();
}

}  // namespace vw
