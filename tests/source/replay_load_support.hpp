// Recordings loaded in the background and held part way, for the tests of what shows and plays
// while a recording loads.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "source/replay.hpp"
#include "source/replay_load.hpp"

namespace vw::test {

// A stop callback for a recording's scan that holds the scan at its `at`-th ask (the scan asks
// before each block it reads) until released, and never asks it to stop.
class ScanHold {
    struct State;

public:
    explicit ScanHold(int at) : at_(at) {}
    ScanHold(const ScanHold&) = delete;
    ScanHold& operator=(const ScanHold&) = delete;

    // Releases the hold when it goes out of scope. Declared after the replay that the hold holds,
    // so that the replay, which waits for its scan when destroyed, always can.
    class LetGo {
    public:
        explicit LetGo(std::shared_ptr<State> state) : state_(std::move(state)) {}
        ~LetGo() { release(*state_); }
        LetGo(const LetGo&) = delete;
        LetGo& operator=(const LetGo&) = delete;

    private:
        std::shared_ptr<State> state_;
    };
    [[nodiscard]] LetGo let_go_at_exit() const { return LetGo(state_); }

    std::function<bool()> callback() const {
        return [state = state_, at = at_] {
            std::unique_lock lock(state->mutex);
            if (++state->asks == at) {
                state->held = true;
                state->changed.notify_all();
                state->changed.wait(lock, [&] { return state->released; });
            }
            return false;
        };
    }

    // Whether the scan is held, waited for with a generous deadline.
    bool wait_held() {
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_for(lock, std::chrono::seconds(60), [&] { return state_->held; });
    }

    void release() { release(*state_); }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int asks = 0;
        bool held = false;
        bool released = false;
    };
    static void release(State& state) {
        std::lock_guard lock(state.mutex);
        state.released = true;
        state.changed.notify_all();
    }
    std::shared_ptr<State> state_ = std::make_shared<State>();
    int at_;
};

// The scan's block: the scan asks its stop callback before each one.
inline constexpr std::size_t block_bytes = scan_block;

// An events-file line of a call start, padded to `size` bytes with its line feed.
inline std::string sized_call_line(int id, double t, std::size_t size = 128) {
    std::string line = R"({"event":"call.start","pid":1,"id":)" + std::to_string(id) + R"(,"t":)" + std::to_string(t) +
                       R"(,"function":"f)";
    const std::string end = "\"}\n";
    line.append(size - line.size() - end.size(), 'x');
    return line + end;
}

// The replay of the recording at `path`, at `speed`, loading in the background with `stop`
// asked by its scan.
inline Replay loading_replay(const std::filesystem::path& path, double speed, std::function<bool()> stop = {}) {
    Result<std::unique_ptr<RecordingBytes>> bytes = open_recording(path);
    if (!bytes.ok()) {
        ADD_FAILURE() << bytes.error().text();
        return Replay();
    }
    return Replay(std::make_unique<ReplayLoad>(std::move(*bytes), path, std::move(stop)), speed);
}

// Waits, with a generous deadline, until the load has finished: taken over (true) or failed.
inline bool wait_loaded(Replay& replay) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (replay.take_loaded()) return true;
        if (replay.load_error() != nullptr) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ADD_FAILURE() << "the load never finished";
    return false;
}

}  // namespace vw::test
