// The output reader over two pipes: lines keep the order in which they were written across both
// streams, and each pipe ends on its own.
#include "source/output_reader.hpp"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "wait_until.hpp"

namespace vw {
namespace {

using test::eventually;

// The bytes written to a pipe and not yet read from it.
int unread(int fd) {
    int n = 0;
    return ::ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

void write_text(int fd, const std::string& text) {
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// The stored lines, each as "out: text" or "err: text".
std::vector<std::string> stored(const OutputStore& store) {
    std::vector<std::string> lines;
    store.read([&](const std::deque<OutputLine>& all, uint64_t) {
        for (const OutputLine& line : all) {
            lines.push_back((line.stream == OutputStream::Stdout ? "out: " : "err: ") + line.text);
        }
    });
    return lines;
}

struct Pipes {
    posix::UniqueFd out_read, out_write, err_read, err_write;
};

Pipes make_pipes() {
    Pipes p;
    auto out = posix::make_pipe();
    auto err = posix::make_pipe();
    EXPECT_TRUE(out.ok() && err.ok());
    if (!out.ok() || !err.ok()) return p;
    p.out_read = std::move(out->first);
    p.out_write = std::move(out->second);
    p.err_read = std::move(err->first);
    p.err_write = std::move(err->second);
    return p;
}

// A program that prints "line N" and, right after every tenth, "err N" to standard error, and
// goes on once both pipes have been read: each error line must come right after its output line.
// Two readers, one per pipe, each storing what it read in its own time, would race for the
// place of every such pair.
TEST(OutputReader, KeepsTheOrderOfWritingAcrossBothPipes) {
    Pipes p = make_pipes();
    OutputStore store;
    std::thread reader([&] { read_output(std::move(p.out_read), std::move(p.err_read), store); });
    std::vector<std::string> written;
    for (int i = 0; i < 400 && !::testing::Test::HasFailure(); ++i) {
        written.push_back("out: line " + std::to_string(i));
        write_text(p.out_write.get(), "line " + std::to_string(i) + "\n");
        if (i % 10 == 0) {
            written.push_back("err: err " + std::to_string(i));
            write_text(p.err_write.get(), "err " + std::to_string(i) + "\n");
        }
        ASSERT_TRUE(eventually([&] { return unread(p.out_write.get()) == 0 && unread(p.err_write.get()) == 0; }));
    }
    p.out_write.reset();
    p.err_write.reset();
    reader.join();
    EXPECT_EQ(stored(store), written);
}

// One pipe's end or absence does not end the other's reading; a last line without a newline is
// stored at the end of its stream, and a line cut in two writes is one line.
TEST(OutputReader, EachPipeEndsOnItsOwn) {
    Pipes p = make_pipes();
    OutputStore store;
    std::thread reader([&] { read_output(std::move(p.out_read), std::move(p.err_read), store); });
    write_text(p.out_write.get(), "first\nlast without newline");
    p.out_write.reset();
    ASSERT_TRUE(eventually([&] { return stored(store).size() == 2; }));
    write_text(p.err_write.get(), "half ");
    write_text(p.err_write.get(), "and half\r\n");
    ASSERT_TRUE(eventually([&] { return stored(store).size() == 3; }));
    p.err_write.reset();
    reader.join();
    EXPECT_EQ(stored(store),
              (std::vector<std::string>{"out: first", "out: last without newline", "err: half and half"}));

    // Only standard error: nothing to read on the other side.
    Pipes q = make_pipes();
    OutputStore alone;
    q.out_write.reset();
    write_text(q.err_write.get(), "only\n");
    q.err_write.reset();
    read_output(posix::UniqueFd(), std::move(q.err_read), alone);
    EXPECT_EQ(stored(alone), std::vector<std::string>{"err: only"});
}

}  // namespace
}  // namespace vw
