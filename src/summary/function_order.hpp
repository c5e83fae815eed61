// The orders the function tables (the Overview's and the report's) can be put in, and putting
// them in one.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "state/watch_state.hpp"

namespace vw {

// FirstSeen is each table's own order: the Overview lists functions as they were first seen, the
// report by total time. The others put the largest figure first on both.
enum class FunctionOrder : std::uint8_t { FirstSeen, Calls, Total, P95, Failures };

// The order after `order`, wrapping round to FirstSeen.
FunctionOrder next_function_order(FunctionOrder order);

// "first seen", "calls", "total", "p95", "failures".
std::string_view function_order_name(FunctionOrder order);

// `functions` sorted by the order's figure, largest first (a function without a p95 after every
// one with), with a stable sort so that ties keep their order; FirstSeen leaves them as they are.
void sort_functions(std::vector<const FunctionStats*>& functions, FunctionOrder order);

}  // namespace vw
