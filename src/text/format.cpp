// Durations, ages and shares as the screens, plain mode and the report print them.
#include "text/format.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace vw {

namespace {

constexpr double two_pow_64 = 18446744073709551616.0;
constexpr double two_pow_63 = 9223372036854775808.0;

// Formats into a stack buffer; every text here is short, so the result string is the only allocation
// (and fits the small-string buffer in most cases).
template <typename... Args>
std::string small_format(fmt::format_string<Args...> f, Args&&... args) {
    char buf[128];
    const auto r = fmt::format_to_n(buf, sizeof buf, f, std::forward<Args>(args)...);
    return std::string(buf, std::min(r.size, sizeof buf));
}

// `value` with `decimals` digits after the point, as "{:.Nf}" writes it: both round the exact
// binary value to the nearest, ties to even. std::to_chars does it in half the time of a format
// string read at run time, a share of every plain line. Finite values only.
void append_fixed(std::string& out, double value, int decimals) {
    char buf[400];  // the longest finite double written out in full, with its decimals
    const auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals).ptr;
    out.append(buf, end);
}

}  // namespace

uint64_t saturate_u64(double v) {
    if (!(v > 0.0)) return 0;  // NaN, zero and negatives
    if (v >= two_pow_64) return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(v);
}

int64_t saturate_i64(double v) {
    if (std::isnan(v)) return 0;
    if (v >= two_pow_63) return std::numeric_limits<int64_t>::max();
    if (v < -two_pow_63) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

void append_duration(std::string& out, double x) {
    if (!(x >= 0.0) || std::isinf(x)) {
        out += '-';
        return;
    }
    x += 0.0;  // -0 prints as 0
    if (x < 1.0) {
        append_fixed(out, x * 1000.0, 0);
        out += "ms";
        return;
    }
    if (x < 60.0) {
        append_fixed(out, x, 1);
        out += 's';
        return;
    }

    uint64_t m = saturate_u64(std::floor(x / 60.0));
    double r = x - static_cast<double>(m) * 60.0;
    // The division may round up to the next whole minute (a rest just below 0) and, far beyond 2^53
    // seconds or once the minutes saturate, the rest is noise: keep it a valid rest of a minute.
    if (!(r >= 0.0)) r = 0.0;
    if (r >= 60.0) r = std::nextafter(60.0, 0.0);

    std::string rest;
    append_fixed(rest, r, 1);
    if (rest.size() < 4) rest.insert(0, 4 - rest.size(), '0');  // "5.4" as "05.4"
    // A rest that rounds up to a whole minute carries into the minutes (119.97 s is 2m00.0s).
    if (rest == "60.0") {
        if (m != std::numeric_limits<uint64_t>::max()) ++m;
        rest = "00.0";
    }
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, m).ptr);
    out += 'm';
    out += rest;
    out += 's';
}

std::string format_duration(double x) {
    std::string out;
    append_duration(out, x);
    return out;
}

std::string format_age(double a) {
    if (a < 0.0) a = 0.0;
    if (a < 5.0) return "just now";
    if (a < 60.0) return small_format("{}s ago", saturate_u64(a));
    if (a < 3600.0) return small_format("{}m ago", saturate_u64(a / 60.0));
    if (a < 86400.0) return small_format("{}h ago", saturate_u64(a / 3600.0));
    return small_format("{}d ago", saturate_u64(a / 86400.0));
}

std::string format_percent(double f) {
    const double v = f * 100.0;
    if (std::isnan(v)) return "-";
    std::string s = fmt::format("{:.0f}%", v);
    // A small negative share rounds to zero: print it without a sign.
    if (s == "-0%") s = "0%";
    return s;
}

void append_time_of_day(std::string& out, double t) {
    constexpr int64_t day_seconds = 86400;
    int64_t s = saturate_i64(t) % day_seconds;
    if (s < 0) s += day_seconds;
    const int64_t parts[] = {s / 3600, s / 60 % 60, s % 60};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) out += ':';
        out += static_cast<char>('0' + parts[i] / 10);
        out += static_cast<char>('0' + parts[i] % 10);
    }
}

std::string format_time_of_day(double t) {
    std::string out;
    append_time_of_day(out, t);
    return out;
}

}  // namespace vw
