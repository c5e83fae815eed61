// FileFollower on a real file that another writer appends to, truncates and replaces.
#include "source/file_follower.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "scratch_dir.hpp"

namespace vw {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Gives each test its own scratch directory and a path in it that does not exist until the test
// writes it. Tests change the file through append and rewrite, then poll a follower and check the
// lines it returns together with its offset and pending partial line. Everything runs on one
// thread, so a poll sees the finished result of the writes before it and never a half-done one.
class FileFollowerTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = scratch_.path();
        path_ = (dir_ / "events.jsonl").string();
    }

    // Creates the file if it is missing. The stream closes on return, so the bytes are flushed
    // before the next poll, and binary mode keeps every CR and LF as given.
    void append(const std::string& bytes) {
        std::ofstream f(path_, std::ios::binary | std::ios::app);
        f << bytes;
    }
    // Truncates the file in place instead of replacing it, so a follower can notice the change
    // only if the new length is below its offset.
    void rewrite(const std::string& bytes) {
        std::ofstream f(path_, std::ios::binary | std::ios::trunc);
        f << bytes;
    }

    test::ScratchDir scratch_;
    fs::path dir_;
    std::string path_;
};

TEST_F(FileFollowerTest, MissingFileIsNothingYetThenEverythingFromTheStart) {
    FileFollower follower(path_);
    EXPECT_TRUE(follower.poll().empty());
    EXPECT_TRUE(follower.poll().empty());
    EXPECT_EQ(follower.offset(), 0u);

    append("one\ntwo\n");
    EXPECT_EQ(follower.poll(), (Lines{"one", "two"}));
    EXPECT_TRUE(follower.poll().empty());
    append("three\n");
    EXPECT_EQ(follower.poll(), (Lines{"three"}));
    // 8 bytes from the first append plus 6 from the second.
    EXPECT_EQ(follower.offset(), 14u);
}

TEST_F(FileFollowerTest, PartialLineWaitsForItsNewline) {
    FileFollower follower(path_);
    append("{\"a\":");
    EXPECT_TRUE(follower.poll().empty());
    EXPECT_EQ(follower.pending(), "{\"a\":");
    // The offset counts bytes read, not bytes delivered: the five held back as pending are already
    // included and are not read again.
    EXPECT_EQ(follower.offset(), 5u);

    append("1}");
    EXPECT_TRUE(follower.poll().empty());
    append("\n{\"b\"");
    // The line is joined from three appends, and the start of the next one becomes the new pending
    // text.
    EXPECT_EQ(follower.poll(), (Lines{"{\"a\":1}"}));
    EXPECT_EQ(follower.pending(), "{\"b\"");

    // Length equal to the offset: nothing is read, the partial line keeps waiting.
    EXPECT_TRUE(follower.poll().empty());
    EXPECT_EQ(follower.pending(), "{\"b\"");

    append(":2}\nx\ny");
    EXPECT_EQ(follower.poll(), (Lines{"{\"b\":2}", "x"}));
    // A last line that never gets its newline is never delivered.
    EXPECT_TRUE(follower.poll().empty());
    EXPECT_EQ(follower.pending(), "y");
}

// All cases go through one file and one poll, so a line cleaned wrongly or dropped by mistake also
// shows up as a shift in the lines after it. Only trailing CRs are removed, lines of nothing but
// white space are dropped, and invalid UTF-8 is replaced by U+FFFD.
TEST_F(FileFollowerTest, EachLineIsCleanedOrDropped) {
    struct Case {
        const char* what;
        std::string raw;                      // without the newline
        std::optional<std::string> expected;  // absent: dropped
    };
    // Where a plain letter follows a hex escape the literal is split in two, because a letter such
    // as b would otherwise be read as another hex digit.
    const std::vector<Case> cases = {
        {"plain", "{\"x\":1}", "{\"x\":1}"},
        {"CRLF", "abc\r", "abc"},
        {"several CRs", "a\r\r", "a"},
        {"inner CR kept", "a\rb", "a\rb"},
        {"spaces kept around text", " a b\t", " a b\t"},
        {"empty", "", std::nullopt},
        {"spaces", "    ", std::nullopt},
        {"tabs, VT, FF", "\t\v\f\t", std::nullopt},
        {"CR only", "\r\r", std::nullopt},
        {"Unicode white space", "\u3000\u00a0\u2028\u0085\u2003 ", std::nullopt},
        {"zero width space is not white space", "\u200b", "\u200b"},
        {"escape is not white space", "\x1b", "\x1b"},
        {"invalid byte",
         "a\xff"
         "b",
         "a\ufffd"
         "b"},
        {"truncated sequence is one U+FFFD", "a\xe2\x82", "a\ufffd"},
        {"surrogate bytes, one U+FFFD each", "\xed\xa0\x80", "\ufffd\ufffd\ufffd"},
        {"invalid byte among white space", " \xc0 ", " \ufffd "},
        {"invalid byte before CR", "x\xe2\x82\r", "x\ufffd"},
    };
    std::string file;
    for (const auto& c : cases) file += c.raw + "\n";
    append(file);

    Lines expected;
    for (const auto& c : cases) {
        if (c.expected) expected.push_back(*c.expected);
    }
    FileFollower follower(path_);
    const Lines got = follower.poll();
    // An assertion that stops the test, since the loop below indexes expected by the positions in
    // got. Of the 17 cases 5 are dropped, which leaves 12 lines.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]) << "line " << i;
    // Dropped lines and removed CRs still count as bytes read.
    EXPECT_EQ(follower.offset(), file.size());
    EXPECT_TRUE(follower.pending().empty());
}

TEST_F(FileFollowerTest, TruncationStartsAgainAndForgetsThePartialLine) {
    FileFollower follower(path_);
    append("one\ntwo\npar");
    EXPECT_EQ(follower.poll(), (Lines{"one", "two"}));

    // The length falls from 11 to 0, below the offset, which makes the follower start over and
    // discard "par". Otherwise the next line would come out as "parnew".
    rewrite("");
    EXPECT_TRUE(follower.poll().empty());
    EXPECT_EQ(follower.offset(), 0u);
    EXPECT_TRUE(follower.pending().empty());

    append("new\n");
    EXPECT_EQ(follower.poll(), (Lines{"new"}));

    // Truncated and rewritten between two polls, shorter than before.
    append("more and more\n");
    EXPECT_EQ(follower.poll(), (Lines{"more and more"}));
    // The offset stands at 18 and the new file has 3 bytes, so reading restarts at 0 even though
    // no poll saw the file empty.
    rewrite("a\nb");
    EXPECT_EQ(follower.poll(), (Lines{"a"}));
    EXPECT_EQ(follower.pending(), "b");
    EXPECT_EQ(follower.offset(), 3u);
}

// Only a length below the offset counts as a new file. Here the offset is 5 and the replacement
// has 10 bytes, so reading goes on at byte 5 and "bbbb" is never delivered.
TEST_F(FileFollowerTest, ReplacementAtLeastAsLongIsReadOnFromTheOldOffset) {
    FileFollower follower(path_);
    append("aaaa\n");
    EXPECT_EQ(follower.poll(), (Lines{"aaaa"}));
    const std::string other = (dir_ / "other").string();
    // The temporary stream is destroyed at the end of this statement, so the content is complete
    // before the rename.
    std::ofstream(other, std::ios::binary) << "bbbb\ncccc\n";
    fs::rename(other, path_);
    EXPECT_EQ(follower.poll(), (Lines{"cccc"}));
}

TEST_F(FileFollowerTest, VanishedFileIsPickedUpAgainAtTheOldOffset) {
    FileFollower follower(path_);
    append("one\ntw");
    EXPECT_EQ(follower.poll(), (Lines{"one"}));
    fs::remove(path_);
    EXPECT_TRUE(follower.poll().empty());
    EXPECT_EQ(follower.offset(), 6u);
    EXPECT_EQ(follower.pending(), "tw");
    // The first 6 bytes match what was already read, so reading resumes with "o" and completes the
    // pending "tw".
    append("one\ntwo\nthree\n");
    EXPECT_EQ(follower.poll(), (Lines{"two", "three"}));
}

TEST_F(FileFollowerTest, ReadErrorLeavesTheStateAsItWas) {
    FileFollower follower(path_);
    append("one\npar");
    EXPECT_EQ(follower.poll(), (Lines{"one"}));

    // A directory in the file's place opens but cannot be read.
    fs::remove(path_);
    fs::create_directory(path_);
    for (int i = 0; i < 50; ++i) std::ofstream(dir_ / "events.jsonl" / std::to_string(i)) << "x";
    EXPECT_TRUE(follower.poll().empty());
    EXPECT_EQ(follower.offset(), 7u);
    EXPECT_EQ(follower.pending(), "par");

    fs::remove_all(path_);
    append("one\npartial\n");
    EXPECT_EQ(follower.poll(), (Lines{"partial"}));
}

TEST_F(FileFollowerTest, UnreadableFileLeavesTheStateAsItWas) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads any file";
    FileFollower follower(path_);
    append("one\npar");
    EXPECT_EQ(follower.poll(), (Lines{"one"}));
    // Appended before the permissions go, as this helper has to open the file too. The poll below
    // therefore has two new bytes waiting that it cannot reach.
    append("t\n");
    ASSERT_EQ(chmod(path_.c_str(), 0), 0);
    EXPECT_TRUE(follower.poll().empty());
    EXPECT_EQ(follower.offset(), 7u);
    ASSERT_EQ(chmod(path_.c_str(), 0600), 0);
    EXPECT_EQ(follower.poll(), (Lines{"part"}));
}

TEST_F(FileFollowerTest, FifoNeverBlocksThePoll) {
    // Opening a FIFO for reading normally waits for a writer, and this one has none, so a blocking
    // open would hang the test here.
    ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
    FileFollower follower(path_);
    EXPECT_TRUE(follower.poll().empty());
}

// Thousands of followers of an agents directory sit idle: none may keep a read-sized buffer.
TEST_F(FileFollowerTest, BetweenPollsOnlyThePartialLineIsHeld) {
    FileFollower follower(path_);
    EXPECT_EQ(follower.buffer_capacity(), 0u);
    const std::string line(1000, 'x');
    std::string file;
    for (int i = 0; i < 300; ++i) file += line + "\n";
    append(file + "par");
    EXPECT_EQ(follower.poll().size(), 300u);
    EXPECT_EQ(follower.pending(), "par");
    // The poll has just read over 300,000 bytes, yet only room for the three pending ones may
    // remain, within a small allowance.
    EXPECT_LE(follower.buffer_capacity(), 4096u);
    append("tial\n");
    EXPECT_EQ(follower.poll(), (Lines{"partial"}));
    EXPECT_EQ(follower.buffer_capacity(), 0u);

    // A long line that grows across many polls is delivered once, whole; the buffer then goes.
    const std::string piece(50000, 'y');
    for (int i = 0; i < 40; ++i) {
        append(piece);
        EXPECT_TRUE(follower.poll().empty());
        EXPECT_EQ(follower.pending().size(), piece.size() * static_cast<size_t>(i + 1));
        // The buffer may grow ahead of the partial line, but only in proportion to it: after the
        // first piece of 50,000 bytes it may hold at most 200,000.
        EXPECT_LE(follower.buffer_capacity(), 4 * follower.pending().size());
    }
    append("\n");
    const Lines got = follower.poll();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].size(), piece.size() * 40);
    EXPECT_EQ(follower.buffer_capacity(), 0u);
    EXPECT_TRUE(follower.poll().empty());
}

TEST_F(FileFollowerTest, ManyLinesArriveInOneListInFileOrder) {
    std::string file;
    Lines expected;
    // Long lines and many of them, well past any read buffer.
    for (int i = 0; i < 8000; ++i) {
        std::string line =
            "{\"n\":" + std::to_string(i) + ",\"pad\":\"" + std::string(static_cast<size_t>(i % 300), 'x') + "\"}";
        file += line + (i % 7 == 0 ? "\r\n" : "\n");
        expected.push_back(line);
    }
    FileFollower follower(path_);
    // Written in uneven pieces that split lines (and CRLFs) anywhere.
    size_t at = 0;
    Lines got;
    // The sizes run 1, 8, 57, 400, 2801 and so on. The added 1 keeps a piece from being empty, so
    // the loop always advances, and the modulus keeps it at 100,003 bytes or less.
    for (size_t piece = 1; at < file.size(); piece = piece * 7 % 100003 + 1) {
        const size_t n = std::min(piece, file.size() - at);
        append(file.substr(at, n));
        at += n;
        for (auto& line : follower.poll()) got.push_back(std::move(line));
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(follower.offset(), file.size());
    EXPECT_TRUE(follower.pending().empty());

    // A follower that starts late gets the same lines from a single poll, over a megabyte at once.
    FileFollower fresh(path_);
    EXPECT_EQ(fresh.poll(), expected);
}

TEST_F(FileFollowerTest, LineNumbersCountBlankLinesAndStartAgainAfterATruncation) {
    FileFollower follower(path_);
    // Each line handed on with the number the follower gives it during the call.
    auto numbered = [&](ReadLimit limit = {}) {
        std::vector<std::pair<std::string, std::uint64_t>> got;
        // The number is read inside the callback, while it still belongs to the line being handed
        // over. The view is copied into a string, so the result does not depend on the follower's
        // buffer.
        follower.poll_each([&](std::string_view line) { got.emplace_back(line, follower.line_number()); }, limit);
        return got;
    };
    using Numbered = std::vector<std::pair<std::string, std::uint64_t>>;
    EXPECT_TRUE(numbered().empty());

    append("one\n\n \t\r\ntwo\r\nthr");
    EXPECT_EQ(numbered(), (Numbered{{"one", 1}, {"two", 4}}));
    append("ee\n\nfour\nfive\n");
    // A limit of one line a poll keeps the count across polls.
    EXPECT_EQ(numbered(ReadLimit{std::size_t{1} << 20, 1}), (Numbered{{"three", 5}}));
    EXPECT_EQ(numbered(ReadLimit{std::size_t{1} << 20, 1}), (Numbered{{"four", 7}}));
    // Nothing was appended since the limited polls: what they left behind is delivered by a later
    // one.
    EXPECT_EQ(numbered(), (Numbered{{"five", 8}}));

    // 4 bytes against an offset of 31, so this is seen as a truncation and numbering restarts
    // along with the reading.
    rewrite("new\n");
    EXPECT_EQ(numbered(), (Numbered{{"new", 1}}));
}

}  // namespace
}  // namespace vw
