// Writing lines to a reader that stops reading: the wait for room ends when the caller gives up,
// on a descriptor of the writer's own, so that the shared one is left as it was.
#include "main/line_writer.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "wait_until.hpp"

namespace vw {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) == 0) {
            read = fds[0];
            write = fds[1];
        }
    }
    ~Pipe() {
        if (read >= 0) ::close(read);
        if (write >= 0) ::close(write);
    }
    std::string drain() const {
        std::string out;
        const int flags = ::fcntl(read, F_GETFL);
        ::fcntl(read, F_SETFL, flags | O_NONBLOCK);
        char buf[65536];
        for (ssize_t n; (n = ::read(read, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
        ::fcntl(read, F_SETFL, flags);
        return out;
    }
};

TEST(LineWriter, AReaderThatDoesNotReadHoldsItOnlyUntilItGivesUp) {
    Pipe pipe;
    ASSERT_GE(pipe.write, 0);
    const Clock::time_point give_up_at = Clock::now() + std::chrono::milliseconds(200);
    unsigned asked = 0;
    LineWriter out(pipe.write, [&] {
        ++asked;
        return Clock::now() >= give_up_at;
    });
    // Far more than a pipe holds: the write must wait for room.
    const std::string line(4096, 'l');
    for (int i = 0; i < 64 && !out.broken(); ++i) out.line(line);
    out.flush();
    EXPECT_TRUE(out.abandoned());
    EXPECT_TRUE(out.broken());
    EXPECT_FALSE(out.closed());
    EXPECT_FALSE(out.error().has_value());
    EXPECT_GT(asked, 0u);
    // The descriptor the caller shares with others is still blocking: only the writer's own was not.
    EXPECT_EQ(::fcntl(pipe.write, F_GETFL) & O_NONBLOCK, 0);
    // What went out is whole lines from the start.
    const std::string got = pipe.drain();
    EXPECT_GT(got.size(), 0u);
    EXPECT_EQ(got.substr(0, line.size() + 1), line + "\n");
}

TEST(LineWriter, ASocketThatIsNotReadHoldsItOnlyUntilItGivesUp) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    const Clock::time_point give_up_at = Clock::now() + std::chrono::milliseconds(200);
    {
        LineWriter out(fds[0], [&] { return Clock::now() >= give_up_at; });
        const std::string line(4096, 's');
        for (int i = 0; i < 1024 && !out.broken(); ++i) out.line(line);
        out.flush();
        EXPECT_TRUE(out.abandoned());
    }
    EXPECT_EQ(::fcntl(fds[0], F_GETFL) & O_NONBLOCK, 0);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(LineWriter, ASlowReaderGetsEveryLineWhileNobodyGivesUp) {
    Pipe pipe;
    ASSERT_GE(pipe.write, 0);
    std::string got;
    std::atomic<bool> waited{false};
    // A reader that falls behind, then catches up: it reads only once the writer has found the
    // pipe full and waits for it.
    std::thread reader([&] {
        EXPECT_TRUE(test::wait_until([&] { return waited.load(); }, 30s)) << "the pipe never filled";
        char buf[4096];
        for (ssize_t n; (n = ::read(pipe.read, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
    });
    {
        LineWriter out(pipe.write, [&] {
            waited = true;
            return false;
        });
        const std::string line(1000, 'a');
        for (int i = 0; i < 300; ++i) out.line(line);
        out.flush();
        EXPECT_FALSE(out.broken());
    }
    ::close(pipe.write);
    pipe.write = -1;
    reader.join();
    EXPECT_EQ(got.size(), 300u * 1001u);
}

// A line made in the writer's buffer, even one written out before its end, takes its place among
// the others; once the writing is given up on, what is made there is not kept.
TEST(LineWriter, LinesMadeInItsBufferGoOutInTheirPlace) {
    Pipe pipe;
    ASSERT_GE(pipe.write, 0);
    {
        LineWriter out(pipe.write);
        out.line("one");
        out.buffer() += "two";
        out.end_line();
        out.buffer() += "thr";
        out.flush();
        out.buffer() += "ee";
        out.end_line();
        out.line("four");
    }
    EXPECT_EQ(pipe.drain(), "one\ntwo\nthree\nfour\n");

    LineWriter out(pipe.write, [] { return true; });
    const std::string line(4096, 'l');
    for (int i = 0; i < 64 && !out.broken(); ++i) out.line(line);
    ASSERT_TRUE(out.broken());
    out.buffer() += "more";
    out.end_line();
    EXPECT_TRUE(out.buffer().empty());
}

}  // namespace
}  // namespace vw
