// A recording's lines read back by where they lie.
#include "source/line_window.hpp"

#include <algorithm>

namespace vw {

namespace {

// A refill starts this far before the line asked for: a recording out of time order by a little
// asks for lines just behind the last one, which the window then still holds.
std::size_t back_margin(std::size_t window) { return window / 8; }

// Lines at least this long are read into memory of their own, given back once parsed: a huge
// field is then not held by a buffer for the rest of the replay.
constexpr std::size_t own_memory = std::size_t{1} << 20;

constexpr std::size_t smallest = 4096;

}  // namespace

LineWindow::LineWindow(const RecordingBytes& bytes, std::size_t size)
    // No bigger than the recording was: a small one needs no window of megabytes.
    : bytes_(&bytes),
      size_(static_cast<std::size_t>(
          std::clamp<std::uint64_t>(bytes.size_hint() + 1, smallest, std::max(size, smallest)))) {}

std::string_view LineWindow::read(std::uint64_t offset, std::size_t length) {
    // Lines read after a failure could come from a file no longer the one scanned.
    if (error_) return {};
    if (window_ && offset >= window_at_ && length <= window_length_ && offset - window_at_ <= window_length_ - length) {
        return {window_.get() + (offset - window_at_), length};
    }
    if (length <= size_ && (!window_ || offset >= window_at_)) {
        // Ahead of the window (or no window yet): move it there.
        const std::uint64_t back = std::min<std::uint64_t>({offset, back_margin(size_), size_ - length});
        fill(offset - back, size_);
        if (window_length_ < back + length) return {};
        return {window_.get() + back, length};
    }
    // Behind the window, or longer than it: read on its own.
    if (alone_capacity_ < length + line_slack) {
        alone_.reset();
        alone_capacity_ = length + line_slack;
        alone_ = std::make_unique_for_overwrite<char[]>(alone_capacity_);
    }
    Result<std::size_t> n = bytes_->read_at(alone_.get(), length, offset);
    if (!n) error_ = n.error();
    if (!n || *n < length) return {};
    return {alone_.get(), length};
}

void LineWindow::expect(std::uint64_t from, std::uint64_t to) {
    if (to <= from || to - from > size_) return;
    if (window_ && from >= window_at_ && to - window_at_ <= window_length_) return;
    fill(from, static_cast<std::size_t>(to - from));
}

void LineWindow::fill(std::uint64_t at, std::size_t bytes) {
    if (capacity_ < bytes) {
        // Room for what this fill needs, at least twice what there was: a replay's batches ask for
        // a few hundred kilobytes, and a window of megabytes they never fill would still be
        // memory the process holds. Growing by doubling, the room is made again a few times only.
        capacity_ = std::min(size_, std::max(bytes, capacity_ * 2));
        window_.reset();
        window_ = std::make_unique_for_overwrite<char[]>(capacity_ + line_slack);
    }
    Result<std::size_t> n = bytes_->read_at(window_.get(), bytes, at);
    window_at_ = at;
    window_length_ = n ? *n : 0;
    if (!n) error_ = n.error();
}

void LineWindow::release_alone() {
    if (alone_capacity_ < own_memory) return;
    alone_.reset();
    alone_capacity_ = 0;
}

}  // namespace vw
