#include "state/ordered_sum.hpp"

#include <algorithm>
#include <iterator>

namespace vw {

namespace {

bool before(const auto& item, std::uint64_t position) { return item.position < position; }

}  // namespace

void OrderedSum::touch(std::size_t index) const { valid_ = std::min(valid_, index); }

std::vector<OrderedSum::Item>::iterator OrderedSum::find_from_end(std::uint64_t position) {
    // Steps from the end double until one lands before `position`; the binary search then covers
    // only the last step.
    const std::size_t n = items_.size();
    std::size_t step = 1;
    while (step < n && !before(items_[n - 1 - step], position)) step *= 2;
    const std::size_t first = step < n ? n - step : 0;
    const std::size_t last = n - step / 2;
    return std::lower_bound(items_.begin() + static_cast<std::ptrdiff_t>(first),
                            items_.begin() + static_cast<std::ptrdiff_t>(last), position, before<Item>);
}

void OrderedSum::put(const Item& item) {
    // Values arrive mostly in order of position: the newest goes last.
    if (items_.empty() || items_.back().position < item.position) {
        items_.push_back(item);
        return;
    }
    const auto it = find_from_end(item.position);
    const auto index = static_cast<std::size_t>(std::distance(items_.begin(), it));
    touch(index);
    if (it != items_.end() && it->position == item.position) {
        *it = item;
    } else {
        items_.insert(it, item);
    }
}

void OrderedSum::set(std::uint64_t position, double value) { put(Item{position, value, false}); }

void OrderedSum::set_open(std::uint64_t position, double start) { put(Item{position, start, true}); }

void OrderedSum::erase(std::uint64_t position) {
    if (items_.empty() || items_.back().position < position) return;
    const auto it = find_from_end(position);
    if (it->position != position) return;
    touch(static_cast<std::size_t>(std::distance(items_.begin(), it)));
    items_.erase(it);
}

double OrderedSum::sum(double now) const {
    const std::size_t n = items_.size();
    valid_ = std::min(valid_, n);
    prefix_.resize(n + 1);
    // The closed values before the first open one never change with the clock: kept as prefixes.
    while (valid_ < n && !items_[valid_].open) {
        prefix_[valid_ + 1] = prefix_[valid_] + items_[valid_].value;
        ++valid_;
    }
    double total = prefix_[valid_];
    for (std::size_t i = valid_; i < n; ++i) {
        const Item& item = items_[i];
        total += item.open ? now - item.value : item.value;
    }
    return total;
}

}  // namespace vw
