// Reading whole files: empty, regular, and files whose length does not announce their bytes.
#include "source/file_bytes.hpp"

#include <gtest/gtest.h>

#include <string>

#include "agents_test_support.hpp"

namespace vw {
namespace {

TEST(FileBytes, ReadsWholeFilesOfAnySize) {
    test::ScratchDir dir;
    // The last is big enough to be read in parts on several threads, and not a multiple of a page.
    for (size_t size : {size_t{0}, size_t{1}, size_t{4095}, size_t{4096}, size_t{3} << 20, (size_t{17} << 20) + 123}) {
        std::string text(size, 'x');
        for (size_t i = 0; i < size; i += 97) text[i] = static_cast<char>('a' + i % 26);
        std::string name = "f";  // appended, not "f" + ...: g++ 12 warns falsely (-Wrestrict) at -O3
        name += std::to_string(size);
        const auto path = dir.path() / name;
        test::write_file(path, text);
        Result<FileBytes> read = read_file_bytes(path);
        ASSERT_TRUE(read) << size;
        EXPECT_EQ(read->view(), text) << size;
    }
}

TEST(FileBytes, ReadsPastAnAnnouncedLengthOfZero) {
    // /proc files announce a length of 0 and still have bytes.
    Result<FileBytes> read = read_file_bytes("/proc/self/status");
    ASSERT_TRUE(read);
    EXPECT_NE(read->view().find("Pid:"), std::string_view::npos);
}

TEST(FileBytes, MissingFileIsAnError) { EXPECT_FALSE(read_file_bytes("/nonexistent/vw/file")); }

}  // namespace
}  // namespace vw
