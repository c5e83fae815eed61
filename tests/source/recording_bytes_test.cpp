// A recording's bytes read by offset: regular files of any size, files whose length does not
// announce their bytes, files changed after they were opened, named pipes, and what is refused.
#include "source/recording_bytes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "agents_test_support.hpp"

namespace vw {
namespace {

TEST(RecordingBytes, ReadsWholeFilesOfAnySizeAndPartsOfThem) {
    test::ScratchDir dir;
    for (size_t size : {size_t{0}, size_t{1}, size_t{4095}, size_t{4096}, (size_t{3} << 20) + 123}) {
        std::string text(size, 'x');
        for (size_t i = 0; i < size; i += 97) text[i] = static_cast<char>('a' + i % 26);
        std::string name = "f";  // appended, not "f" + ...: g++ 12 warns falsely (-Wrestrict) at -O3
        name += std::to_string(size);
        const auto path = dir.path() / name;
        test::write_file(path, text);
        Result<RecordingBytes> bytes = RecordingBytes::open(path);
        ASSERT_TRUE(bytes) << size;
        EXPECT_EQ(bytes->size_hint(), size);
        Result<std::string> all = bytes->read_all();
        ASSERT_TRUE(all) << size;
        EXPECT_EQ(*all, text) << size;
        // A read past the end comes short.
        std::string part(100, '\0');
        const std::uint64_t at = size / 2;
        Result<std::size_t> n = bytes->read_at(part.data(), part.size(), at);
        ASSERT_TRUE(n) << size;
        EXPECT_EQ(part.substr(0, *n), text.substr(at, 100)) << size;
    }
}

TEST(RecordingBytes, ReadsPastAnAnnouncedLengthOfZero) {
    // /proc files announce a length of 0 and still have bytes.
    Result<RecordingBytes> bytes = RecordingBytes::open("/proc/self/status");
    ASSERT_TRUE(bytes);
    Result<std::string> all = bytes->read_all();
    ASSERT_TRUE(all);
    EXPECT_NE(all->find("Pid:"), std::string::npos);
}

// Every way a writer changes a file moves its length or its modification time: the file is then no
// longer read, as its lines may not lie where they were found. A file renamed over the path, or the
// path deleted, leaves the opened file as it was, and it is read on.
TEST(RecordingBytes, AFileChangedSinceItWasOpenedIsNotReadAgain) {
    const std::string text(4000, 'a');
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> change;
        bool still_read;
    };
    const Case cases[] = {
        {"appended to", [](const auto& p) { test::append_file(p, "more\n"); }, false},
        {"truncated", [](const auto& p) { std::filesystem::resize_file(p, 100); }, false},
        {"rewritten, same length", [&](const auto& p) { test::write_file(p, std::string(text.size(), 'b')); }, false},
        {"emptied and written again", [](const auto& p) { test::write_file(p, "{}\n"); }, false},
        {"replaced by a rename",
         [](const auto& p) {
             test::write_file(p.string() + ".new", "{}\n");
             std::filesystem::rename(p.string() + ".new", p);
         },
         true},
        {"deleted", [](const auto& p) { std::filesystem::remove(p); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchDir dir;
        const auto path = dir.path() / "rec.jsonl";
        test::write_file(path, text);
        // Its time set well back, so that a rewrite within the clock's tick still moves it.
        const timespec old[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
        Result<RecordingBytes> bytes = RecordingBytes::open(path);
        ASSERT_TRUE(bytes);
        std::string part(10, '\0');
        ASSERT_TRUE(bytes->read_at(part.data(), part.size(), 0));
        c.change(path);
        Result<std::size_t> n = bytes->read_at(part.data(), part.size(), 0);
        Result<std::string> all = bytes->read_all();
        if (c.still_read) {
            ASSERT_TRUE(n);
            EXPECT_TRUE(bytes->unchanged());
            ASSERT_TRUE(all);
            EXPECT_EQ(*all, text);
            continue;
        }
        ASSERT_FALSE(n);
        EXPECT_EQ(n.error().message, RecordingBytes::changed_error);
        EXPECT_FALSE(bytes->unchanged());
        EXPECT_FALSE(all);
    }
}

// A named pipe opens at once, without a writer, and is read only when asked, to its end.
TEST(RecordingBytes, ANamedPipeIsReadWholeWhenAsked) {
    test::ScratchDir dir;
    const auto fifo = dir.path() / "rec.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Held for writing here, so that the pipe has a writer until this closes it.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    Result<RecordingBytes> bytes = RecordingBytes::open(fifo);
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(bytes->pipe_unread());
    EXPECT_EQ(bytes->size_hint(), 0u);
    const std::string text = "{\"event\":\"call.start\"}\nsecond line\n";
    ASSERT_EQ(::write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(writer);
    ASSERT_TRUE(bytes->read_pipe());
    EXPECT_FALSE(bytes->pipe_unread());
    EXPECT_EQ(bytes->size_hint(), text.size());
    EXPECT_TRUE(bytes->unchanged());
    Result<std::string> all = bytes->read_all();
    ASSERT_TRUE(all);
    EXPECT_EQ(*all, text);
}

TEST(RecordingBytes, MissingFileIsAnError) { EXPECT_FALSE(RecordingBytes::open("/nonexistent/vw/file")); }

}  // namespace
}  // namespace vw
