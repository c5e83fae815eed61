// A read-only, random-access list of records that the watch state holds at stable addresses
// (one allocation each), so that growing or compacting the list never moves a record.
#pragma once

#include <compare>
#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

namespace vw {

// A view that owns nothing: it points at the vector itself, so it sees records added later, and
// the vector must outlive it. Growing the vector can invalidate iterators, while references to
// records stay good as long as their owning pointers keep them.
template <typename T>
class RecordList {
    using Base = typename std::vector<std::unique_ptr<T>>::const_iterator;

public:
    // Wraps the vector's own iterator and dereferences twice, so that callers get a const record
    // and not the pointer holding it. Each element reached this way must be non-null.
    class iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using iterator_concept = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        iterator() = default;
        explicit iterator(Base it) : it_(it) {}

        reference operator*() const { return **it_; }
        pointer operator->() const { return it_->get(); }
        reference operator[](difference_type n) const { return *it_[n]; }

        iterator& operator++() {
            ++it_;
            return *this;
        }
        iterator operator++(int) {
            iterator old = *this;
            ++it_;
            return old;
        }
        iterator& operator--() {
            --it_;
            return *this;
        }
        iterator operator--(int) {
            iterator old = *this;
            --it_;
            return old;
        }
        iterator& operator+=(difference_type n) {
            it_ += n;
            return *this;
        }
        iterator& operator-=(difference_type n) {
            it_ -= n;
            return *this;
        }
        // The iterator is taken by value, so += moves a copy and the caller's stays where it was.
        friend iterator operator+(iterator i, difference_type n) { return i += n; }
        friend iterator operator+(difference_type n, iterator i) { return i += n; }
        friend iterator operator-(iterator i, difference_type n) { return i -= n; }
        friend difference_type operator-(const iterator& a, const iterator& b) { return a.it_ - b.it_; }
        friend bool operator==(const iterator& a, const iterator& b) { return a.it_ == b.it_; }
        // Like the subtraction and equality above, this has meaning only for iterators into the
        // same vector.
        friend auto operator<=>(const iterator& a, const iterator& b) { return a.it_ <=> b.it_; }

    private:
        Base it_{};
    };
    using const_iterator = iterator;
    using value_type = T;
    using size_type = std::size_t;

    // Keeps the address of `items`, so a temporary vector must not be passed.
    explicit RecordList(const std::vector<std::unique_ptr<T>>& items) : items_(&items) {}

    std::size_t size() const { return items_->size(); }
    bool empty() const { return items_->empty(); }
    // No bounds check: `i` must be below size().
    const T& operator[](std::size_t i) const { return *(*items_)[i]; }
    // Like back(), needs a list that is not empty.
    const T& front() const { return *items_->front(); }
    const T& back() const { return *items_->back(); }
    iterator begin() const { return iterator(items_->begin()); }
    iterator end() const { return iterator(items_->end()); }

private:
    const std::vector<std::unique_ptr<T>>* items_;
};

}  // namespace vw
