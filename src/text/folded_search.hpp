// Finding a typed text inside longer texts with letters compared without their case: what the
// dashboard's search does to every listed text at each keystroke, so a search allocates nothing.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vw {

// The full case folding of one code point, as the search compares letters: one to three code
// points (ß is "ss", ﬁ is "fi", the Kelvin sign is "k"); İ folds to plain "i", so that "İstanbul"
// and "istanbul" meet. Returns how many it wrote to `out`.
std::size_t fold_code_point(char32_t c, std::array<char32_t, 3>& out);

// Where a needle was found in a text: bytes [begin, end), whole code points.
struct FoundSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
    friend bool operator==(const FoundSpan&, const FoundSpan&) = default;
};

class FoldedSearch {
public:
    // `needle` as typed; an empty one is found in every text.
    explicit FoldedSearch(std::string_view needle);

    bool empty() const { return folded_.empty(); }

    // Whether `text` contains the needle, both compared in their full case folding (so ß matches
    // "ss" and every text contains itself). Ill-formed UTF-8 reads as U+FFFD.
    bool found_in(std::string_view text) const;

    // The first place `text` contains the needle: from the code point where its folding starts
    // to the one where it ends. Absent when it is not there, or the needle is empty.
    std::optional<FoundSpan> find(std::string_view text) const;

private:
    // The byte just past the code point that completes the first match, or npos; `start` (when
    // given) receives the start of the match.
    std::size_t folded_match(std::string_view text, std::size_t* start) const;
    std::size_t ascii_match(std::string_view text) const;
    bool found_around_ascii_folds(std::string_view text) const;

    std::u32string folded_;           // the needle's code points, folded
    std::vector<std::uint32_t> kmp_;  // the longest proper border of each start of folded_
    std::string bytes_;               // folded_ as bytes, when every one is ASCII
    bool ascii_ = true;
    std::bitset<128> in_needle_;  // the code points of an ASCII needle
    // Horspool's shift for the byte under the window's last cell, either case of a letter alike.
    std::array<std::uint8_t, 256> shift_{};
};

}  // namespace vw
