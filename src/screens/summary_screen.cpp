#include "screens/summary_screen.hpp"

#include <algorithm>

#include "kit/no_color.hpp"
#include "kit/palette.hpp"

namespace vw {

Style report_line_style(ReportStyle style, bool no_color) {
    struct Entry {
        std::optional<uint8_t> fg;
        uint8_t attrs;
        uint8_t fallback;  // the attributes that stand in for the colour in no-colour mode
    };
    static constexpr Entry table[] = {
        {std::nullopt, kBold, kBold},  // Head
        {215, kBold, kBold},           // Section
        {245, kBold, kBold | kDim},    // Headings
        {std::nullopt, 0, 0},          // Row
        {221, 0, kBold},               // FailedRow
        {245, 0, kDim},                // Note
        {std::nullopt, 0, 0},          // Empty
    };
    const auto i = static_cast<size_t>(style);
    if (i >= std::size(table)) return Style{};
    const Entry& e = table[i];
    if (no_color) return attr_style(e.fallback);
    return Style{e.fg, std::nullopt, e.attrs};
}

Style report_line_style(ReportStyle style) { return report_line_style(style, no_color()); }

std::string summary_suffix(const EventSource& source) {
    const ProgramRun* program = source.program();
    if (program == nullptr) return {};
    if (const std::optional<int32_t> code = program->exit_code()) {
        return "  ·  the program exited " + std::to_string(*code);
    }
    return "  ·  so far; the program is still running";
}

namespace {

RowKey report_row_key(const ReportRow& row) {
    return row.kind == ReportRow::Kind::Function ? RowKey::function(row.text) : RowKey::run(row.text);
}

}  // namespace

std::vector<ViewRow> summary_rows(const ReportLines& report) {
    std::vector<ViewRow> rows;
    for (size_t i = 0; i < report.size(); ++i) {
        if (report[i].row) rows.push_back(ViewRow{Action::select(report_row_key(*report[i].row)), i});
    }
    return rows;
}

Body summary_body(const ReportLines& report, const std::optional<Action>& selection, std::uint16_t height,
                  std::size_t top) {
    Body body;
    const size_t limit = report.size() > height ? report.size() - height : 0;
    top = std::min(top, limit);
    body.set_scroll_limit(limit);
    const size_t end = std::min<size_t>(report.size(), top + height);
    body.lines().reserve(end - top);
    const RowKey* selected = selection ? selection->row_key() : nullptr;
    for (size_t i = top; i < end; ++i) {
        const ReportLine& r = report[i];
        Span text = Span::borrowed(r.text, report_line_style(r.style));
        if (!r.row) {
            body.push(Line({Span::borrowed("   ", Tone::Plain), std::move(text)}));
            continue;
        }
        RowKey key = report_row_key(*r.row);
        const bool is_selected = selected != nullptr && *selected == key;
        Line line = is_selected
                        ? Line({Span::borrowed(" ▸ ", Tone::Accent), std::move(text)}, look_style(Look::SelectedRow))
                        : Line({Span::borrowed("   ", Tone::Plain), std::move(text)});
        body.push(std::move(line), Action::select(std::move(key)));
    }
    return body;
}

}  // namespace vw
