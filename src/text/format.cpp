// Durations, ages and shares as the screens, plain mode and the report print them.
#include "text/format.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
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

// `value` in tenths, rounded to the nearest as judged on its exact binary value, ties to even (as
// "{:.1f}" rounds), for a value from 0 to below 64. Done in integers: a duration is part of most
// plain lines, and a general float formatter costs several times more.
std::uint64_t tenths_of(double value) {
    // Below 1/16 it rounds to 0.1 from the double nearest 0.05 on, which lies above 0.05.
    if (value < 0.0625) return value >= 0.05 ? 1 : 0;
    const auto bits = std::bit_cast<std::uint64_t>(value);
    constexpr std::uint64_t hidden = std::uint64_t{1} << 52;
    // value = mantissa * 2^-shift exactly, with shift from 47 to 56 here
    const std::uint64_t mantissa = (bits & (hidden - 1)) | hidden;
    const int shift = 1075 - static_cast<int>(bits >> 52);
    const std::uint64_t scaled = mantissa * 10;  // below 2^57
    std::uint64_t tenths = scaled >> shift;
    const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && (tenths & 1) != 0)) ++tenths;
    return tenths;
}

// "00" to "99": two digits at once.
constexpr auto digit_pairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// The two digits of `n` (below 100) at `to`.
void put_two_digits(char* to, std::uint64_t n) { std::memcpy(to, &digit_pairs[2 * n], 2); }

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
        // Below 1000: the whole part and the fraction are exact, and the fraction alone decides
        // the rounding (to nearest, ties to even) without a call into the maths library.
        const double ms = x * 1000.0;
        auto whole = static_cast<std::uint64_t>(ms);
        const double fraction = ms - static_cast<double>(whole);
        if (fraction > 0.5 || (fraction == 0.5 && (whole & 1) != 0)) ++whole;
        append_number(out, whole);
        out += "ms";
        return;
    }
    if (x < 60.0) {
        const std::uint64_t tenths = tenths_of(x);
        append_number(out, tenths / 10);
        const char rest[] = {'.', static_cast<char>('0' + tenths % 10), 's'};
        out.append(rest, sizeof rest);
        return;
    }

    uint64_t m = saturate_u64(std::floor(x / 60.0));
    double r = x - static_cast<double>(m) * 60.0;
    // The division may round up to the next whole minute (a rest just below 0) and, far beyond 2^53
    // seconds or once the minutes saturate, the rest is noise: keep it a valid rest of a minute.
    if (!(r >= 0.0)) r = 0.0;
    if (r >= 60.0) r = std::nextafter(60.0, 0.0);

    std::uint64_t tenths = tenths_of(r);
    // A rest that rounds up to a whole minute carries into the minutes (119.97 s is 2m00.0s).
    if (tenths == 600) {
        if (m != std::numeric_limits<uint64_t>::max()) ++m;
        tenths = 0;
    }
    append_number(out, m);
    // "m05.4s": the rest zero-padded to two digits before the point
    char rest[] = {'m', '0', '0', '.', static_cast<char>('0' + tenths % 10), 's'};
    put_two_digits(rest + 1, tenths / 10);
    out.append(rest, sizeof rest);
}

void append_number(std::string& out, uint64_t n) {
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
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
    const auto second_of_day = static_cast<std::uint64_t>(s);
    char text[] = "hh:mm:ss";
    put_two_digits(text, second_of_day / 3600);
    put_two_digits(text + 3, second_of_day / 60 % 60);
    put_two_digits(text + 6, second_of_day % 60);
    out.append(text, sizeof text - 1);
}

std::string format_time_of_day(double t) {
    std::string out;
    append_time_of_day(out, t);
    return out;
}

}  // namespace vw
