// TextTally: a bounded map of texts to counts.
#include "state/text_tallies.hpp"

namespace vw {

void TextTally::add(std::string_view text) {
    const std::uint64_t h = decltype(index_)::hash(text);
    if (Counts::value_type* found = index_.find(text, h)) {
        ++found->second;
    } else if (counts_.size() < text_tally_limit) {
        index_.insert(&*counts_.emplace(std::string(text), 1).first, h);
    } else {
        ++others_;
    }
}

}  // namespace vw
