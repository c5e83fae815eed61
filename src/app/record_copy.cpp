// The selected record and the copy and export requests.
#include "app/record_copy.hpp"

#include <fmt/format.h>

#include "app/run_control.hpp"
#include "app/selection_lists.hpp"
#include "app/timeline_moves.hpp"
#include "summary/record_json.hpp"
#include "text/base64.hpp"
#include "text/clean_text.hpp"

namespace vw {

namespace {

// The key is cleaned for the label shown to the user, while the file stem is built from the key as
// it stands.
SelectedRecord of_call(const CallRecord& call) {
    return SelectedRecord{"call " + clean_text(call.key), export_file_stem("call", call.key), call_json(call)};
}

SelectedRecord of_run(const AgentRun& run) {
    return SelectedRecord{"run " + clean_text(run.key), export_file_stem("run", run.key), run_json(run)};
}

SelectedRecord of_step(const AgentRun& run, const StepRecord& step) {
    // The step's own number `n` names it, not its position in the run: for 3 the label starts
    // "step 3 of run" and the stem ends in "-step-3".
    const std::string n = std::to_string(step.n);
    return SelectedRecord{"step " + n + " of run " + clean_text(run.key),
                          export_file_stem("run", run.key) + "-step-" + n, step_json(run, step)};
}

constexpr const char* nothing_selected = "Select a call or an agent run first.";

// A size too large to copy, in the units a user reads: 80 KB, 10.0 MB.
std::string size_text(std::size_t bytes) {
    if (bytes >= 1000 * 1000) return fmt::format("{:.1f} MB", static_cast<double>(bytes) / 1e6);
    // Adding 500 rounds to the nearest thousand: 80,400 bytes give 80 KB and 80,500 give 81 KB.
    // Just below a million this can read 1000 KB.
    return fmt::format("{} KB", (bytes + 500) / 1000);
}

}  // namespace

// Builds the label, file stem and JSON anew from the state on each call, for copy and export
// alike. What counts as selected depends on the screen; a screen without records, or a selection
// that finds none, gives nothing.
std::optional<SelectedRecord> selected_record(const App& app) {
    switch (app.screen) {
        case Screen::Calls:
            if (const CallRecord* call = current_call(app)) return of_call(*call);
            return std::nullopt;
        case Screen::Agents:
            // In the run's steps, the step under the cursor; else the run.
            if (const AgentRun* run = current_run(app)) {
                if (const StepRecord* step = selected_step(app)) return of_step(*run, *step);
                return of_run(*run);
            }
            return std::nullopt;
        case Screen::Overview: {
            const RowKey* key = app.rows.selected ? &*app.rows.selected : nullptr;
            // The Overview has no default here: a row must be marked. Its key is then looked up in
            // the state, and a key of another kind, or one no longer found, falls through to none.
            if (key == nullptr) return std::nullopt;
            if (key->kind == RowKey::Kind::Call) {
                if (const CallRecord* call = app.state.find_call(key->text)) return of_call(*call);
            } else if (key->kind == RowKey::Kind::Run) {
                if (const AgentRun* run = app.state.find_run(key->text)) return of_run(*run);
            }
            return std::nullopt;
        }
        case Screen::Timeline: {
            const TimelineRows& rows = timeline_rows(app);
            const auto at = current_timeline_position(rows, app.timeline.rows.selected);
            if (!at) return std::nullopt;
            const TimelineRow& row = rows.rows()[*at];
            // A timeline row without a call must have a run, since that pointer is followed
            // unchecked.
            return row.call != nullptr ? of_call(*row.call) : of_run(*row.run);
        }
        case Screen::Summary:
        case Screen::Output: return std::nullopt;
    }
    return std::nullopt;
}

void copy_selected(App& app, MonoTime now) {
    std::optional<SelectedRecord> record = selected_record(app);
    if (!record) {
        set_status(app, nothing_selected, now);
        return;
    }
    // The limit applies to the encoded text, which is about a third larger than the JSON because
    // base64 turns 3 bytes into 4 characters. The message gives the JSON's own size.
    if (base64_size(record->json.size()) > clipboard_base64_limit) {
        set_status(app,
                   fmt::format("Too large for the terminal's clipboard ({}); e saves it to a file",
                               size_text(record->json.size())),
                   now);
        return;
    }
    // The message must be formatted before the JSON is moved into the clipboard field, as it still
    // reads the JSON's size.
    set_status(app,
               fmt::format("Sent {} to the terminal's clipboard ({} bytes; e saves it to a file)", record->what,
                           record->json.size()),
               now);
    app.clipboard = std::move(record->json);
}

void export_selected(App& app, MonoTime now) {
    std::optional<SelectedRecord> record = selected_record(app);
    if (!record) {
        set_status(app, nothing_selected, now);
        return;
    }
    // No size limit applies here, which is why the copy messages point to this way out. The record
    // is moved into the request, replacing one already there.
    app.file_export = FileExport{std::move(record->what), std::move(record->stem), std::move(record->json)};
}

// `saved` decides whether the second argument is read as a path or as a reason. It is cleaned here
// because it comes in raw, while `what` had its key cleaned when the record was built.
std::string export_status(const FileExport& file, const std::string& path_or_reason, bool saved) {
    if (saved) return fmt::format("Saved {} as JSON to {}", file.what, clean_text(path_or_reason));
    return fmt::format("Can't save {}: {}", file.what, clean_text(path_or_reason));
}

}  // namespace vw
