// How the program reports an error that ends it: one line on standard error, then status 2.
#pragma once

#include <string>

#include "sys/error.hpp"

namespace vw {

inline constexpr int error_exit_status = 2;

// "vorda-watch: " + message + ": " + cause for each cause + "\n", as valid UTF-8.
std::string error_line(const Error& error);

// Writes `error_line(error)` to standard error and returns error_exit_status.
int report_error(const Error& error);

}  // namespace vw
