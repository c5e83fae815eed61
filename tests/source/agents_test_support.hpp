// Session record lines for the agents and replay tests, and the scratch directory they go into.
#pragma once

#include <string>
#include <string_view>

#include "scratch_dir.hpp"

namespace vw::test {

// Session record lines.
inline std::string start_line(std::string_view time = "2025-03-01T10:00:00Z", std::string_view task = "demo.task") {
    return std::string(R"({"event":"start","time":")") + std::string(time) + R"(","task":")" + std::string(task) +
           "\"}\n";
}
inline std::string step_line(std::string_view tool, std::string_view time = "2025-03-01T10:00:05Z") {
    return std::string(R"({"event":"step","time":")") + std::string(time) + R"(","tool":")" + std::string(tool) +
           "\"}\n";
}
inline std::string finish_line(std::string_view time = "2025-03-01T10:00:09Z") {
    return std::string(R"({"event":"finish","time":")") + std::string(time) + R"(","value":"done"})" + "\n";
}

}  // namespace vw::test
