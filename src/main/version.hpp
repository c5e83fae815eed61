// The program's version, shown by -V and --version.
#pragma once

#include <string_view>

namespace vw {

inline constexpr std::string_view program_version = "0.1.0";

}  // namespace vw
