// ReplayPrefetch: however many threads decode ahead and however small the batches, the events
// come out in play order, each once, as the taking thread alone decodes them.
#include "source/replay_prefetch.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "scratch_dir.hpp"
#include "source/loaded_recording.hpp"

namespace vw {
namespace {

using test::ScratchDir;
using test::write_file;

// Keys and times, with the value that tells the lines apart, of the events handed out.
std::vector<std::string> shown(const std::vector<Event>& events) {
    std::vector<std::string> out;
    out.reserve(events.size());
    for (const Event& e : events) out.push_back(e.key + "@" + std::to_string(e.t) + "=" + e.value.value_or("-"));
    return out;
}

// Takes every line in takes of 1, 2, 3... lines, handing each take back, as the source's polls
// do, when it was all decoded ahead.
std::vector<Event> take_all(ReplayPrefetch& prefetch, std::size_t lines, Recycling& recycling) {
    std::vector<Event> all;
    for (std::size_t count = 1, at = 0; at < lines; ++count) {
        const std::size_t n = std::min(count, lines - at);
        std::vector<Event> out;
        const Status taken = prefetch.take(n, out);
        EXPECT_TRUE(taken.ok()) << (taken.ok() ? "" : taken.error().text());
        for (Event& e : out) all.push_back(e);
        if (prefetch.last_taken_ahead()) recycling.give_events(out);
        at += n;
    }
    return all;
}

TEST(ReplayPrefetch, AnyThreadsAndBatchSizeHandOutThePlayOrder) {
    // Times out of file order, so that a batch's lines lie apart in the file.
    ScratchDir dir;
    std::string text;
    constexpr int count = 400;
    for (int i = 0; i < count; ++i) {
        text += R"({"event":"call.end","pid":1,"ok":true,"id":)" + std::to_string(i) + R"(,"t":)" +
                std::to_string((i * 37) % 101) + R"(,"value":"v)" + std::to_string(i) + "\"}\n";
    }
    write_file(dir / "ev.jsonl", text);
    Result<std::unique_ptr<RecordingBytes>> bytes = open_recording(dir / "ev.jsonl");
    ASSERT_TRUE(bytes.ok());
    Result<LoadedRecording> loaded = LoadedRecording::load(std::move(*bytes), dir / "ev.jsonl");
    ASSERT_TRUE(loaded.ok()) << loaded.error().text();
    const LoadedRecording& recording = *loaded;
    const std::size_t lines = recording.lines().size();

    EXPECT_LT(ReplayPrefetch(recording.bytes(), recording.lines(), nullptr).batch(), batch_lines)
        << "a small recording is not decoded in batches made for a big one";

    // Fewer lines than two batches: decoded on the taking thread alone.
    Recycling unused;
    ReplayPrefetch here(recording.bytes(), recording.lines(), nullptr, {.batch = lines});
    const std::vector<std::string> expected = shown(take_all(here, lines, unused));
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(count));

    const struct {
        std::size_t batch;
        std::size_t decoders;
    } shapes[] = {{1, 6}, {7, 3}, {16, 1}, {64, 12}, {lines / 2, 4}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(testing::Message() << shape.batch << " lines a batch, " << shape.decoders << " decoders");
        auto recycling = std::make_shared<Recycling>();
        ReplayPrefetch ahead(recording.bytes(), recording.lines(), recycling,
                             {.batch = shape.batch, .decoders = shape.decoders, .lines_per_decoder = 1});
        EXPECT_EQ(shown(take_all(ahead, lines, *recycling)), expected);
    }
}

}  // namespace
}  // namespace vw
