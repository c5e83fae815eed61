// The first pass over a recording: the same lines, times, skips and errors however the file is
// cut into blocks and parts, and lines read back by where they lie.
#include "source/recording_scan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "agents_test_support.hpp"
#include "source/line_window.hpp"

namespace vw {
namespace {

using test::ScratchDir;
using test::write_file;

std::string end_line(int id, double t, const std::string& value = "v") {
    return R"({"event":"call.end","pid":1,"id":)" + std::to_string(id) + R"(,"t":)" + std::to_string(t) +
           R"(,"ok":true,"value":")" + value + "\"}";
}

RecordingBytes open_ok(const std::filesystem::path& path) {
    Result<RecordingBytes> bytes = RecordingBytes::open(path);
    EXPECT_TRUE(bytes.ok()) << (bytes.ok() ? "" : bytes.error().text());
    return std::move(*bytes);
}

using Found = std::tuple<std::vector<std::tuple<std::uint64_t, std::uint64_t, double>>, std::uint64_t,
                         std::optional<std::uint64_t>, std::string>;

Found found(const RecordingScan& scan) {
    std::vector<std::tuple<std::uint64_t, std::uint64_t, double>> lines;
    for (const RecordingLine& l : scan.lines) lines.emplace_back(l.offset, l.length, l.t);
    return {lines, scan.skipped.count(), scan.skipped.first_line(), scan.skipped.first_reason()};
}

TEST(RecordingScan, BlocksAndPartsChangeNothing) {
    // Out of time order, with CR LF, blank and skipped lines, equal times, a line longer than
    // the small blocks and a last line without a line feed.
    const std::string text = end_line(1, 5) + "\r\n\n" + "[1,2]\n" + end_line(2, 3, std::string(300, 'x')) + "\n" +
                             "  \r\n" + end_line(3, 5) + "\n" + "{\"event\":\"nope\"}\n" + end_line(4, 1) + "\r\n" +
                             end_line(5, 3);
    ScratchDir dir;
    write_file(dir / "ev.jsonl", text);
    RecordingBytes bytes = open_ok(dir / "ev.jsonl");
    Result<RecordingScan> whole = scan_recording(bytes, "ev.jsonl", {}, 1 << 20, 1);
    ASSERT_TRUE(whole.ok());
    const Found expected = found(*whole);
    // In play order: by time, then by place.
    std::vector<double> times;
    for (const RecordingLine& l : whole->lines) times.push_back(l.t);
    EXPECT_EQ(times, (std::vector<double>{1, 3, 3, 5, 5}));
    EXPECT_EQ(whole->lines.front().offset, text.find(end_line(4, 1)));
    EXPECT_EQ(whole->lines.front().length, end_line(4, 1).size());  // the CR left out
    EXPECT_EQ(std::get<1>(expected), 2u);
    EXPECT_EQ(std::get<2>(expected), 3u);
    EXPECT_EQ(std::get<3>(expected), "not a JSON object");
    for (std::size_t block : {1u, 2u, 7u, 64u, 100u, 4096u}) {
        for (std::size_t parts : {1u, 2u, 3u, 7u, 40u}) {
            SCOPED_TRACE(testing::Message() << "block " << block << ", parts " << parts);
            Result<RecordingScan> scan = scan_recording(bytes, "ev.jsonl", {}, block, parts);
            ASSERT_TRUE(scan.ok());
            EXPECT_EQ(found(*scan), expected);
        }
    }
}

// Enough lines that a part is put in play order run by run: slightly out of order, far out of
// order (backwards) and in order but for a last line earlier than every other.
TEST(RecordingScan, PlayOrderOfManyLines) {
    constexpr int count = 100000;
    const std::vector<std::function<double(int)>> orders = {
        [](int i) { return (i % 2 == 0) ? i : i - 7.5; },
        [](int i) { return count - i; },
        [](int i) { return i + 1 == count ? -1.0 : i; },
    };
    for (std::size_t o = 0; o < orders.size(); ++o) {
        std::string text;
        std::vector<std::pair<double, std::uint64_t>> expected;
        for (int i = 0; i < count; ++i) {
            const double t = orders[o](i);
            expected.emplace_back(t, text.size());
            text += R"({"event":"call.end","t":)" + std::to_string(t) + "}\n";
        }
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        ScratchDir dir;
        write_file(dir / "ev.jsonl", text);
        RecordingBytes bytes = open_ok(dir / "ev.jsonl");
        for (std::size_t parts : {1u, 3u}) {
            SCOPED_TRACE(testing::Message() << "order " << o << ", parts " << parts);
            Result<RecordingScan> scan = scan_recording(bytes, "ev.jsonl", {}, 1 << 16, parts);
            ASSERT_TRUE(scan.ok());
            std::vector<std::pair<double, std::uint64_t>> got;
            for (const RecordingLine& l : scan->lines) got.emplace_back(l.t, l.offset);
            EXPECT_EQ(got, expected);
        }
    }
}

TEST(RecordingScan, InvalidUtf8AnywhereIsAnError) {
    const std::string long_value(200, 'y');
    const std::vector<std::string> texts = {
        end_line(1, 1) + "\n\xff\n" + end_line(2, 2) + "\n",
        end_line(1, 1) + "\n" + end_line(2, 2, long_value + "\xc3"),  // cut character at the end
        "\xe2\x82\n" + end_line(1, 1) + "\n",
        end_line(1, 1, long_value + "\xed\xa0\x80" + long_value) + "\n",  // a surrogate in a long line
    };
    for (std::size_t i = 0; i < texts.size(); ++i) {
        ScratchDir dir;
        write_file(dir / "ev.jsonl", texts[i]);
        RecordingBytes bytes = open_ok(dir / "ev.jsonl");
        for (std::size_t block : {3u, 64u, 1u << 20}) {
            for (std::size_t parts : {1u, 3u}) {
                SCOPED_TRACE(testing::Message() << "text " << i << ", block " << block << ", parts " << parts);
                Result<RecordingScan> scan = scan_recording(bytes, "ev.jsonl", {}, block, parts);
                ASSERT_FALSE(scan.ok());
                EXPECT_EQ(scan.error().message, "the file is not valid UTF-8");
            }
        }
    }
}

TEST(RecordingScan, AStopIsAskedBetweenBlocks) {
    ScratchDir dir;
    std::string text;
    for (int i = 0; i < 100; ++i) text += end_line(i, i) + "\n";
    write_file(dir / "ev.jsonl", text);
    RecordingBytes bytes = open_ok(dir / "ev.jsonl");
    int asked = 0;
    Result<RecordingScan> scan = scan_recording(
        bytes, "ev.jsonl", [&] { return ++asked > 2; }, 256, 2);
    ASSERT_FALSE(scan.ok());
    EXPECT_EQ(scan.error().message, "interrupted");
}

// The count a progress display reads: every byte once, line feeds, carriage returns, skipped and
// long lines included, whatever the cut into blocks and parts.
TEST(RecordingScan, TheBytesScannedAddUpToTheFile) {
    const std::string text = end_line(1, 5) + "\r\n\n" + "[1,2]\n" + end_line(2, 3, std::string(300, 'x')) + "\n" +
                             end_line(3, 5) + "\n" + end_line(4, 1);
    ScratchDir dir;
    write_file(dir / "ev.jsonl", text);
    RecordingBytes bytes = open_ok(dir / "ev.jsonl");
    for (std::size_t block : {1u, 7u, 100u, 1u << 20}) {
        for (std::size_t parts : {1u, 3u, 40u}) {
            SCOPED_TRACE(testing::Message() << "block " << block << ", parts " << parts);
            std::atomic<std::uint64_t> scanned{0};
            ASSERT_TRUE(scan_recording(bytes, "ev.jsonl", {}, block, parts, &scanned).ok());
            EXPECT_EQ(scanned.load(), text.size());
        }
    }
}

// Lines asked for ahead, behind, far apart and longer than the window, as a replay out of time
// order asks for them; and none once the file has changed.
TEST(LineWindow, ReadsEveryLineWhereverItLies) {
    ScratchDir dir;
    std::string text;
    std::vector<std::pair<std::uint64_t, std::size_t>> lines;
    for (int i = 0; i < 60; ++i) {
        const std::string line = end_line(i, i, std::string(static_cast<std::size_t>(i * 7 % 90), 'z'));
        lines.emplace_back(text.size(), line.size());
        text += line + "\n";
    }
    write_file(dir / "ev.jsonl", text);
    RecordingBytes bytes = open_ok(dir / "ev.jsonl");
    const std::vector<std::size_t> order = {0, 1, 5, 3, 2, 40, 41, 10, 59, 58, 20, 21, 22, 0, 30};
    for (std::size_t size : {16u, 200u, 1000u, 1u << 20}) {
        // Told or not where the next few lines lie (ranges that fit in the window and ranges that
        // do not), the window reads the same bytes.
        for (const bool told : {false, true}) {
            SCOPED_TRACE(testing::Message() << "size " << size << (told ? ", told" : ""));
            LineWindow window(bytes, size);
            for (std::size_t at = 0; at < order.size(); ++at) {
                const std::size_t i = order[at];
                if (told && at % 3 == 0) {
                    std::uint64_t from = text.size();
                    std::uint64_t to = 0;
                    for (std::size_t next = at; next < std::min(at + 3, order.size()); ++next) {
                        from = std::min<std::uint64_t>(from, lines[order[next]].first);
                        to = std::max<std::uint64_t>(to, lines[order[next]].first + lines[order[next]].second);
                    }
                    window.expect(from, to);
                }
                const std::string_view got = window.read(lines[i].first, lines[i].second);
                ASSERT_EQ(got, std::string_view(text).substr(lines[i].first, lines[i].second)) << i;
                // The slack after the line is readable (ASan sees a read past the memory).
                const volatile char last = got.data()[got.size() + line_slack - 1];
                (void)last;
            }
            window.release_alone();
        }
    }
    // Once the file has changed, nothing of it is read, not even a line it still holds: the lines
    // found in it may no longer be where they were.
    ::truncate((dir / "ev.jsonl").c_str(), static_cast<off_t>(lines[30].first + 5));
    LineWindow window(bytes, 200);
    EXPECT_EQ(window.read(lines[2].first, lines[2].second), "");
    ASSERT_NE(window.error(), nullptr);
    EXPECT_EQ(window.error()->message, RecordingBytes::changed_error);
    EXPECT_EQ(window.read(lines[40].first, lines[40].second), "");
}

}  // namespace
}  // namespace vw
