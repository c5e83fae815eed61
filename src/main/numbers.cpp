// Strict number readers: the syntax is checked here, the float conversion is left to the C library.
#include "main/numbers.hpp"

#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <limits>
#include <string>

namespace vw {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool equals_ignoring_case(std::string_view text, std::string_view lower_word) {
    if (text.size() != lower_word.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower_word[i]) return false;
    }
    return true;
}

// Splits an optional sign off the front; returns true for a minus.
bool take_sign(std::string_view& text) {
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        const bool negative = text[0] == '-';
        text.remove_prefix(1);
        return negative;
    }
    return false;
}

bool is_infinity_word(std::string_view w) {
    return equals_ignoring_case(w, "inf") || equals_ignoring_case(w, "infinity");
}

bool is_decimal_body(std::string_view s) {
    size_t i = 0;
    size_t digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t exponent_digits = 0;
        while (i < s.size() && is_digit(s[i])) ++i, ++exponent_digits;
        if (exponent_digits == 0) return false;
    }
    return i == s.size();
}

}  // namespace

bool is_decimal_float(std::string_view text) {
    take_sign(text);
    return is_infinity_word(text) || equals_ignoring_case(text, "nan") || is_decimal_body(text);
}

std::optional<double> parse_decimal_float(std::string_view text) {
    if (!is_decimal_float(text)) return std::nullopt;
    std::string_view body = text;
    const double sign = take_sign(body) ? -1.0 : 1.0;
    if (is_infinity_word(body)) return std::copysign(std::numeric_limits<double>::infinity(), sign);
    if (equals_ignoring_case(body, "nan")) return std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);

    // The syntax is already checked, so strtod reads the whole text; a private "C" locale keeps
    // the decimal point a "." whatever the process locale is. On overflow strtod gives
    // +-HUGE_VAL (infinity) and on underflow the nearest subnormal or zero, as wanted.
    const std::string copy(text);
    locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (c_locale == static_cast<locale_t>(nullptr)) return std::nullopt;
    char* end = nullptr;
    const double value = ::strtod_l(copy.c_str(), &end, c_locale);
    ::freelocale(c_locale);
    if (end != copy.c_str() + copy.size()) return std::nullopt;
    return value;
}

Result<std::uint16_t> parse_u16(std::string_view text) {
    if (text.empty()) return Error("cannot parse integer from empty string");
    if (text[0] == '+') {
        text.remove_prefix(1);
        if (text.empty()) return Error("invalid digit found in string");
    }
    std::uint32_t value = 0;
    for (const char c : text) {
        if (!is_digit(c)) return Error("invalid digit found in string");
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value > 65535) return Error("number too large to fit in target type");
    }
    return static_cast<std::uint16_t>(value);
}

}  // namespace vw
