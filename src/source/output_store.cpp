// The launched program's captured output lines.
#include "source/output_store.hpp"

#include <utility>

namespace vw {

// Each method touches the members only with the mutex held, so a line and its effect on the
// dropped count are seen together: at the 20,001st line the first goes and the count becomes 1.
void OutputStore::append(OutputStream stream, std::string text) {
    OutputLine line{stream, std::move(text)};
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(std::move(line));
    if (lines_.size() > max_lines) {
        lines_.pop_front();
        ++dropped_;
    }
}

OutputStore::Snapshot OutputStore::snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return Snapshot{lines_, dropped_};
}

OutputStore::Snapshot OutputStore::take() {
    std::lock_guard<std::mutex> lock(mutex_);
    Snapshot taken{std::move(lines_), dropped_};
    // A moved-from deque has unspecified contents, so this guarantees it is empty.
    lines_.clear();
    return taken;
}

void OutputStore::count_cut(uint64_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    cut_bytes_ += bytes;
}

uint64_t OutputStore::cut_bytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return cut_bytes_;
}

}  // namespace vw
