// The screen dump through the built binary: five pictures of the demo recording on standard
// output, --at, a too-small size, and the exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_files.hpp"
#include "e2e/run_binary.hpp"

namespace vw::test {
namespace {

const std::string demo_path = std::string(VW_SOURCE_DIR) + "/examples/demo.jsonl";

class ScreenDumpE2e : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(demo_path)) GTEST_SKIP() << "no " << demo_path;
    }
};

TEST_F(ScreenDumpE2e, FivePicturesOfTheWholeRecording) {
    const auto r = run_binary({"--replay", demo_path, "--dump-screens", "100x30"});
    ASSERT_TRUE(r.exited_with(0)) << r.err;
    EXPECT_EQ(r.err, "");
    const auto lines = split_lines(r.out);
    ASSERT_EQ(lines.size(), 5u * 30 + 4 + 1);
    for (size_t p = 0; p < 5; ++p) {
        const size_t first = p * 31;
        EXPECT_NE(lines[first].find("replay  ·  60 of 60 events"), std::string::npos) << lines[first];
        // At 100 columns the end message stands whole without its aside on the report.
        EXPECT_TRUE(lines[first + 29].starts_with(" The program has ended. Press q to quit.")) << lines[first + 29];
        if (p < 4) {
            EXPECT_EQ(lines[first + 30], "");
        }
    }
    EXPECT_NE(lines[1].find(" 1 Overview "), std::string::npos);
    EXPECT_NE(lines[3 * 31 + 3].find("vorda watch: "), std::string::npos);  // the Summary's head line
    EXPECT_NE(r.out.find("┌ Help "), std::string::npos);
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);  // plain text, no terminal sequences
}

TEST_F(ScreenDumpE2e, AtShowsTheFirstSecondsOnly) {
    const auto r = run_binary({"--replay", demo_path, "--dump-screens", "100x30", "--at", "5"});
    ASSERT_TRUE(r.exited_with(0)) << r.err;
    const auto lines = split_lines(r.out);
    ASSERT_EQ(lines.size(), 5u * 30 + 4 + 1);
    EXPECT_NE(lines[0].find("replay  ·  44 of 60 events"), std::string::npos) << lines[0];
    EXPECT_EQ(r.out.find("The program has ended"), std::string::npos);
}

TEST_F(ScreenDumpE2e, TooSmallSizeShowsTheNoticeInEveryPicture) {
    const auto r = run_binary({"--replay", demo_path, "--dump-screens", "40x20"});
    ASSERT_TRUE(r.exited_with(0)) << r.err;
    const auto lines = split_lines(r.out);
    ASSERT_EQ(lines.size(), 5u * 20 + 4 + 1);
    for (size_t p = 0; p < 5; ++p) {
        EXPECT_EQ(lines[p * 21], "vorda watch needs a terminal at least" + std::string(3, ' '));
        EXPECT_EQ(lines[p * 21 + 1], "50×10." + std::string(34, ' '));
    }
}

}  // namespace
}  // namespace vw::test
