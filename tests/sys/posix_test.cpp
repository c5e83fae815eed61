// The system wrappers: failures come back as values with the system's text, descriptors are closed
// by their owner, and bytes written are the bytes read back.
#include "sys/posix.hpp"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "scratch_dir.hpp"
#include "sys/signals.hpp"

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

// A non-blocking pipe read as the followers read it: nothing yet is none (not the end), bytes come
// back as written, and the end is 0 only once the writer has gone.
TEST(Posix, ANonBlockingPipeTellsNothingYetFromItsEnd) {
    Result<std::pair<UniqueFd, UniqueFd>> pipe = make_pipe(PipeEnds::NonBlocking);
    ASSERT_TRUE(pipe.ok());
    auto& [read_end, write_end] = *pipe;
    EXPECT_NE(::fcntl(write_end.get(), F_GETFL) & O_NONBLOCK, 0);
    char buf[16];

    Result<short> events = poll_one(read_end.get(), POLLIN, 0);
    ASSERT_TRUE(events.ok());
    EXPECT_EQ(*events, 0);
    Result<std::optional<size_t>> got = read_ready(read_end.get(), buf, sizeof buf);
    ASSERT_TRUE(got.ok());
    EXPECT_FALSE(got->has_value());

    const Written written = write_once(write_end.get(), "abc", 3);
    EXPECT_EQ(written.error, 0);
    EXPECT_EQ(written.bytes, 3u);
    events = poll_one(read_end.get(), POLLIN, -1);
    ASSERT_TRUE(events.ok());
    EXPECT_NE(*events & POLLIN, 0);
    got = read_ready(read_end.get(), buf, sizeof buf);
    ASSERT_TRUE(got.ok() && got->has_value());
    EXPECT_EQ(std::string(buf, **got), "abc");

    write_end.reset();
    got = read_ready(read_end.get(), buf, sizeof buf);
    ASSERT_TRUE(got.ok() && got->has_value());
    EXPECT_EQ(**got, 0u);
}

TEST(Posix, AWriteToAPipeWithoutReaderKeepsItsErrno) {
    // Ignored, as the program ignores it, so that the write fails instead of ending the test.
    Result<SignalDisposition> before = ignore_signal(SIGPIPE);
    ASSERT_TRUE(before.ok());
    Result<std::pair<UniqueFd, UniqueFd>> pipe = make_pipe();
    ASSERT_TRUE(pipe.ok());
    pipe->first.reset();
    const Written written = write_once(pipe->second.get(), "x", 1);
    restore_signal(SIGPIPE, *before);
    EXPECT_EQ(written.error, EPIPE);
    EXPECT_EQ(written.bytes, 0u);
}

TEST(Posix, AnOpenFileTellsItsTypeAndSizeAndAFolderItsNamesButTheDots) {
    test::ScratchDir dir;
    std::ofstream(dir / "a.jsonl") << "12345";
    std::filesystem::create_directory(dir / "sub");
    Result<std::vector<std::string>> names = folder_names(dir.path().string());
    ASSERT_TRUE(names.ok());
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, (std::vector<std::string>{"a.jsonl", "sub"}));
    EXPECT_FALSE(folder_names((dir / "a.jsonl").string()).ok());  // a file is no folder

    Result<UniqueFd> fd = open_file((dir / "a.jsonl").string(), O_RDONLY);
    ASSERT_TRUE(fd.ok());
    Result<OpenFileInfo> info = open_file_info(fd->get());
    ASSERT_TRUE(info.ok());
    EXPECT_TRUE(S_ISREG(info->mode));
    EXPECT_EQ(info->size, 5u);
    EXPECT_GT(info->changed_sec, 0);
}

// A process exists until it is reaped, a zombie included; its handle turns readable once it has
// exited, and a reaped one has none.
TEST(Posix, AProcessExistsUntilReapedAndItsHandleTellsWhenItExits) {
    EXPECT_TRUE(process_exists(static_cast<pid_t>(process_id())));
    EXPECT_TRUE(process_exists(1));  // init: not ours to signal, which still means it exists
    for (const pid_t group : {0, -1}) EXPECT_FALSE(process_exists(group));

    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char byte = 0;
        ::_exit(::read(go[0], &byte, 1) == 1 ? 0 : 1);
    }
    ::close(go[0]);
    Result<std::optional<UniqueFd>> handle = open_process_handle(child);
    if (!handle.ok()) {
        // No handles on this system (an old kernel, a filter): the rest cannot be asked.
        ::close(go[1]);
        ::waitpid(child, nullptr, 0);
        GTEST_SKIP() << handle.error().text();
    }
    ASSERT_TRUE(handle->has_value());
    const int fd = (*handle)->get();
    EXPECT_EQ(*poll_one(fd, POLLIN, 0), 0) << "running";
    ASSERT_TRUE(write_all(go[1], "x", 1).ok());
    ::close(go[1]);
    EXPECT_NE(*poll_one(fd, POLLIN, 60'000) & POLLIN, 0) << "exited";
    EXPECT_TRUE(process_exists(child)) << "a zombie until reaped";
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    EXPECT_FALSE(process_exists(child));
    Result<std::optional<UniqueFd>> after = open_process_handle(child);
    ASSERT_TRUE(after.ok());
    EXPECT_FALSE(after->has_value());
}

}  // namespace
}  // namespace vw::posix
