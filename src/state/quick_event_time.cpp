// One forward pass that checks a line is valid JSON and reads three top-level members.
#include "state/quick_event_time.hpp"

#include <array>
#include <charconv>
#include <cstddef>
#include <system_error>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "state/event.hpp"

namespace vw {

namespace {

// Bytes that end a run of ordinary string bytes: the closing quote, an escape and the control
// characters JSON forbids in strings.
constexpr std::array<bool, 256> make_string_stops() {
    std::array<bool, 256> stops{};
    for (int c = 0; c < 0x20; ++c) stops[static_cast<std::size_t>(c)] = true;
    stops['"'] = true;
    stops['\\'] = true;
    return stops;
}
constexpr std::array<bool, 256> string_stops = make_string_stops();

// Deeper nesting is left to the full reading, which knows the exact limit.
constexpr int max_depth = 64;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

class Walker {
public:
    Walker(const char* begin, const char* end) : p_(begin), end_(end) {}

    const char* at() const { return p_; }
    bool at_end() const { return p_ == end_; }

    void white_space() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\r' || *p_ == '\n')) ++p_;
    }

    bool take(char c) {
        if (p_ == end_ || *p_ != c) return false;
        ++p_;
        return true;
    }

    // A string after its opening quote, to just past its closing one; `escaped` is set when it
    // holds an escape. False when it is invalid or holds an escape left to the full reading.
    bool string(bool& escaped) {
        for (;;) {
            skip_string_bytes();
            while (p_ != end_ && !string_stops[static_cast<unsigned char>(*p_)]) ++p_;
            if (p_ == end_) return false;
            if (*p_ == '"') {
                ++p_;
                return true;
            }
            if (*p_ != '\\' || end_ - p_ < 2) return false;
            escaped = true;
            switch (p_[1]) {
                case '"':
                case '\\':
                case '/':
                case 'b':
                case 'f':
                case 'n':
                case 'r':
                case 't': p_ += 2; continue;
                case 'u': {
                    if (end_ - p_ < 6) return false;
                    // Any code unit: the full reading takes a surrogate that is not half of a
                    // pair for U+FFFD, so every escape of four hex digits is valid.
                    for (int k = 2; k < 6; ++k) {
                        if (hex_value(p_[k]) < 0) return false;
                    }
                    p_ += 6;
                    continue;
                }
                default: return false;
            }
        }
    }

    // Any value, nested ones walked without recursion.
    bool value() {
        if (p_ == end_) return false;
        if (*p_ != '{' && *p_ != '[') return scalar();
        char closers[max_depth];
        int depth = 0;
        for (;;) {
            // At an opener.
            if (depth == max_depth) return false;
            closers[depth++] = *p_ == '{' ? '}' : ']';
            ++p_;
            white_space();
            if (take(closers[depth - 1])) {
                --depth;
                if (!close_values(closers, depth)) return false;
                if (depth == 0) return true;
            }
            // At the next member or item of the innermost open container.
            for (;;) {
                if (closers[depth - 1] == '}' && !member_name()) return false;
                if (p_ == end_) return false;
                if (*p_ == '{' || *p_ == '[') break;
                if (!scalar()) return false;
                if (!close_values(closers, depth)) return false;
                if (depth == 0) return true;
            }
        }
    }

private:
    // Skips ordinary string bytes sixteen at a time, stopping at or before the first stop byte:
    // strings are most of a line's bytes.
    void skip_string_bytes() {
#ifdef __SSE2__
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        const __m128i control = _mm_set1_epi8(0x1F);
        while (end_ - p_ >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_));
            // Unsigned bytes <= 0x1F are those whose maximum with 0x1F is 0x1F.
            const __m128i stops =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                             _mm_cmpeq_epi8(_mm_max_epu8(bytes, control), control));
            const int mask = _mm_movemask_epi8(stops);
            if (mask != 0) {
                p_ += __builtin_ctz(static_cast<unsigned>(mask));
                return;
            }
            p_ += 16;
        }
#endif
    }

    // A member's name and its colon, with the white space around.
    bool member_name() {
        bool escaped = false;
        if (!take('"') || !string(escaped)) return false;
        white_space();
        if (!take(':')) return false;
        white_space();
        return true;
    }

    // After a value inside the containers `closers[0, depth)`: closes every container that ends
    // here and stops before the next value of one that goes on (its comma taken), or at depth 0.
    bool close_values(const char* closers, int& depth) {
        for (;;) {
            white_space();
            if (depth == 0) return true;
            if (take(',')) {
                white_space();
                return true;
            }
            if (!take(closers[depth - 1])) return false;
            --depth;
        }
    }

    // The bytes that may follow a number or a literal.
    bool delimited() const {
        if (p_ == end_) return true;
        switch (*p_) {
            case ' ':
            case '\t':
            case '\r':
            case '\n':
            case ',':
            case '}':
            case ']': return true;
            default: return false;
        }
    }

    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word)
            return false;
        p_ += word.size();
        return delimited();
    }

    bool number() {
        take('-');
        if (p_ == end_) return false;
        if (*p_ == '0') {
            ++p_;
        } else if (is_digit(*p_)) {
            while (p_ != end_ && is_digit(*p_)) ++p_;
        } else {
            return false;
        }
        if (take('.')) {
            if (p_ == end_ || !is_digit(*p_)) return false;
            while (p_ != end_ && is_digit(*p_)) ++p_;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (!take('+')) take('-');
            if (p_ == end_ || !is_digit(*p_)) return false;
            while (p_ != end_ && is_digit(*p_)) ++p_;
        }
        return delimited();
    }

    bool scalar() {
        switch (*p_) {
            case '"': {
                ++p_;
                bool escaped = false;
                return string(escaped);
            }
            case 't': return literal("true");
            case 'f': return literal("false");
            case 'n': return literal("null");
            default: return (*p_ == '-' || is_digit(*p_)) && number();
        }
    }

    const char* p_;
    const char* end_;
};

bool is_number_token(std::string_view token) { return token.front() == '-' || is_digit(token.front()); }

}  // namespace

std::optional<double> quick_event_time(std::string_view line) {
    if (line.size() < 2 || line.front() != '{' || line.back() != '}') return std::nullopt;
    Walker w(line.data() + 1, line.data() + line.size());
    // The last occurrence of each name wins, as in the full reading.
    std::string_view t;
    std::string_view v;
    std::string_view event;
    w.white_space();
    if (!w.take('}')) {
        for (;;) {
            bool name_escaped = false;
            const char* name = w.at() + 1;
            if (!w.take('"') || !w.string(name_escaped)) return std::nullopt;
            const std::string_view key(name, static_cast<std::size_t>(w.at() - 1 - name));
            w.white_space();
            if (!w.take(':')) return std::nullopt;
            w.white_space();
            const char* value = w.at();
            if (!w.value()) return std::nullopt;
            const std::string_view token(value, static_cast<std::size_t>(w.at() - value));
            // An escaped name may spell one of the three.
            if (name_escaped) return std::nullopt;
            if (key == "t") {
                t = token;
            } else if (key == "v") {
                v = token;
            } else if (key == "event") {
                event = token;
            }
            w.white_space();
            if (w.take(',')) {
                w.white_space();
                continue;
            }
            if (!w.take('}')) return std::nullopt;
            break;
        }
    }
    if (!w.at_end()) return std::nullopt;

    if (!v.empty() && is_number_token(v) && v != "1") return std::nullopt;
    // The event's name, as a string without escapes.
    if (event.size() < 2 || event.front() != '"') return std::nullopt;
    const std::string_view name = event.substr(1, event.size() - 2);
    if (name.find('\\') != std::string_view::npos) return std::nullopt;
    if (!event_kind(name)) return std::nullopt;

    // No "t", or one that is no number: time 0.
    if (t.empty() || !is_number_token(t)) return 0.0;
    // A sign, a huge or tiny magnitude or a very long literal are left to the full reading, whose
    // reader treats them apart (minus zero, the float range's ends).
    if (t.front() == '-' || t.size() > 40) return std::nullopt;
    double seconds = 0;
    const std::from_chars_result read = std::from_chars(t.data(), t.data() + t.size(), seconds);
    if (read.ec != std::errc() || read.ptr != t.data() + t.size()) return std::nullopt;
    if (!(seconds < 1e300) || (seconds != 0 && seconds < 1e-300)) return std::nullopt;
    return seconds;
}

}  // namespace vw
