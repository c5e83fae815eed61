// The Summary screen: the run report as the dashboard's body, its table rows selectable, with the
// colours of the report's line styles.
#pragma once

#include <cstdint>

#include "app/action.hpp"
#include "app/app.hpp"
#include "kit/palette.hpp"
#include "kit/style.hpp"
#include "summary/run_report.hpp"

namespace vw {

// How the screen shows a report line of `style` in `palette`.
Style report_line_style(ReportStyle style, Palette palette);
// The same, with the run's palette.
Style report_line_style(ReportStyle style);

// The report lines that fit in `height` rows from line `top` on (held to the last place where the
// report still fills the body, which the body gives as its scroll limit): a three-cell prefix,
// " ▸ " on the selected row, and the text in its line style; table rows carry Select targets.
// `report` must outlive the body, whose spans borrow its texts.
// The report's table rows, every one and not only those a body shows, with their lines: what the
// Summary's selection moves through.
std::vector<ViewRow> summary_rows(const ReportLines& report);

Body summary_body(const ReportLines& report, const std::optional<RowKey>& selected, std::uint16_t height,
                  std::size_t top = 0);

}  // namespace vw
