// The records still open (calls in flight, runs running) by their order of creation, oldest first,
// kept flat: records join in order of creation and leave in any order, so leaving only marks the
// place, and the marks are swept out once they are twice as many as the records left. A tree map
// cost a node per call and its rebalancing at every start and end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

namespace vw {

template <typename Record>
class OpenRecords {
    using Entry = std::pair<std::uint64_t, const Record*>;  // a null record marks a left place

public:
    using value_type = Entry;

    // Walks the open records only, as (order, record) pairs.
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = const Entry*;
        using reference = const Entry&;

        iterator() = default;
        iterator(const Entry* at, const Entry* end) : at_(at), end_(end) { skip(); }

        reference operator*() const { return *at_; }
        pointer operator->() const { return at_; }
        iterator& operator++() {
            ++at_;
            skip();
            return *this;
        }
        iterator operator++(int) {
            iterator old = *this;
            ++*this;
            return old;
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.at_ == b.at_; }

    private:
        void skip() {
            while (at_ != end_ && at_->second == nullptr) ++at_;
        }
        const Entry* at_ = nullptr;
        const Entry* end_ = nullptr;
    };
    using const_iterator = iterator;

    std::size_t size() const { return open_; }
    bool empty() const { return open_ == 0; }
    iterator begin() const { return iterator(entries_.data(), entries_.data() + entries_.size()); }
    iterator end() const { return iterator(entries_.data() + entries_.size(), entries_.data() + entries_.size()); }

    // Adds the record of `order`; no change when that order is open already. Orders beyond every
    // earlier one, the usual case, are appended.
    void add(std::uint64_t order, const Record* record) {
        if (entries_.empty() || entries_.back().first < order) {
            entries_.emplace_back(order, record);
            ++open_;
            return;
        }
        const auto at = place_of(entries_, order);
        if (at != entries_.end() && at->first == order) {
            if (at->second != nullptr) return;
            at->second = record;
        } else {
            entries_.insert(at, Entry{order, record});
        }
        ++open_;
    }

    // Takes out the record of `order`; no change when it is not open.
    void erase(std::uint64_t order) {
        const auto at = place_of(entries_, order);
        if (at == entries_.end() || at->first != order || at->second == nullptr) return;
        at->second = nullptr;
        --open_;
        const std::size_t left = entries_.size() - open_;
        if (left > 2 * open_ + sweep_above) sweep(left);
    }

    bool contains(std::uint64_t order) const {
        const auto at = place_of(entries_, order);
        return at != entries_.end() && at->first == order && at->second != nullptr;
    }

    friend bool operator==(const OpenRecords& a, const OpenRecords& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    // Marks are swept only in numbers, so that a few records open for long do not make every
    // leaving one sweep the list.
    static constexpr std::size_t sweep_above = 64;

    // Usually the marks before the oldest open record are most of them: only those go, so that no
    // gap opens among the orders still to leave (see place_of). Otherwise every mark goes.
    void sweep(std::size_t left) {
        const auto first_open =
            std::find_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.second != nullptr; });
        if (static_cast<std::size_t>(first_open - entries_.begin()) * 2 >= left) {
            entries_.erase(entries_.begin(), first_open);
        } else {
            std::erase_if(entries_, [](const Entry& e) { return e.second == nullptr; });
        }
    }

    // The first entry of `order` or beyond. Orders are distinct and ascending, so the entries
    // after the one of `order` are at most as many as the orders after it: that entry is at least
    // that far from the end, and exactly there while no sweep has left a gap since, as for a call
    // that ends soon after it started.
    template <typename Entries>
    static auto place_of(Entries& entries, std::uint64_t order) {
        const std::size_t n = entries.size();
        if (n == 0 || entries.back().first < order) return entries.end();
        const std::uint64_t behind = entries.back().first - order;
        const std::size_t from = behind < n ? n - 1 - static_cast<std::size_t>(behind) : 0;
        const auto first = entries.begin() + static_cast<std::ptrdiff_t>(from);
        if (first->first == order) return first;
        return std::lower_bound(first, entries.end(), order,
                                [](const Entry& e, std::uint64_t o) { return e.first < o; });
    }

    std::vector<Entry> entries_;  // ascending by order, left places among them
    std::size_t open_ = 0;
};

}  // namespace vw
