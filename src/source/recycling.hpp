// Memory that a decoding thread made and its taker has done with, handed back so that the thread
// that made it frees it and decodes into its vectors again: freed on the other thread, it cost
// both threads time. Shared by the decoding thread, the source's polls and the state.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "source/batch_queue.hpp"
#include "state/event.hpp"
#include "state/watch_state.hpp"

namespace vw {

class Recycling {
public:
    // Takes what is handed back only while open: while threads decode ahead to free it, into
    // batches of `batch` lines, `held` of each kind at most (as many as may wait decoded).
    void open(std::size_t batch = batch_lines, std::size_t held = 3);
    // Stops taking, and drops what is held.
    void close();

    // A vector of events once used, moved from or not; kept only when it has room for a whole
    // batch and fewer than `held` are held already, else left as it is.
    void give_events(std::vector<Event>& events);
    // The contents of calls compacted away.
    void give_calls(std::vector<CallRecord>&& calls);

    // For the decoding thread: a vector handed back (its old events still in it, to be cleared
    // there), or an empty one.
    std::vector<Event> reuse_events();
    // For the decoding thread: the calls handed back, to be freed there.
    std::vector<std::vector<CallRecord>> take_calls();

private:
    std::mutex mutex_;
    bool open_ = false;
    std::size_t batch_ = batch_lines;
    std::size_t held_ = 0;
    std::vector<std::vector<Event>> events_;
    std::vector<std::vector<CallRecord>> calls_;
};

}  // namespace vw
