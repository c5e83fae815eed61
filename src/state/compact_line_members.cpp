// Each 64-byte block of the line becomes one bit per byte for every class of byte; which bytes
// are inside strings follows from the quotes, and the grammar from which class may follow which,
// with the containers' kinds tracked on the few brackets. Built for x86-64 processors with AVX2
// and carry-less multiplication, chosen when the program runs; elsewhere the caller walks.
#include "state/compact_line_members.hpp"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VW_BIT_PARALLEL 1
#define VW_WIDE __attribute__((target("avx2,bmi,bmi2,pclmul")))
#endif

namespace vw {

#ifdef VW_BIT_PARALLEL

namespace {

constexpr std::size_t block_bytes = 64;

// One bit per byte of a block, for each class of byte the grammar tells apart.
struct Classes {
    std::uint64_t quote = 0;
    std::uint64_t backslash = 0;
    std::uint64_t open = 0;    // { [
    std::uint64_t close = 0;   // } ]
    std::uint64_t square = 0;  // [ ] among them
    std::uint64_t colon = 0;
    std::uint64_t comma = 0;
    std::uint64_t digit = 0;
    std::uint64_t zero = 0;
    std::uint64_t dot = 0;
    std::uint64_t minus = 0;
    std::uint64_t letter = 0;   // the letters of true, false and null
    std::uint64_t control = 0;  // below U+0020: white space and bytes no string may hold
    std::uint64_t t = 0;
    std::uint64_t v = 0;

    void keep(std::uint64_t mask) {
        quote &= mask;
        backslash &= mask;
        open &= mask;
        close &= mask;
        square &= mask;
        colon &= mask;
        comma &= mask;
        digit &= mask;
        zero &= mask;
        dot &= mask;
        minus &= mask;
        letter &= mask;
        control &= mask;
        t &= mask;
        v &= mask;
    }
};

VW_WIDE inline std::uint64_t bits(__m256i low, __m256i high) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(high))) << 32;
}

VW_WIDE inline std::uint64_t equal(__m256i low, __m256i high, char c) {
    const __m256i byte = _mm256_set1_epi8(c);
    return bits(_mm256_cmpeq_epi8(low, byte), _mm256_cmpeq_epi8(high, byte));
}

// Bytes in [first, first + count), as unsigned bytes.
VW_WIDE inline __m256i in_range(__m256i v, char first, char count) {
    const __m256i d = _mm256_sub_epi8(v, _mm256_set1_epi8(first));
    return _mm256_cmpeq_epi8(_mm256_min_epu8(d, _mm256_set1_epi8(static_cast<char>(count - 1))), d);
}

// The letters a e f l n (0x6_) and r s t u (0x7_), by a table on each half of the byte.
VW_WIDE inline __m256i is_letter(__m256i v) {
    const __m256i by_low = _mm256_setr_epi8(0, 1, 2, 2, 2, 3, 1, 0, 0, 0, 0, 0, 1, 0, 1, 0,  //
                                            0, 1, 2, 2, 2, 3, 1, 0, 0, 0, 0, 0, 1, 0, 1, 0);
    const __m256i by_high = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                             0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i low = _mm256_shuffle_epi8(by_low, _mm256_and_si256(v, nibble));
    const __m256i high = _mm256_shuffle_epi8(by_high, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
    const __m256i both = _mm256_and_si256(low, high);
    return _mm256_xor_si256(_mm256_cmpeq_epi8(both, _mm256_setzero_si256()), _mm256_set1_epi8(-1));
}

VW_WIDE inline Classes classify(const char* p) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    // '{' '[' and '}' ']' differ only in 0x20.
    const __m256i folded_low = _mm256_or_si256(low, _mm256_set1_epi8(0x20));
    const __m256i folded_high = _mm256_or_si256(high, _mm256_set1_epi8(0x20));
    const __m256i below_space = _mm256_set1_epi8(0x1F);
    Classes c;
    c.quote = equal(low, high, '"');
    c.backslash = equal(low, high, '\\');
    c.open = equal(folded_low, folded_high, '{');
    c.close = equal(folded_low, folded_high, '}');
    // Shifted up, 0x20 is the sign bit of each byte.
    c.square = ~bits(_mm256_slli_epi16(low, 2), _mm256_slli_epi16(high, 2));
    c.colon = equal(low, high, ':');
    c.comma = equal(low, high, ',');
    c.digit = bits(in_range(low, '0', 10), in_range(high, '0', 10));
    c.zero = equal(low, high, '0');
    c.dot = equal(low, high, '.');
    c.minus = equal(low, high, '-');
    c.letter = bits(is_letter(low), is_letter(high));
    c.control = bits(_mm256_cmpeq_epi8(_mm256_max_epu8(low, below_space), below_space),
                     _mm256_cmpeq_epi8(_mm256_max_epu8(high, below_space), below_space));
    c.t = equal(low, high, 't');
    c.v = equal(low, high, 'v');
    return c;
}

// Bit i set when an odd number of the bits up to i are: the bytes from an opening quote to
// before its closing one.
VW_WIDE inline std::uint64_t prefix_xor(std::uint64_t bits) {
    const __m128i all = _mm_set1_epi8(-1);
    return static_cast<std::uint64_t>(
        _mm_cvtsi128_si64(_mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<long long>(bits)), all, 0)));
}

// a + b + carry over a run of blocks, the carry out left in `carry`.
inline std::uint64_t add(std::uint64_t a, std::uint64_t b, std::uint64_t& carry) {
    std::uint64_t sum = 0;
    const bool first = __builtin_add_overflow(a, b, &sum);
    const bool second = __builtin_add_overflow(sum, carry, &sum);
    carry = (first || second) ? 1 : 0;
    return sum;
}

// The mask of the bytes right after those of `x`, the last one of the block before carried in.
inline std::uint64_t after(std::uint64_t x, std::uint64_t& carry) {
    const std::uint64_t shifted = x << 1 | carry;
    carry = x >> 63;
    return shifted;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The escape whose letter is at `at` is one JSON knows: four hex digits after a 'u'.
bool known_escape(const char* data, std::size_t n, std::size_t at) {
    switch (data[at]) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't': return true;
        case 'u':
            if (n - at < 5) return false;
            return is_hex(data[at + 1]) && is_hex(data[at + 2]) && is_hex(data[at + 3]) && is_hex(data[at + 4]);
        default: return false;
    }
}

// The word true, false or null at `at`, ended by what may follow a value.
bool known_word(const char* data, std::size_t n, std::size_t at) {
    const std::string_view rest(data + at, n - at);
    std::size_t length = 0;
    if (rest.starts_with("true") || rest.starts_with("null")) {
        length = 4;
    } else if (rest.starts_with("false")) {
        length = 5;
    } else {
        return false;
    }
    if (rest.size() == length) return false;
    const char next = rest[length];
    return next == ',' || next == '}' || next == ']';
}

// The text of a value that starts at `at`, as LineMembers holds it.
std::string_view value_text(const char* data, std::size_t n, std::size_t at, bool whole_string) {
    std::size_t end = at + 1;
    const char first = data[at];
    if (first == '-' || (first >= '0' && first <= '9')) {
        while (end < n && (data[end] == '.' || (data[end] >= '0' && data[end] <= '9'))) ++end;
    } else if (first == '"' && whole_string) {
        // Up to the next quote: one that is escaped leaves a backslash in the text, enough to
        // tell that the name is not plain.
        while (end < n && data[end] != '"') ++end;
        ++end;
    }
    return {data + at, end - at};
}

// The bytes escaped by a backslash: the one after each run of backslashes of odd length. `carry`
// is 1 when the block's first byte is escaped by the block before; it is left as the next one's.
inline std::uint64_t escaped_bytes(std::uint64_t backslash, std::uint64_t& carry) {
    constexpr std::uint64_t even_bits = 0x5555555555555555ULL;
    // An escaped backslash at the start is no escape of its own.
    const std::uint64_t escapes = backslash & ~carry;
    const std::uint64_t starts = escapes & ~(escapes << 1);
    // A run ends on the byte after it; its length is odd when that byte's parity differs from
    // the start's. The additions carry each run's start through it to that byte.
    const std::uint64_t even_ends = (escapes + (starts & even_bits)) & ~escapes;
    std::uint64_t odd_sum = 0;
    const bool runs_on = __builtin_add_overflow(escapes, starts & ~even_bits, &odd_sum);
    const std::uint64_t odd_ends = odd_sum & ~escapes;
    const std::uint64_t escaped = (even_ends & ~even_bits) | (odd_ends & even_bits) | carry;
    // A run that reaches the block's end from an odd start is odd there.
    carry = runs_on ? 1 : 0;
    return escaped;
}

// What is carried from one block to the next.
struct Carry {
    std::uint64_t escaped = 0;
    std::uint64_t in_string = 0;   // all ones when the block ended inside a string
    std::uint64_t nested = 0;      // and inside a nested container
    std::uint64_t member = 0;      // and between a name's colon and the comma after its value
    std::uint64_t array_run = 0;   // a nested array runs on into the next block
    std::uint64_t escape_run = 0;  // and a string with an escape
    std::uint64_t fraction_run = 0;
    // The last byte's classes, for the masks of the byte after.
    std::uint64_t value_start = 1;  // the line's first byte starts a value
    std::uint64_t separator = 0;
    std::uint64_t open = 0;
    std::uint64_t value_end = 0;
    std::uint64_t digit = 0;
    std::uint64_t dot = 0;
    std::uint64_t minus = 0;
    std::uint64_t letter = 0;
    std::uint64_t leading_zero = 0;
    std::uint64_t escaped_close = 0;
    // Whole masks: names are found up to seven bytes back.
    std::uint64_t quote = 0;
    std::uint64_t t = 0;
    std::uint64_t v = 0;
};

// The mask of the bytes `k` after those of `x`, `before` being the block before's mask.
template <int k>
std::uint64_t back(std::uint64_t x, std::uint64_t before) {
    return x << k | before >> (64 - k);
}

VW_WIDE std::optional<LineMembers> read_wide(const char* data, std::size_t n, std::size_t slack) {
    Carry carry;
    std::uint64_t wrong = 0;
    std::size_t t_at = 0;
    std::size_t v_at = 0;
    std::size_t event_at = 0;
    alignas(32) char tail[block_bytes];
    for (std::size_t at = 0; at < n; at += block_bytes) {
        const std::size_t left = n - at;
        const char* p = data + at;
        std::uint64_t valid = ~std::uint64_t{0};
        // The line's own brackets, first and last, are not nested ones.
        std::uint64_t own = at == 0 ? 1 : 0;
        if (left <= block_bytes) {
            valid = left == block_bytes ? valid : (std::uint64_t{1} << left) - 1;
            own |= std::uint64_t{1} << (left - 1);
            if (left + slack < block_bytes) {
                std::memcpy(tail, p, left);
                std::memset(tail + left, ' ', block_bytes - left);
                p = tail;
            }
        }
        Classes c = classify(p);
        if (left < block_bytes) c.keep(valid);
        wrong |= c.control;

        const std::uint64_t escaped = escaped_bytes(c.backslash, carry.escaped);
        // Escaped quotes and backslashes are valid; other escapes are rare enough to be looked at
        // byte by byte.
        for (std::uint64_t m = escaped & valid & ~c.quote & ~c.backslash; m != 0; m &= m - 1) {
            if (!known_escape(data, n, at + static_cast<std::size_t>(__builtin_ctzll(m)))) return std::nullopt;
        }
        const std::uint64_t quote = c.quote & ~escaped;
        const std::uint64_t in_string = prefix_xor(quote) ^ carry.in_string;
        carry.in_string = static_cast<std::uint64_t>(static_cast<std::int64_t>(in_string) >> 63);
        const std::uint64_t outside = ~in_string & valid;
        const std::uint64_t open = c.open & outside;
        const std::uint64_t close = c.close & outside;
        const std::uint64_t colon = c.colon & outside;
        const std::uint64_t comma = c.comma & outside;
        const std::uint64_t digit = c.digit & outside;
        const std::uint64_t dot = c.dot & outside;
        const std::uint64_t minus = c.minus & outside;
        const std::uint64_t letter = c.letter & outside;
        wrong |= outside & ~(open | close | colon | comma | digit | dot | minus | letter | quote);

        // Nested containers, one deep at most: each runs from its opener to before its closer,
        // so openers and closers alternate; a nested array is one whose run starts on a '['.
        const std::uint64_t inner_open = open & ~own;
        const std::uint64_t inner_close = close & ~own;
        const std::uint64_t nested = prefix_xor(inner_open | inner_close) ^ carry.nested;
        carry.nested = static_cast<std::uint64_t>(static_cast<std::int64_t>(nested) >> 63);
        wrong |= (inner_open & ~nested) | (inner_close & nested);
        const std::uint64_t array_sum = add(nested, inner_open & c.square, carry.array_run);
        const std::uint64_t in_array = nested & ~array_sum;
        wrong |= (array_sum & ~nested) ^ (inner_close & c.square);

        // Which class may follow which: every byte outside strings, and every opening quote,
        // names the classes the byte before it may have. A value starts after a colon, or in an
        // array after its opener or a comma; a name after an object's opener or comma.
        const std::uint64_t value_start = colon | ((open | comma) & in_array);
        const std::uint64_t value_end = (quote & outside) | digit | letter | close;
        const std::uint64_t after_value_start = after(value_start, carry.value_start);
        const std::uint64_t after_separator = after(open | comma | colon, carry.separator);
        const std::uint64_t after_open = after(open, carry.open);
        const std::uint64_t after_value_end = after(value_end, carry.value_end);
        const std::uint64_t after_quote = back<1>(quote, carry.quote);
        const std::uint64_t after_digit = after(digit, carry.digit);
        const std::uint64_t after_dot = after(dot, carry.dot);
        const std::uint64_t after_minus = after(minus, carry.minus);
        const std::uint64_t after_letter = after(letter, carry.letter);
        wrong |= (open & ~after_value_start) | (close & ~(after_open | after_value_end)) |
                 (colon & (~after_quote | in_array)) | (comma & ~after_value_end) |
                 (quote & in_string & ~after_separator) |
                 (digit & ~(after_digit | after_dot | after_minus | after_value_start)) | (dot & ~after_digit) |
                 (minus & ~after_value_start) | (letter & ~(after_letter | after_value_start));
        // In an object, colons and commas alternate from a colon on, and it closes after a colon
        // or empty: a nested object's opener flips the parity back, and so does its closer when
        // it is empty.
        const std::uint64_t object_close = close & ~c.square;
        const std::uint64_t flips =
            colon | (comma & ~in_array) | (inner_open & ~c.square) | (object_close & after_open);
        const std::uint64_t member = prefix_xor(flips) ^ carry.member;
        carry.member = static_cast<std::uint64_t>(static_cast<std::int64_t>(member) >> 63);
        wrong |= ((colon | object_close) & ~member) | (comma & ~in_array & member);
        // A number's integer part that starts with 0 ends there, and its fraction is not followed by
        // another dot.
        const std::uint64_t leading_zero = c.zero & outside & ~after_digit & ~after_dot;
        wrong |= after(leading_zero, carry.leading_zero) & digit;
        const std::uint64_t fraction_sum = add(digit, digit & after_dot, carry.fraction_run);
        wrong |= fraction_sum & ~digit & dot;

        // The last "t", "v" and "event" named at the top level, found from their colons. A string
        // with an escape, found by carrying its escapes through its run, is no name here.
        const std::uint64_t name_colon = colon & ~nested & after_quote;
        const std::uint64_t escaped_close = add(in_string, c.backslash & in_string, carry.escape_run) & ~in_string;
        wrong |= name_colon & after(escaped_close, carry.escaped_close);
        const std::uint64_t one_byte = name_colon & back<3>(quote, carry.quote);
        const std::uint64_t t_name = one_byte & back<2>(c.t, carry.t);
        const std::uint64_t v_name = one_byte & back<2>(c.v, carry.v);
        // Names of five bytes, the second 'v' and the last 't', are checked byte by byte.
        std::uint64_t event_name =
            name_colon & back<7>(quote, carry.quote) & back<2>(c.t, carry.t) & back<5>(c.v, carry.v);
        carry.quote = quote;
        carry.t = c.t;
        carry.v = c.v;
        if (t_name != 0) t_at = at + static_cast<std::size_t>(64 - __builtin_clzll(t_name));
        if (v_name != 0) v_at = at + static_cast<std::size_t>(64 - __builtin_clzll(v_name));
        for (; event_name != 0; event_name &= event_name - 1) {
            const std::size_t colon_at = at + static_cast<std::size_t>(__builtin_ctzll(event_name));
            if (std::string_view(data + colon_at - 6, 5) == "event") event_at = colon_at + 1;
        }

        // Words start on a letter after no letter; a block that has one is rare enough to be
        // looked at byte by byte.
        for (std::uint64_t m = letter & ~after_letter; m != 0; m &= m - 1) {
            if (!known_word(data, n, at + static_cast<std::size_t>(__builtin_ctzll(m)))) return std::nullopt;
        }
    }
    if (wrong != 0 || carry.nested != 0 || carry.in_string != 0) return std::nullopt;

    LineMembers members;
    if (t_at != 0) members.t = value_text(data, n, t_at, false);
    if (v_at != 0) members.v = value_text(data, n, v_at, false);
    if (event_at != 0) members.event = value_text(data, n, event_at, true);
    return members;
}

bool wide_supported() {
    static const bool supported = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                                  __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("pclmul");
    return supported;
}

}  // namespace

std::optional<LineMembers> compact_line_members(std::string_view line, std::size_t slack) {
    if (line.size() < 2 || line.front() != '{' || line.back() != '}' || !wide_supported()) return std::nullopt;
    return read_wide(line.data(), line.size(), slack);
}

#else

std::optional<LineMembers> compact_line_members(std::string_view, std::size_t) { return std::nullopt; }

#endif

}  // namespace vw
