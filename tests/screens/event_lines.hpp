// Events-file lines for the tick and screen dump tests, which feed real sources from files.
#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>

namespace vw::test {

inline std::string call_start_line(int id, double t, std::string_view function) {
    return fmt::format(
               R"({{"v": 1, "event": "call.start", "pid": 7, "id": {}, "t": {}, "function": "{}", "backend": "local", "model": "m1", "inputs": {{}}}})",
               id, t, function) +
           "\n";
}

inline std::string call_end_line(int id, double t, double seconds, bool ok = true) {
    return fmt::format(
               R"({{"v": 1, "event": "call.end", "pid": 7, "id": {}, "t": {}, "ok": {}, "cached": false, "attempts": 1, "seconds": {}, "value": "x", "error": null}})",
               id, t, ok ? "true" : "false", seconds) +
           "\n";
}

// Two calls: alpha from 100 to 101, beta from 103 to 106.
inline std::string two_call_recording() {
    return call_start_line(1, 100, "alpha") + call_end_line(1, 101, 1) + call_start_line(2, 103, "beta") +
           call_end_line(2, 106, 3);
}

}  // namespace vw::test
