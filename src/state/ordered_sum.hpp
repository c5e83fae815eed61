// A sum of values kept in a fixed order and added left to right, as a walk over them would add
// them, so that the result is the same double; changes near the end redo only the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vw {

class OrderedSum {
public:
    // Sets the value at `position` (inserting it, or replacing the one there).
    void set(std::uint64_t position, double value);
    // An open value: now - start at the time of sum().
    void set_open(std::uint64_t position, double start);
    // Takes out the value at `position`, if any.
    void erase(std::uint64_t position);

    // 0.0, then each value added in order of position. Costs the values from the first one
    // changed since the last sum, or from the first open one, to the end.
    double sum(double now) const;
    std::size_t size() const { return items_.size(); }

private:
    struct Item {
        std::uint64_t position = 0;
        double value = 0;  // the start of an open item
        bool open = false;
    };
    void put(const Item& item);
    void touch(std::size_t index) const;
    // The first item at or after `position`, which the last item is: values change mostly near
    // the end (the newest runs), so the search costs the log of the distance from there.
    std::vector<Item>::iterator find_from_end(std::uint64_t position);

    std::vector<Item> items_;  // by position
    // prefix_[i] is the sum of the first i items, for i <= valid_.
    mutable std::vector<double> prefix_{0.0};
    mutable std::size_t valid_ = 0;
};

}  // namespace vw
