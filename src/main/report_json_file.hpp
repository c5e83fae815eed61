// --report-json FILE: the run report written as JSON when the run ends, whatever the display.
#pragma once

#include <cstdint>
#include <string>

#include "app/app.hpp"
#include "text/error.hpp"

namespace vw {

// Before the run: whether a file can be made beside `path` (its folder exists and is writable),
// so that a mistyped folder is told at once rather than after a long run.
// Error: "can't write the report {path}".
Status check_report_folder(const std::string& path);

// The report of the run as it ended, with vorda-watch's `exit_status`, replacing `path` whole
// (see replace_file). Error: "can't write {path}" with the reason.
Status write_report_json(const App& app, const std::string& path, std::uint32_t exit_status);

}  // namespace vw
