// The one-line error report: message, causes in order, valid UTF-8.
#include "main/error_report.hpp"

#include <gtest/gtest.h>

namespace vw {
namespace {

TEST(ErrorReportTest, OneLineWithEveryCause) {
    EXPECT_EQ(error_line(Error("-m needs a module name")), "vorda-watch: -m needs a module name\n");
    EXPECT_EQ(error_line(Error("can't start app", "No such file or directory")),
              "vorda-watch: can't start app: No such file or directory\n");
    EXPECT_EQ(error_line(Error("inner", "root").wrap("outer")), "vorda-watch: outer: inner: root\n");
    EXPECT_EQ(error_line(Error("can't open caf\xE9")), "vorda-watch: can't open caf\xEF\xBF\xBD\n");
    EXPECT_EQ(error_exit_status, 2);
}

}  // namespace
}  // namespace vw
