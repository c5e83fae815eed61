// Writing the one-line error report.
#include "main/error_report.hpp"

#include <cstdio>

#include "text/utf8.hpp"

namespace vw {

// Builds the whole line first, so that report_error can send it in one write.
std::string error_line(const Error& error) { return "vorda-watch: " + to_valid_utf8(error.text()) + "\n"; }

int report_error(const Error& error) {
    const std::string line = error_line(error);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    // The status is the same whether or not the write succeeded.
    return error_exit_status;
}

}  // namespace vw
