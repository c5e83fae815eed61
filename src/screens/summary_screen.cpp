/*
 * Turns the finished run report into the rows a body shows and the keys its selection moves
 * through. Both summary_rows and summary_body build keys with report_row_key, so a key taken from
 * one matches the row drawn by the other. Lines without a row are drawn but can't be selected.
 */
#include "screens/summary_screen.hpp"

#include <algorithm>

#include "kit/no_color.hpp"
#include "kit/palette.hpp"

namespace vw {

Style report_line_style(ReportStyle style, Palette palette) {
    // The report's styles are the palette's: its sections in the accent, its column headings as
    // every heading, a failed row as a warning, a note muted.
    switch (style) {
        case ReportStyle::Head: return attr_style(Attr::Bold);
        case ReportStyle::Section: {
            Style s = tone_style(Tone::Accent, palette);
            // Adds bold to whatever attributes the accent tone already has, instead of replacing
            // them.
            s.attrs = static_cast<uint8_t>(s.attrs | Attr::Bold);
            return s;
        }
        case ReportStyle::Headings: return look_style(Look::Heading, palette);
        case ReportStyle::Row: return Style{};
        case ReportStyle::FailedRow: return tone_style(Tone::Warn, palette);
        case ReportStyle::Note: return tone_style(Tone::Muted, palette);
        case ReportStyle::Empty: return Style{};
    }
    // Reached only for a value outside the enumerators; with no default case, compilers can warn
    // when a new style is left out above.
    return Style{};
}

Style report_line_style(ReportStyle style) { return report_line_style(style, run_palette()); }

namespace {

// Any kind other than Function becomes a run key.
RowKey report_row_key(const ReportRow& row) {
    return row.kind == ReportRow::Kind::Function ? RowKey::function(row.text) : RowKey::run(row.text);
}

}  // namespace

std::vector<ViewRow> summary_rows(const ReportLines& report) {
    std::vector<ViewRow> rows;
    for (size_t i = 0; i < report.size(); ++i) {
        // The index stored is the line's place in the whole report, headings and notes included,
        // not its place among the rows.
        if (report[i].row) rows.push_back(ViewRow{report_row_key(*report[i].row), i});
    }
    return rows;
}

Body summary_body(const ReportLines& report, const std::optional<RowKey>& selected, std::uint16_t height,
                  std::size_t top) {
    Body body;
    const size_t limit = report.size() > height ? report.size() - height : 0;
    top = std::min(top, limit);
    body.set_scroll_limit(limit);
    const size_t end = std::min<size_t>(report.size(), top + height);
    body.lines().reserve(end - top);
    for (size_t i = top; i < end; ++i) {
        const ReportLine& r = report[i];
        Span text = Span::borrowed(r.text, report_line_style(r.style));
        if (!r.row) {
            body.push(Line({Span::borrowed("   ", Tone::Plain), std::move(text)}));
            continue;
        }
        RowKey key = report_row_key(*r.row);
        const bool is_selected = selected == key;
        Line line = is_selected
                        ? Line({Span::borrowed(" ▸ ", Tone::Accent), std::move(text)}, look_style(Look::SelectedRow))
                        : Line({Span::borrowed("   ", Tone::Plain), std::move(text)});
        // The key is moved away here, so the comparison with the selection has to come earlier.
        body.push(std::move(line), Action::select(std::move(key)));
    }
    return body;
}

}  // namespace vw
