// The system wrappers: failures come back as values with the system's text, descriptors are closed
// by their owner, and bytes written are the bytes read back.
#include "sys/posix.hpp"

#include <errno.h>
#include <fcntl.h>

#include <string>

#include <gtest/gtest.h>

#include "scratch_dir.hpp"

namespace vw::posix {
namespace {

TEST(Posix, ErrnoTextIsTheSystemsWording) {
    EXPECT_EQ(errno_text(ENOENT), "No such file or directory");
    EXPECT_EQ(errno_text(EACCES), "Permission denied");
}

TEST(Posix, AFailedOpenIsAnErrorCarryingTheSystemsText) {
    test::ScratchDir dir;
    const Result<UniqueFd> fd = open_file((dir / "missing").string(), O_RDONLY);
    ASSERT_FALSE(fd.ok());
    EXPECT_EQ(fd.error().text(), "No such file or directory");
}

TEST(Posix, WrittenBytesReadBackAndTheOwnerClosesItsDescriptor) {
    test::ScratchDir dir;
    const std::string path = (dir / "f").string();
    int raw = -1;
    {
        Result<std::optional<UniqueFd>> made = create_new_file(path, 0600);
        ASSERT_TRUE(made.ok() && made->has_value());
        UniqueFd& fd = **made;
        raw = fd.get();
        ASSERT_TRUE(write_all(fd.get(), "hello", 5).ok());
        Result<uint64_t> size = file_size(fd.get());
        ASSERT_TRUE(size.ok());
        EXPECT_EQ(*size, 5u);
    }
    EXPECT_EQ(::fcntl(raw, F_GETFD), -1);  // closed when its owner was dropped
    Result<UniqueFd> fd = open_file(path, O_RDONLY);
    ASSERT_TRUE(fd.ok());
    char buf[8] = {};
    Result<size_t> got = read_at(fd->get(), buf, sizeof buf, 1);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(std::string(buf, *got), "ello");
    const Result<std::optional<UniqueFd>> again = create_new_file(path, 0600);
    ASSERT_TRUE(again.ok());
    EXPECT_FALSE(again->has_value());  // a taken name is none, never the existing file
}

}  // namespace
}  // namespace vw::posix
