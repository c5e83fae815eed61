// The bound on a terminal write, over a pipe nobody reads: a write held past its deadline comes
// back, and the descriptor leads where it led before.
#include "terminal/write_deadline.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace vw {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

class HeldPipe : public ::testing::Test {
protected:
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        read_ = fds[0];
        write_ = fds[1];
        // Full: a blocking write of even one byte waits for a reader.
        ::fcntl(write_, F_SETFL, O_NONBLOCK);
        const std::string block(4096, 'f');
        while (::write(write_, block.data(), block.size()) > 0) {}
        ::fcntl(write_, F_SETFL, 0);
    }
    void TearDown() override {
        ::close(read_);
        ::close(write_);
    }
    void drain() {
        ::fcntl(read_, F_SETFL, O_NONBLOCK);
        char buf[65536];
        while (::read(read_, buf, sizeof buf) > 0) {}
        ::fcntl(read_, F_SETFL, 0);
    }
    int read_ = -1;
    int write_ = -1;
};

TEST_F(HeldPipe, AHeldWriteIsCutAtItsDeadlineAndTheDescriptorComesBack) {
    Result<std::unique_ptr<WriteDeadline>> deadline = WriteDeadline::watch(write_);
    ASSERT_TRUE(deadline.ok()) << deadline.error().text();
    const std::string frame(100000, 'x');
    const Clock::time_point start = Clock::now();
    size_t written = 0;
    const bool in_time = (*deadline)->run(100ms, [&] {
        // As the terminal library writes: on until every byte is out, through interruptions.
        while (written < frame.size()) {
            const ssize_t n = ::write(write_, frame.data() + written, frame.size() - written);
            if (n > 0) written += static_cast<size_t>(n);
        }
    });
    EXPECT_FALSE(in_time);
    EXPECT_EQ(written, frame.size()) << "the rest went nowhere";
    EXPECT_LT(Clock::now() - start, 5s);

    // The descriptor leads to the pipe again, for the next frame.
    drain();
    ASSERT_EQ(::write(write_, "n", 1), 1);
    char got = 0;
    ASSERT_EQ(::read(read_, &got, 1), 1);
    EXPECT_EQ(got, 'n');
    EXPECT_NE(::fcntl(write_, F_GETFD) & FD_CLOEXEC, 0) << "still not passed on to a launched program";
}

TEST_F(HeldPipe, AWriteThatGoesInTimeIsLeftAlone) {
    drain();
    Result<std::unique_ptr<WriteDeadline>> deadline = WriteDeadline::watch(write_);
    ASSERT_TRUE(deadline.ok());
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE((*deadline)->run(1s, [&] { ASSERT_EQ(::write(write_, "ab", 2), 2); }));
    }
    char buf[100] = {};
    ASSERT_EQ(::read(read_, buf, sizeof buf), 100);
    EXPECT_EQ(std::string(buf, 4), "abab");
}

}  // namespace
}  // namespace vw
