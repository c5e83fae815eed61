// JSON line parsing over simdjson, with the fallbacks its DOM parser needs to read every line the
// way this program must: exact depth limit, integers beyond 64 bits, numbers beyond the float
// range and lone surrogate escapes.
#include "state/json_reader.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "text/utf8.hpp"

namespace vw {

namespace dom = simdjson::dom;

namespace {

constexpr std::size_t initial_capacity = 4096;
// Buffers larger than this are given back after the line that needed them.
constexpr std::size_t kept_capacity = std::size_t{1} << 20;

bool is_ascii_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The literal of the largest finite double: a number beyond the float range is read as this, and
// the number readers take it for infinity.
constexpr std::string_view largest_double = "1.7976931348623157e308";

// The length of the JSON number at the start of `s` (after its sign), or 0 when `s` does not
// start with one. Sets `integer` when it has neither fraction nor exponent, and `order` to the
// decimal exponent of its first significant digit (0 when all its digits are zeros).
std::size_t json_number(std::string_view s, bool& integer, std::int64_t& order) {
    const std::size_t n = s.size();
    auto digit = [&](std::size_t k) { return k < n && s[k] >= '0' && s[k] <= '9'; };
    std::size_t i = 0;
    if (!digit(0)) return 0;
    if (s[0] == '0') {
        i = 1;
    } else {
        while (digit(i)) ++i;
    }
    const std::size_t int_end = i;
    std::size_t frac_begin = i;
    std::size_t frac_end = i;
    if (i < n && s[i] == '.') {
        frac_begin = ++i;
        while (digit(i)) ++i;
        frac_end = i;
        if (frac_end == frac_begin) return 0;
    }
    std::int64_t exponent = 0;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool minus = false;
        if (i < n && (s[i] == '+' || s[i] == '-')) minus = s[i++] == '-';
        if (!digit(i)) return 0;
        // Saturated far beyond any double's exponent, and far from overflowing once digit counts are added.
        for (; digit(i); ++i) exponent = std::min<std::int64_t>(exponent * 10 + (s[i] - '0'), 1'000'000'000);
        if (minus) exponent = -exponent;
    }
    integer = int_end == i;
    order = 0;
    if (s[0] != '0') {
        order = static_cast<std::int64_t>(int_end) - 1 + exponent;
    } else {
        for (std::size_t k = frac_begin; k < frac_end; ++k) {
            if (s[k] != '0') {
                order = exponent - static_cast<std::int64_t>(k - frac_begin + 1);
                break;
            }
        }
    }
    return i;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of the escape \uXXXX at `at` (its backslash), or -1 when there is none there.
int unicode_escape(std::string_view s, std::size_t at) {
    if (at + 6 > s.size() || s[at] != '\\' || s[at + 1] != 'u') return -1;
    int unit = 0;
    for (std::size_t k = at + 2; k < at + 6; ++k) {
        const int digit = hex_digit(s[k]);
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

bool is_high_surrogate(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Copies the string at `in[i]` (its opening quote) to just past its closing quote, and returns
// where it ends. A surrogate escape that is not half of a pair becomes \ufffd, the replacement
// character, as a decoder of UTF-16 reads it: the parser refuses it, though it is valid JSON (a
// Python program writes one for a file name that is not valid in its encoding). Sets `changed`
// when it repairs one.
std::size_t copy_string(std::string_view in, std::size_t i, std::string& out, bool& changed) {
    const std::size_t n = in.size();
    std::size_t j = i + 1;
    std::size_t run = i;  // start of the bytes not yet copied
    while (j < n && in[j] != '"') {
        if (in[j] != '\\') {
            ++j;
            continue;
        }
        const int unit = unicode_escape(in, j);
        if (unit < 0) {
            j += 2;
            continue;
        }
        if (is_high_surrogate(unit) && is_low_surrogate(unicode_escape(in, j + 6))) {
            j += 12;
            continue;
        }
        if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
            out.append(in.substr(run, j - run));
            out.append("\\ufffd");
            changed = true;
            run = j + 6;
        }
        j += 6;
    }
    j = std::min(j + 1, n);
    out.append(in.substr(run, j - run));
    return j;
}

}  // namespace

// Rewrites what the parser refuses although it is valid JSON, outside strings and in them: a
// number beyond the float range becomes the largest finite double of its sign; an integer that
// 64 bits cannot hold becomes the float 0.0, its text kept in big_texts_ and its place among the
// line's numbers in big_marks_, for mark_big_integers() to find after the parse; a surrogate
// escape that is not half of a pair becomes \ufffd. Returns false when there is none. Tiny numbers
// stay: the parser reads them as zero.
bool JsonReader::rewrite_refused(std::string_view in) {
    static constexpr std::string_view max_unsigned = "18446744073709551615";
    static constexpr std::string_view min_signed_digits = "9223372036854775808";
    std::string& out = rewritten_;
    out.clear();
    big_texts_.clear();
    big_marks_.clear();
    bool changed = false;
    std::size_t numbers = 0;  // number literals so far, as the parser's tape will hold them
    std::size_t i = 0;
    const std::size_t n = in.size();
    while (i < n) {
        char c = in[i];
        if (c == '"') {
            i = copy_string(in, i, out, changed);
            continue;
        }
        if (c != '-' && !(c >= '0' && c <= '9')) {
            out.push_back(c);
            ++i;
            continue;
        }
        const std::size_t start = i;
        const bool negative = c == '-';
        if (negative) ++i;
        bool integer = false;
        std::int64_t order = 0;
        const std::size_t length = json_number(in.substr(i), integer, order);
        if (length == 0) {
            // Not a JSON number: copied as it is, for the parser to refuse.
            while (i < n && ((in[i] >= '0' && in[i] <= '9') || in[i] == '.' || in[i] == 'e' || in[i] == 'E' ||
                             in[i] == '+' || in[i] == '-')) {
                ++i;
            }
            out.append(in.substr(start, i - start));
            continue;
        }
        const std::string_view digits = in.substr(i, length);
        i += length;
        ++numbers;
        const std::string_view limit = negative ? min_signed_digits : max_unsigned;
        if (integer && (digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit))) {
            big_marks_.push_back({numbers - 1, big_texts_.size()});
            const std::string_view text = in.substr(start, i - start);
            big_texts_.insert(big_texts_.end(), text.begin(), text.end());
            big_texts_.push_back('\0');
            out.append("0.0");
            changed = true;
            continue;
        }
        // from_chars, not strtod: the program sets a locale. It reports both overflow and underflow
        // as out of range; a number of order 0 or more cannot underflow.
        double value = 0;
        const std::from_chars_result read = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (read.ec == std::errc::result_out_of_range && order >= 0) {
            if (negative) out.push_back('-');
            out.append(largest_double);
            changed = true;
            continue;
        }
        out.append(in.substr(start, i - start));
    }
    return changed;
}

// Puts the mark of each big integer (see big_integer_text) where the parse of the rewritten text
// holds its placeholder: the parser's tape lists every number in the order of the text, each as
// a type word and a value word. False when a placeholder is not where it should be.
bool JsonReader::mark_big_integers(dom::parser& parser) const {
    if (big_marks_.empty()) return true;
    std::uint64_t* tape = parser.doc.tape.get();
    constexpr std::uint64_t payload = (std::uint64_t{1} << 56) - 1;
    const std::size_t end = static_cast<std::size_t>(tape[0] & payload);  // the root's word says where it ends
    std::size_t number = 0;
    auto mark = big_marks_.begin();
    for (std::size_t i = 1; i < end && mark != big_marks_.end(); ++i) {
        const char type = static_cast<char>(tape[i] >> 56);
        if (type != 'l' && type != 'u' && type != 'd') continue;
        if (number++ == mark->number) {
            if (type != 'd' || tape[i + 1] != 0) return false;  // the bits of 0.0
            const char* text = big_texts_.data() + mark->text;
            const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(text));
            // An address the mark cannot hold (none on today's machines) leaves the float.
            tape[i + 1] = (address & ~big_integer_address_mask) == 0
                              ? (big_integer_tag | address)
                              : std::bit_cast<std::uint64_t>(integer_text_number(text));
            ++mark;
        }
        ++i;  // the value word
    }
    return mark == big_marks_.end();
}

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
        for (int k = 0; k < 3 && start > b && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80; ++k) --start;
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
        default: return 0;
    }
}

JsonReader::JsonReader() {
    // A failure here is not fatal: parse_padded() allocates again before the first parse.
    if (parser_.allocate(initial_capacity, max_json_depth) != simdjson::SUCCESS) return;
}

JsonReader::JsonReader(JsonReader&&) noexcept = default;
JsonReader& JsonReader::operator=(JsonReader&&) noexcept = default;
JsonReader::~JsonReader() = default;

std::optional<JsonValue> JsonReader::parse_line(std::string_view line, std::size_t slack) {
    // The usual line is an object with nothing around it: no trimming to do.
    if (line.size() >= 2 && line.front() == '{' && line.back() == '}') return parse(line, slack);
    const std::string_view trimmed = trim_white_space(line);
    // The white space trimmed off the end is readable slack too.
    const auto trimmed_end = static_cast<std::size_t>(line.data() + line.size() - (trimmed.data() + trimmed.size()));
    return parse(trimmed, slack + trimmed_end);
}

std::optional<JsonValue> JsonReader::parse(std::string_view text, std::size_t slack) {
    // simdjson 3.0 reports an integer beyond 64 bits or a number beyond the float range as a
    // number error, and a lone surrogate escape as a string error; such a line is still valid
    // JSON, so only then rewrite what it refuses and try again.
    simdjson::error_code error = simdjson::SUCCESS;
    dom::parser* parsed = parse_padded(text, slack, error);
    if (!parsed && (error == simdjson::NUMBER_ERROR || error == simdjson::STRING_ERROR) && rewrite_refused(text)) {
        parsed = parse_padded(rewritten_, 0, error);
        if (parsed && !mark_big_integers(*parsed)) parsed = nullptr;
    }
    if (!parsed) return std::nullopt;
    return parsed->doc.root();
}

void JsonReader::release_if_large() {
    if (parser_.capacity() > kept_capacity) {
        parser_ = dom::parser();
        if (parser_.allocate(initial_capacity, max_json_depth) != simdjson::SUCCESS) {
            // Not fatal: parse_padded() allocates again before the next parse.
        }
    }
    if (deep_ && deep_->capacity() > kept_capacity) deep_.reset();
    if (buffer_size_ > kept_capacity) {
        buffer_.reset();
        buffer_size_ = 0;
    }
    if (rewritten_.capacity() > kept_capacity) std::string().swap(rewritten_);
    if (big_texts_.capacity() > kept_capacity) std::vector<char>().swap(big_texts_);
}

dom::parser* JsonReader::parse_padded(std::string_view text, std::size_t slack, simdjson::error_code& error) {
    const char* data = text.data();
    if (slack < json_padding) {
        const std::size_t needed = text.size() + json_padding;
        if (needed > buffer_size_) {
            std::size_t size = std::max(needed, buffer_size_ * 2);
            buffer_ = std::make_unique<char[]>(size);
            buffer_size_ = size;
        }
        // The padding only has to be readable: it was zeroed when allocated and later holds
        // bytes of earlier lines, which the parser never takes for part of this one.
        if (!text.empty()) std::memcpy(buffer_.get(), text.data(), text.size());
        data = buffer_.get();
    }

    if (text.size() > parser_.capacity() || parser_.max_depth() != max_json_depth) {
        // Grow geometrically so that slowly lengthening lines do not reallocate every time.
        std::size_t capacity = std::max(text.size(), parser_.capacity() * 2);
        if (parser_.allocate(capacity, max_json_depth) != simdjson::SUCCESS) {
            error = simdjson::MEMALLOC;
            return nullptr;
        }
    }
    error = parser_.parse(data, text.size(), false).error();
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
    error = deep_->parse(data, text.size(), false).error();
    if (error != simdjson::SUCCESS) return nullptr;
    if (json_depth(deep_->doc.root()) > max_json_depth) {
        error = simdjson::DEPTH_ERROR;
        return nullptr;
    }
    return deep_.get();
}

}  // namespace vw
