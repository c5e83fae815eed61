// A recording loaded on a thread of its own, so that a display can start before a big file has
// been scanned: how far the scan has come, then the loaded replay or the load's error.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "source/file_follower.hpp"
#include "source/recording_bytes.hpp"
#include "source/replay.hpp"
#include "sys/error.hpp"

namespace vw {

class ReplayLoad {
public:
    // Starts loading the opened `bytes` of `path` as load_replay does. `stop_requested` is asked
    // between blocks as well, on the loading thread. Without a thread to be had, loads here.
    ReplayLoad(std::unique_ptr<RecordingBytes> bytes, std::filesystem::path path, double speed,
               std::function<bool()> stop_requested = {});
    // Stops the scan at its next block and waits for the thread.
    ~ReplayLoad();
    ReplayLoad(const ReplayLoad&) = delete;
    ReplayLoad& operator=(const ReplayLoad&) = delete;

    // Bytes scanned of the recording's length when opened (a named pipe's: 0 until it is read).
    Progress progress() const;

    // Once the load has finished: the loaded replay (to be moved out) or its error; null before.
    Result<Replay>* result();
    const Result<Replay>* result() const;

    // Asks the scan to stop at its next block: the load then fails with "interrupted".
    void stop() { stop_.store(true, std::memory_order_relaxed); }

private:
    void run();

    std::unique_ptr<RecordingBytes> bytes_;  // handed to the load
    std::filesystem::path path_;
    double speed_;
    std::function<bool()> stop_requested_;
    std::atomic<std::uint64_t> size_;  // a named pipe's is known once it has been read
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> scanned_{0};
    std::optional<Result<Replay>> result_;  // written by the thread before `finished_`
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

// Opens the recording at `path` here, with load_replay's opening errors, and loads the rest in
// the background (a named pipe is read there too, so that the display starts at once): the
// replay, at `speed`, hands out nothing until the poll that takes the load over.
Result<Replay> start_replay_load(const std::filesystem::path& path, double speed);

// Takes the loaded replay over once its load has finished well, from then on playing as one loaded
// at once would: true when the replay is loaded (now or before). False while it loads, or when the
// load failed (the error stays to be read).
bool take_loaded(Replay& replay);

// The error that ended the replay's load, once it has; null while it loads and after.
const Error* replay_load_error(const Replay& replay);

// How much of the recording has been scanned while it loads; none once it is loaded.
std::optional<Progress> replay_load_progress(const Replay& replay);

}  // namespace vw
