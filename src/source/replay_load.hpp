// A recording loaded on a thread of its own, so that a display can start before a big file has
// been scanned: how far the scan has come, then the loaded recording or the load's error.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "source/file_follower.hpp"
#include "source/loaded_recording.hpp"
#include "source/recording_bytes.hpp"
#include "sys/error.hpp"

namespace vw {

class ReplayLoad {
public:
    // Starts loading the opened `bytes` of `path` as LoadedRecording::load does. `stop_requested`
    // is asked between blocks as well, on the loading thread. Without a thread to be had, loads
    // here.
    ReplayLoad(std::unique_ptr<RecordingBytes> bytes, std::filesystem::path path,
               std::function<bool()> stop_requested = {});
    // Stops the scan at its next block and waits for the thread.
    ~ReplayLoad();
    ReplayLoad(const ReplayLoad&) = delete;
    ReplayLoad& operator=(const ReplayLoad&) = delete;

    // Bytes scanned of the recording's length when opened (a named pipe's: 0 until it is read).
    Progress progress() const;

    // Once the load has finished: the loaded recording (to be moved out) or its error; null before.
    Result<LoadedRecording>* result();
    const Result<LoadedRecording>* result() const;

    // Asks the scan to stop at its next block: the load then fails with "interrupted".
    void stop() { stop_.store(true, std::memory_order_relaxed); }

private:
    void run();

    std::unique_ptr<RecordingBytes> bytes_;  // handed to the load
    std::filesystem::path path_;
    std::function<bool()> stop_requested_;
    std::atomic<std::uint64_t> size_;  // a named pipe's is known once it has been read
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> scanned_{0};
    std::optional<Result<LoadedRecording>> result_;  // written by the thread before `finished_`
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

}  // namespace vw
