// TextTally: a bounded map of texts to counts.
#include "state/text_tallies.hpp"

namespace vw {

void TextTally::add(std::string_view text) {
    if (auto found = counts_.find(text); found != counts_.end()) {
        ++found->second;
    } else if (counts_.size() < text_tally_limit) {
        counts_.emplace(std::string(text), 1);
    } else {
        ++others_;
    }
}

}  // namespace vw
