// How often each error and problem text was seen over the whole run, calls compacted away
// included, so that two runs can be told apart by the failures new in one of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "state/key_index.hpp"

namespace vw {

// Distinct texts kept per tally: texts that carry an id each would otherwise grow it without end.
inline constexpr std::size_t text_tally_limit = 1000;

class TextTally {
    using Counts = std::map<std::string, std::uint64_t, std::less<>>;

public:
    TextTally() = default;
    // Moved, not copied: the index points into the map.
    TextTally(const TextTally&) = delete;
    TextTally& operator=(const TextTally&) = delete;
    TextTally(TextTally&&) = default;
    TextTally& operator=(TextTally&&) = default;
    ~TextTally() = default;

    // Counts one sighting of `text`; a new text beyond the limit is counted in others() alone.
    void add(std::string_view text);

    // By text, in byte order, as received (clean them before display).
    const Counts& counts() const { return counts_; }
    // Sightings of texts that found no room.
    std::uint64_t others() const { return others_; }

private:
    Counts counts_;
    KeyIndex<Counts::value_type, &Counts::value_type::first> index_;  // finds a text without the tree
    std::uint64_t others_ = 0;
};

}  // namespace vw
