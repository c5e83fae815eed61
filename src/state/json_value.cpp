// Last-wins lookups, sorted members, number classification and the compact JSON writer.
#include "state/json_value.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <system_error>

namespace vw {

namespace dom = simdjson::dom;

std::optional<JsonValue> find_member(JsonObject object, std::string_view key) {
    std::optional<JsonValue> found;
    for (dom::key_value_pair field : object) {
        // No early exit on a match: a later member of the same name overwrites the earlier one, so
        // {"a":1,"a":2} gives 2 for "a".
        if (field.key == key) found = field.value;
    }
    return found;
}

std::optional<std::string_view> big_integer_text(JsonValue value) {
    if (value.type() != dom::element_type::DOUBLE) return std::nullopt;
    const auto bits = std::bit_cast<std::uint64_t>(value.get_double().value_unsafe());
    // Bits 51 to 63 must equal the tag exactly, which an infinity or a finite float fails. Low
    // bits of zero mean a NaN that carries no address, so nothing is dereferenced for it.
    if ((bits & ~big_integer_address_mask) != big_integer_tag || (bits & big_integer_address_mask) == 0) {
        return std::nullopt;
    }
    // The reader ends each text with a NUL.
    return std::string_view(
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the reader keeps the text's address in the double's bits
        reinterpret_cast<const char*>(static_cast<std::uintptr_t>(bits & big_integer_address_mask)));
}

bool is_non_negative_integer(JsonValue value) {
    if (as_non_negative_integer(value)) return true;
    const std::optional<std::string_view> big = big_integer_text(value);
    // front() needs a text that is not empty; the reader marks only integers that have digits.
    return big && big->front() != '-';
}

std::optional<std::uint32_t> big_low_32_bits(JsonValue value) {
    const std::optional<std::string_view> big = big_integer_text(value);
    // The sign has to be ruled out here, because low_32_bits_of_digits() would take '-' for a
    // digit.
    if (!big || big->front() == '-') return std::nullopt;
    return low_32_bits_of_digits(*big);
}

// The value must already be known to hold a float, since the fallback reads it unchecked;
// as_number() calls this only after its own read succeeded.
double nan_number(JsonValue value) {
    const std::optional<std::string_view> big = big_integer_text(value);
    return big ? integer_text_number(*big) : value.get_double().value_unsafe();
}

std::uint32_t low_32_bits_of_digits(std::string_view digits) {
    // The remainder by 2^32, digit by digit: unsigned arithmetic wraps at exactly that.
    std::uint32_t low = 0;
    // Dropping the high bits at each step is harmless, as they cannot affect the low bits of a
    // later product or sum. So 4294967297 gives 1 and 18446744073709551616 gives 0.
    for (char c : digits) low = low * 10u + static_cast<std::uint32_t>(c - '0');
    return low;
}

double integer_text_number(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    // from_chars, not strtod: the program sets a locale.
    double v = 0;
    const std::from_chars_result read = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars leaves v untouched when out of range, so without this line a huge integer would
    // read as 0. An integer's text cannot underflow, so out of range means too large here.
    if (read.ec == std::errc::result_out_of_range) v = std::numeric_limits<double>::infinity();
    return negative ? -v : v;
}

namespace {

void append_json_string(std::string& out, std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t run = 0;  // start of the bytes not yet copied
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Unsigned, so that UTF-8 bytes from 0x80 up are not negative, and thus below 0x20, where
        // char is signed. They are copied as they are.
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(s.data() + run, i - run);
        run = i + 1;
        out.push_back('\\');
        switch (c) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case '\b': out.push_back('b'); break;
            case '\f': out.push_back('f'); break;
            case '\n': out.push_back('n'); break;
            case '\r': out.push_back('r'); break;
            case '\t': out.push_back('t'); break;
            default:
                out.append("u00");
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 0xF]);
        }
    }
    out.append(s.data() + run, s.size() - run);
    out.push_back('"');
}

template <typename T>
void append_integer(std::string& out, T v) {
    // The longest 64-bit integers take 20 characters, sign included. to_chars writes no NUL, so
    // r.ptr marks the end.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void append_double(std::string& out, double v) {
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string_view text(buf, static_cast<std::size_t>(r.ptr - buf));
    out.append(text);
    // Keep a float recognisable as one: the shortest form of 2.0 is "2".
    if (text.find_first_of(".en") == std::string_view::npos) out.append(".0");
}

}  // namespace

void append_compact_json(std::string& out, JsonValue value) {
    switch (value.type()) {
        case dom::element_type::OBJECT: {
            out.push_back('{');
            bool first = true;
            // Sorting and dropping repeats makes the text independent of member order:
            // {"b":1,"a":2,"b":3} gives {"a":2,"b":3}.
            for_each_sorted_member(value.get_object().value_unsafe(), [&](std::string_view key, JsonValue member) {
                if (!first) out.push_back(',');
                first = false;
                append_json_string(out, key);
                out.push_back(':');
                append_compact_json(out, member);
            });
            out.push_back('}');
            break;
        }
        case dom::element_type::ARRAY: {
            out.push_back('[');
            bool first = true;
            JsonArray array = value.get_array().value_unsafe();
            for (JsonValue item : array) {
                if (!first) out.push_back(',');
                first = false;
                append_compact_json(out, item);
            }
            out.push_back(']');
            break;
        }
        case dom::element_type::STRING: append_json_string(out, value.get_string().value_unsafe()); break;
        case dom::element_type::INT64: append_integer(out, value.get_int64().value_unsafe()); break;
        case dom::element_type::UINT64: append_integer(out, value.get_uint64().value_unsafe()); break;
        case dom::element_type::DOUBLE:
            // Tested before the float is written, because the placeholder is a NaN and would print
            // as nan, which is not JSON.
            if (const std::optional<std::string_view> big = big_integer_text(value)) {
                out.append(*big);
            } else {
                // The stored float is written without as_number(), so a number beyond the float
                // range shows as 1.7976931348623157e+308 and not as inf.
                append_double(out, value.get_double().value_unsafe());
            }
            break;
        case dom::element_type::BOOL: out.append(value.get_bool().value_unsafe() ? "true" : "false"); break;
        case dom::element_type::NULL_VALUE: out.append("null"); break;
    }
}

std::string compact_json(JsonValue value) {
    std::string out;
    append_compact_json(out, value);
    return out;
}

}  // namespace vw
