// The newest items of a stream, at most a fixed number, oldest first: once full, each new item
// takes the oldest one's place, so that the item's buffers serve again and nothing moves.
#pragma once

#include <cstddef>
#include <vector>

namespace vw {

template <typename T>
class Ring {
public:
    // `limit` is at least 1.
    explicit Ring(std::size_t limit) : limit_(limit) {}

    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    // From 0, the oldest, to size() - 1, the newest.
    const T& operator[](std::size_t i) const {
        const std::size_t at = start_ + i;
        return items_[at < items_.size() ? at : at - items_.size()];
    }
    const T& front() const { return (*this)[0]; }
    const T& back() const { return (*this)[items_.size() - 1]; }

    // The place of a new newest item: a default one while there is room, else the oldest item as
    // it was, for the caller to set every field of.
    T& push() {
        if (items_.size() < limit_) return items_.emplace_back();
        T& oldest = items_[start_];
        start_ = start_ + 1 < items_.size() ? start_ + 1 : 0;
        return oldest;
    }

private:
    std::vector<T> items_;
    std::size_t start_ = 0;  // where the oldest is once the ring is full
    std::size_t limit_;
};

}  // namespace vw
