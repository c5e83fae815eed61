#include "text/folded_search.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "text/utf8.hpp"

namespace vw {

namespace {

constexpr std::size_t npos = std::string_view::npos;

constexpr unsigned char ascii_lower(unsigned char b) {
    return b >= 'A' && b <= 'Z' ? static_cast<unsigned char>(b - 'A' + 'a') : b;
}

// Thirty-two bytes to a test: most texts are ASCII, and this runs over every one a needle missed.
bool has_non_ascii(std::string_view text) {
    constexpr std::uint64_t high = 0x8080808080808080ULL;
    const char* p = text.data();
    std::size_t n = text.size();
    for (; n >= 32; p += 32, n -= 32) {
        std::uint64_t w[4];
        std::memcpy(w, p, sizeof w);
        if (((w[0] | w[1] | w[2] | w[3]) & high) != 0) return true;
    }
    std::uint64_t rest = 0;
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, p, 8);
        rest |= w;
    }
    for (; n > 0; ++p, --n) rest |= static_cast<unsigned char>(*p);
    return (rest & high) != 0;
}

}  // namespace

std::size_t fold_code_point(char32_t c, std::array<char32_t, 3>& out) {
    if (c < 0x80) {
        out[0] = ascii_lower(static_cast<unsigned char>(c));
        return 1;
    }
    // Full folding makes İ "i" and a combining dot, which no dotless "istanbul" contains.
    if (c == U'\u0130') {
        out[0] = U'i';
        return 1;
    }
    std::array<utf8proc_int32_t, 3> folded{};
    int boundclass = 0;
    const utf8proc_ssize_t n =
        utf8proc_decompose_char(static_cast<utf8proc_int32_t>(c), folded.data(),
                                static_cast<utf8proc_ssize_t>(folded.size()), UTF8PROC_CASEFOLD, &boundclass);
    if (n < 1 || n > static_cast<utf8proc_ssize_t>(folded.size())) {
        out[0] = c;
        return 1;
    }
    for (utf8proc_ssize_t i = 0; i < n; ++i)
        out[static_cast<std::size_t>(i)] = static_cast<char32_t>(folded[static_cast<std::size_t>(i)]);
    return static_cast<std::size_t>(n);
}

FoldedSearch::FoldedSearch(std::string_view needle) {
    std::array<char32_t, 3> folded{};
    for (std::size_t pos = 0; pos < needle.size();) {
        const std::size_t n = fold_code_point(decode_utf8(needle, pos), folded);
        for (std::size_t i = 0; i < n; ++i) {
            folded_.push_back(folded[i]);
            if (folded[i] >= 0x80) ascii_ = false;
        }
    }
    if (folded_.empty()) return;
    kmp_.assign(folded_.size(), 0);
    for (std::size_t i = 1, k = 0; i < folded_.size(); ++i) {
        while (k > 0 && folded_[i] != folded_[k]) k = kmp_[k - 1];
        if (folded_[i] == folded_[k]) ++k;
        kmp_[i] = static_cast<std::uint32_t>(k);
    }
    if (!ascii_) return;
    for (const char32_t c : folded_) {
        bytes_.push_back(static_cast<char>(c));
        in_needle_[c] = true;
    }
    // Shifts are capped at what a byte holds: a shift shorter than the longest safe one is still
    // safe, so a long needle only searches a little slower. Every shift is at least 1.
    const std::size_t m = bytes_.size();
    constexpr std::size_t cap = std::numeric_limits<std::uint8_t>::max();
    shift_.fill(static_cast<std::uint8_t>(std::min(m, cap)));
    for (std::size_t i = 0; i + 1 < m; ++i) {
        const auto s = static_cast<std::uint8_t>(std::min(m - 1 - i, cap));
        const auto b = static_cast<unsigned char>(bytes_[i]);
        shift_[b] = s;
        if (b >= 'a' && b <= 'z') shift_[static_cast<unsigned char>(b - 'a' + 'A')] = s;
    }
}

bool FoldedSearch::found_in(std::string_view text) const {
    if (folded_.empty()) return true;
    // ASCII bytes are always whole code points and fold among themselves, so a byte match is a
    // match, and an ASCII text holds nothing else. Only a text with other letters (ß, the Kelvin
    // sign, ﬁ) can hold an ASCII needle the bytes miss, or a needle with other letters at all.
    if (ascii_) {
        if (ascii_match(text) != npos) return true;
        return has_non_ascii(text) && found_around_ascii_folds(text);
    }
    if (!has_non_ascii(text)) return false;
    return folded_match(text, nullptr) != npos;
}

// An ASCII needle that the bytes missed can only lie where a letter beyond ASCII folds to ASCII
// ones (ß, the Kelvin sign, ﬁ, İ): every other such letter folds to letters the needle lacks. So
// only the bytes within a match's reach of those letters are read letter by letter.
bool FoldedSearch::found_around_ascii_folds(std::string_view text) const {
    // A code point takes at most 4 bytes for each folded code point it gives.
    const std::size_t reach = 4 * folded_.size();
    const std::size_t n = text.size();
    std::size_t begin = npos;
    std::size_t end = 0;
    const auto found_in_window = [&] {
        // From the first code point within the window: a continuation byte does not start one.
        std::size_t from = begin;
        while (from < end && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) ++from;
        return folded_match(text.substr(from, end - from), nullptr) != npos;
    };
    std::array<char32_t, 3> folded{};
    for (std::size_t pos = 0; pos < n;) {
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            // On to the next byte beyond ASCII, eight bytes to a test.
            ++pos;
            std::uint64_t word = 0;
            while (pos + 8 <= n && (std::memcpy(&word, text.data() + pos, 8), (word & 0x8080808080808080ULL) == 0))
                pos += 8;
            continue;
        }
        const std::size_t at = pos;
        const std::size_t k = fold_code_point(decode_utf8(text, pos), folded);
        // Only a letter that folds to one of the needle's own can be in a match.
        if (std::none_of(folded.begin(), folded.begin() + static_cast<std::ptrdiff_t>(k),
                         [&](char32_t c) { return c < 0x80 && in_needle_[c]; }))
            continue;
        const std::size_t from = at > reach ? at - reach : 0;
        const std::size_t to = std::min(n, pos + reach);
        if (begin != npos && from <= end) {
            end = to;  // overlapping windows are read as one
            continue;
        }
        if (begin != npos && found_in_window()) return true;
        begin = from;
        end = to;
    }
    return begin != npos && found_in_window();
}

std::optional<FoundSpan> FoldedSearch::find(std::string_view text) const {
    if (folded_.empty()) return std::nullopt;
    if (!has_non_ascii(text)) {
        if (!ascii_) return std::nullopt;
        const std::size_t at = ascii_match(text);
        if (at == npos) return std::nullopt;
        return FoundSpan{at, at + bytes_.size()};
    }
    std::size_t start = 0;
    const std::size_t end = folded_match(text, &start);
    if (end == npos) return std::nullopt;
    return FoundSpan{start, end};
}

// Horspool over bytes: the start of the first match of the ASCII needle, or npos.
std::size_t FoldedSearch::ascii_match(std::string_view text) const {
    const std::size_t m = bytes_.size();
    if (text.size() < m) return npos;
    const auto* t = reinterpret_cast<const unsigned char*>(text.data());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data());
    const unsigned char last = p[m - 1];
    const std::size_t end = text.size() - m;
    for (std::size_t at = 0; at <= end;) {
        const unsigned char b = t[at + m - 1];
        if (ascii_lower(b) == last) {
            std::size_t i = m - 1;
            while (i > 0 && ascii_lower(t[at + i - 1]) == p[i - 1]) --i;
            if (i == 0) return at;
        }
        at += shift_[b];
    }
    return npos;
}

// Knuth-Morris-Pratt over the text's folded code points, read one at a time: a code point that
// folds to several (ß) may hold the start or the end of a match, and no text is folded whole.
std::size_t FoldedSearch::folded_match(std::string_view text, std::size_t* start) const {
    const std::size_t m = folded_.size();
    // Where each of the last m folded code points came from, kept only when the start is asked for.
    std::vector<std::size_t> origins;
    if (start != nullptr) origins.assign(m, 0);
    std::array<char32_t, 3> folded{};
    std::size_t q = 0;
    std::size_t seen = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t at = pos;
        const auto b = static_cast<unsigned char>(text[pos]);
        std::size_t n = 1;
        if (b < 0x80) {
            folded[0] = ascii_lower(b);
            ++pos;
        } else {
            n = fold_code_point(decode_utf8(text, pos), folded);
        }
        for (std::size_t i = 0; i < n; ++i) {
            const char32_t c = folded[i];
            while (q > 0 && folded_[q] != c) q = kmp_[q - 1];
            if (folded_[q] == c) ++q;
            if (start != nullptr) origins[seen % m] = at;
            ++seen;
            if (q == m) {
                if (start != nullptr) *start = origins[seen % m];
                return pos;
            }
        }
    }
    return npos;
}

}  // namespace vw
