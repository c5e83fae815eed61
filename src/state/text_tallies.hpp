// How often each error and problem text was seen over the whole run, calls compacted away
// included, so that two runs can be told apart by the failures new in one of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace vw {

// Distinct texts kept per tally: texts that carry an id each would otherwise grow it without end.
inline constexpr std::size_t text_tally_limit = 1000;

class TextTally {
public:
    // Counts one sighting of `text`; a new text beyond the limit is counted in others() alone.
    void add(std::string_view text);

    // By text, in byte order, as received (clean them before display).
    const std::map<std::string, std::uint64_t, std::less<>>& counts() const { return counts_; }
    // Sightings of texts that found no room.
    std::uint64_t others() const { return others_; }

private:
    std::map<std::string, std::uint64_t, std::less<>> counts_;
    std::uint64_t others_ = 0;
};

}  // namespace vw
