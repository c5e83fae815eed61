// JSON line parsing over simdjson, with the fallbacks its DOM parser needs to read every line the
// way this program must: exact depth limit and integers beyond 64 bits.
#include "state/json_reader.hpp"

#include <algorithm>
#include <cstring>

#include "fmt/utf8.hpp"

namespace vw {

namespace dom = simdjson::dom;

namespace {

constexpr std::size_t initial_capacity = 4096;

bool is_ascii_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Appends ".0" to every integer literal (outside strings) that a 64-bit integer cannot hold, so
// the parser reads it as a float. Returns false when there is none.
bool rewrite_big_integers(std::string_view in, std::string& out) {
    static constexpr std::string_view max_unsigned = "18446744073709551615";
    static constexpr std::string_view min_signed_digits = "9223372036854775808";
    out.clear();
    bool changed = false;
    std::size_t i = 0;
    const std::size_t n = in.size();
    while (i < n) {
        char c = in[i];
        if (c == '"') {
            std::size_t j = i + 1;
            while (j < n && in[j] != '"') j += (in[j] == '\\') ? 2 : 1;
            j = std::min(j + 1, n);
            out.append(in.substr(i, j - i));
            i = j;
            continue;
        }
        if (c != '-' && !(c >= '0' && c <= '9')) {
            out.push_back(c);
            ++i;
            continue;
        }
        std::size_t start = i;
        bool negative = c == '-';
        if (negative) ++i;
        std::size_t digits_start = i;
        while (i < n && in[i] >= '0' && in[i] <= '9') ++i;
        std::string_view digits = in.substr(digits_start, i - digits_start);
        bool is_float = i < n && (in[i] == '.' || in[i] == 'e' || in[i] == 'E');
        out.append(in.substr(start, i - start));
        if (is_float || digits.empty()) continue;
        std::string_view limit = negative ? min_signed_digits : max_unsigned;
        bool big = digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit);
        if (big) {
            out.append(".0");
            changed = true;
        }
    }
    return changed;
}

}  // namespace

std::string_view trim_white_space(std::string_view s) {
    std::size_t b = 0;
    while (b < s.size()) {
        auto c = static_cast<unsigned char>(s[b]);
        if (c < 0x80) {
            if (!is_ascii_space(c)) break;
            ++b;
            continue;
        }
        std::size_t p = b;
        char32_t cp = decode_utf8(s, p);
        if (!is_white_space(cp)) break;
        b = p;
    }
    std::size_t e = s.size();
    while (e > b) {
        auto c = static_cast<unsigned char>(s[e - 1]);
        if (c < 0x80) {
            if (!is_ascii_space(c)) break;
            --e;
            continue;
        }
        // Step back to the lead byte of the last code point (at most three continuation bytes).
        std::size_t start = e - 1;
        for (int k = 0; k < 3 && start > b && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80; ++k)
            --start;
        std::size_t p = start;
        char32_t cp = decode_utf8(s.substr(0, e), p);
        if (p != e || !is_white_space(cp)) break;
        e = start;
    }
    return s.substr(b, e - b);
}

std::size_t json_depth(JsonValue value) {
    std::size_t deepest = 0;
    switch (value.type()) {
        case dom::element_type::ARRAY: {
            JsonArray array = value.get_array().value_unsafe();
            for (JsonValue item : array) deepest = std::max(deepest, json_depth(item));
            return deepest + 1;
        }
        case dom::element_type::OBJECT: {
            JsonObject object = value.get_object().value_unsafe();
            for (dom::key_value_pair field : object) deepest = std::max(deepest, json_depth(field.value));
            return deepest + 1;
        }
        default:
            return 0;
    }
}

JsonReader::JsonReader() {
    // A failure here is not fatal: parse_padded() allocates again before the first parse.
    if (parser_.allocate(initial_capacity, max_json_depth) != simdjson::SUCCESS) return;
}

JsonReader::JsonReader(JsonReader&&) noexcept = default;
JsonReader& JsonReader::operator=(JsonReader&&) noexcept = default;
JsonReader::~JsonReader() = default;

std::optional<JsonValue> JsonReader::parse_line(std::string_view line) {
    // The usual line is an object with nothing around it: no trimming to do.
    if (line.size() >= 2 && line.front() == '{' && line.back() == '}') return parse(line);
    return parse(trim_white_space(line));
}

std::optional<JsonValue> JsonReader::parse(std::string_view text) {
    // simdjson 3.0 reports an integer beyond 64 bits as a number error; such a line is still
    // valid JSON, so read those integers as floats and try again.
    simdjson::error_code error = simdjson::SUCCESS;
    const dom::parser* parsed = parse_padded(text, error);
    if (!parsed && error == simdjson::NUMBER_ERROR && rewrite_big_integers(text, rewritten_)) {
        parsed = parse_padded(rewritten_, error);
    }
    if (!parsed) return std::nullopt;
    return parsed->doc.root();
}

const dom::parser* JsonReader::parse_padded(std::string_view text, simdjson::error_code& error) {
    const std::size_t needed = text.size() + simdjson::SIMDJSON_PADDING;
    if (needed > buffer_size_) {
        std::size_t size = std::max(needed, buffer_size_ * 2);
        buffer_ = std::make_unique<char[]>(size);
        buffer_size_ = size;
    }
    // The padding only has to be readable: it was zeroed when allocated and later holds
    // bytes of earlier lines, which the parser never takes for part of this one.
    if (!text.empty()) std::memcpy(buffer_.get(), text.data(), text.size());

    if (text.size() > parser_.capacity() || parser_.max_depth() != max_json_depth) {
        // Grow geometrically so that slowly lengthening lines do not reallocate every time.
        std::size_t capacity = std::max(text.size(), parser_.capacity() * 2);
        if (parser_.allocate(capacity, max_json_depth) != simdjson::SUCCESS) {
            error = simdjson::MEMALLOC;
            return nullptr;
        }
    }
    error = parser_.parse(buffer_.get(), text.size(), false).error();
    if (error == simdjson::SUCCESS) return &parser_;
    if (error != simdjson::DEPTH_ERROR) return nullptr;

    // The parser does not count an empty innermost array or object as a level, so its limit is
    // one level off for some shapes. Parse again with room for one more level and measure.
    if (!deep_) {
        deep_ = std::make_unique<dom::parser>();
    }
    if (deep_->capacity() < text.size() || deep_->max_depth() != max_json_depth + 1) {
        if (deep_->allocate(std::max(text.size(), initial_capacity), max_json_depth + 1) != simdjson::SUCCESS) {
            error = simdjson::MEMALLOC;
            return nullptr;
        }
    }
    error = deep_->parse(buffer_.get(), text.size(), false).error();
    if (error != simdjson::SUCCESS) return nullptr;
    if (json_depth(deep_->doc.root()) > max_json_depth) {
        error = simdjson::DEPTH_ERROR;
        return nullptr;
    }
    return deep_.get();
}

}  // namespace vw
