/*
 * Reduces each function to one 64-bit integer for the chosen order and sorts on that, so counts
 * and seconds share a single comparison. Stepping with next_function_order passes through every
 * order once before it comes back to FirstSeen.
 */
#include "summary/function_order.hpp"
#include "text/total_order.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace vw {

namespace {

// The figure a function is sorted by; larger first.
std::int64_t figure(const FunctionStats& f, FunctionOrder order) {
    switch (order) {
        case FunctionOrder::FirstSeen: return 0;
        case FunctionOrder::Calls: return f.calls;
        // Integer keys compare consistently whatever the doubles hold, while a NaN compared
        // directly would break the ordering std::stable_sort requires.
        case FunctionOrder::Total: return total_order_key(f.total_seconds);
        case FunctionOrder::P95: {
            const std::optional<double> p95 = f.p95();
            // The smallest integer stands for a missing p95, as when all of a function's finished
            // calls came from the cache.
            return p95 ? total_order_key(*p95) : std::numeric_limits<std::int64_t>::min();
        }
        case FunctionOrder::Failures: return f.failed;
    }
    // Reached only by a value outside the enumerators.
    return 0;
}

}  // namespace

FunctionOrder next_function_order(FunctionOrder order) {
    switch (order) {
        case FunctionOrder::FirstSeen: return FunctionOrder::Calls;
        case FunctionOrder::Calls: return FunctionOrder::Total;
        case FunctionOrder::Total: return FunctionOrder::P95;
        case FunctionOrder::P95: return FunctionOrder::Failures;
        case FunctionOrder::Failures: return FunctionOrder::FirstSeen;
    }
    return FunctionOrder::FirstSeen;
}

std::string_view function_order_name(FunctionOrder order) {
    switch (order) {
        case FunctionOrder::FirstSeen: return "first seen";
        case FunctionOrder::Calls: return "calls";
        case FunctionOrder::Total: return "total";
        case FunctionOrder::P95: return "p95";
        case FunctionOrder::Failures: return "failures";
    }
    return "";
}

void sort_functions(std::vector<const FunctionStats*>& functions, FunctionOrder order) {
    if (order == FunctionOrder::FirstSeen) return;
    std::stable_sort(functions.begin(), functions.end(), [order](const FunctionStats* a, const FunctionStats* b) {
        // The comparison must stay strict, as std::stable_sort requires: calls of 3, 5, 3 become
        // 5, 3, 3, with the two 3s in their earlier order.
        return figure(*a, order) > figure(*b, order);
    });
}

}  // namespace vw
