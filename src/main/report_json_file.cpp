// The JSON report's file: checked at the start, written at the end.
#include "main/report_json_file.hpp"

#include <string>

#include "source/event_source.hpp"
#include "source/file_writes.hpp"
#include "summary/report_json.hpp"
#include "summary/words.hpp"
#include "text/utf8.hpp"

namespace vw {

// Probes the report's path before the run starts, then at its end turns the app's state and its
// source's closing facts into JSON for that path.
Status check_report_file(const std::string& path) {
    if (Status writable = check_output(path); !writable) {
        // The path may hold bytes that aren't UTF-8: only the message gets the converted text, the
        // check the bytes as given.
        return Error("can't write the report " + to_valid_utf8(path), writable.error().text());
    }
    return ok_status();
}

Status write_report_json(const App& app, const std::string& path, std::uint32_t exit_status,
                         const std::function<bool()>& give_up) {
    const ProgramStanding program = program_standing(app.source);
    // Named locals, so both strings live until report_json has built its text.
    const std::string suffix = closing_text(program);
    const std::string closing = closing_words(program);
    const ReportEnd end{
        .head_suffix = suffix,
        .closing = closing,
        .exit_status = exit_status,
        .show_wall_time = shows_wall_time(app.source),
        .skipped_lines = skipped_line_count(app.source),
    };
    return write_output(path, report_json(app.state, end), give_up);
}

}  // namespace vw
