// Time stamps of session records: "YYYY-MM-DDTHH:MM:SS" with an optional "Z" or "+HH:MM" offset.
#pragma once

#include <string_view>

namespace vw {

// Seconds since 1970-01-01T00:00:00 UTC (whole seconds); 0 when the text is not in that form.
double parse_time(std::string_view s);

}  // namespace vw
