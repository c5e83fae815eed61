// Session-record time stamps to Unix seconds, with whole-second precision.
#include "text/parse_time.hpp"

#include <cstdint>

namespace vw {

namespace {

// A field of fixed width: an optional sign, then at least one ASCII digit and nothing else.
bool read_field(std::string_view f, int64_t& out) {
    size_t i = 0;
    bool neg = false;
    if (!f.empty() && (f[0] == '+' || f[0] == '-')) {
        neg = f[0] == '-';
        i = 1;
    }
    if (i >= f.size()) return false;
    int64_t v = 0;
    for (; i < f.size(); ++i) {
        if (f[i] < '0' || f[i] > '9') return false;
        v = v * 10 + (f[i] - '0');
    }
    out = neg ? -v : v;
    return true;
}

int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

// Days from 1970-01-01 to a proleptic Gregorian date. Months outside 1..12 carry into the year and
// days outside the month run on into the neighbouring months, so no field is range-checked.
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
    y += floor_div(m - 1, 12);
    m = m - 12 * floor_div(m - 1, 12);  // now 1..12
    y -= m <= 2 ? 1 : 0;
    const int64_t era = floor_div(y, 400);
    const int64_t yoe = y - era * 400;                                   // [0, 399]
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;  // day of the March-based year
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

}  // namespace

double parse_time(std::string_view s) {
    if (s.size() < 19 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':') return 0.0;
    int64_t year, month, day, hour, minute, second;
    if (!read_field(s.substr(0, 4), year) || !read_field(s.substr(5, 2), month) || !read_field(s.substr(8, 2), day) ||
        !read_field(s.substr(11, 2), hour) || !read_field(s.substr(14, 2), minute) ||
        !read_field(s.substr(17, 2), second))
        return 0.0;

    int64_t correction = 0;
    const std::string_view rest = s.substr(19);
    if (rest.empty() || rest == "Z") {
        correction = 0;
    } else if (rest[0] == '+' || rest[0] == '-') {
        int digits[4];
        int count = 0;
        for (size_t i = 1; i < rest.size() && count < 4; ++i)
            if (rest[i] >= '0' && rest[i] <= '9') digits[count++] = rest[i] - '0';
        if (count < 4) return 0.0;
        const int64_t offset = (digits[0] * 10 + digits[1]) * 3600 + (digits[2] * 10 + digits[3]) * 60;
        correction = rest[0] == '+' ? -offset : offset;
    } else {
        return 0.0;
    }

    const int64_t t = days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second + correction;
    return static_cast<double>(t);
}

}  // namespace vw
