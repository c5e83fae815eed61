// --report-json FILE: the run report written as JSON when the run ends, whatever the display.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/app.hpp"
#include "sys/error.hpp"

namespace vw {

// Before the run: whether `path` can be written at its end (check_output: a temporary file can be
// made beside the file a link leads to, a device or pipe can be opened), so that a mistyped folder
// or a name too long is told at once rather than after a long run.
// Error: "can't write the report {path}" with the reason.
Status check_report_file(const std::string& path);

// The report of the run as it ended, with vorda-watch's `exit_status`: a regular file replaced
// whole, a device or pipe written in place, waiting for its reader until `give_up` (see
// write_output). Error: "can't write {path}" with the reason.
Status write_report_json(const App& app, const std::string& path, std::uint32_t exit_status,
                         const std::function<bool()>& give_up = {});

}  // namespace vw
