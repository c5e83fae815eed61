// The launched program's captured output lines.
#include "source/output_store.hpp"

#include <utility>

namespace vw {

void OutputStore::append(OutputStream stream, std::string text) {
    OutputLine line{stream, std::move(text)};
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(std::move(line));
    if (lines_.size() > kMaxLines) {
        lines_.pop_front();
        ++dropped_;
    }
}

OutputStore::Snapshot OutputStore::snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return Snapshot{lines_, dropped_};
}

}  // namespace vw
