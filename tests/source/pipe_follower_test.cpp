// PipeFollower on real pipes: lines as they arrive, never a wait, and the end of the input.
#include "source/pipe_follower.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "scratch_dir.hpp"

namespace vw {
namespace {

using Lines = std::vector<std::string>;

Lines poll(PipeFollower& f, ReadLimit limit = {}) {
    Lines out;
    f.poll_each([&](std::string_view line) { out.emplace_back(line); }, limit);
    return out;
}

void put(int fd, const std::string& bytes) {
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

TEST(PipeFollower, LinesAsTheyArriveThenTheRestAtTheEnd) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    PipeFollower f{posix::UniqueFd(fds[0])};
    EXPECT_TRUE(poll(f).empty());  // nothing yet, and no wait
    put(fds[1], "one\r\n  \ntw");
    EXPECT_EQ(poll(f), (Lines{"one"}));
    put(fds[1], "o\nthree\nbad \xFF");
    EXPECT_EQ(poll(f, ReadLimit{static_cast<std::size_t>(-1), 1}), (Lines{"two"}));
    EXPECT_TRUE(f.more());
    EXPECT_EQ(poll(f), (Lines{"three"}));
    EXPECT_FALSE(f.ended());
    ::close(fds[1]);
    EXPECT_EQ(poll(f), (Lines{"bad \xEF\xBF\xBD"}));
    EXPECT_TRUE(f.ended());
    EXPECT_EQ(f.taken(), 23u);
    EXPECT_TRUE(poll(f).empty());
}

// A named pipe opened before any writer is not at its end: it waits for one, and ends when the
// writer has gone.
TEST(PipeFollower, NamedPipeWaitsForItsWriterAndEndsWhenItHasGone) {
    test::ScratchDir dir;
    const std::string path = dir / "events.fifo";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    Result<PipeFollower> f = PipeFollower::open(path);
    ASSERT_TRUE(f.ok());
    EXPECT_TRUE(poll(*f).empty());
    EXPECT_FALSE(f->ended());

    const int w = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(w, 0);
    put(w, "a\nb\n");
    EXPECT_EQ(poll(*f), (Lines{"a", "b"}));
    EXPECT_FALSE(f->ended());
    ::close(w);
    EXPECT_TRUE(poll(*f).empty());
    EXPECT_TRUE(f->ended());
}

}  // namespace
}  // namespace vw
