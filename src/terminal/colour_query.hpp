// Asking the terminal for its background colour (OSC 11) before the terminal library takes it
// over: the answers are read here, within a short time, so that none of them reaches the keys.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "kit/background.hpp"

namespace vw {

// The background query, then the device-attributes query, which every terminal answers: once its
// answer is in, a terminal that does not know the first has said so.
inline constexpr std::string_view colour_query_bytes = "\x1b]11;?\x1b\\\x1b[c";

// The terminal's answers to colour_query_bytes as they arrive, in pieces of any size.
class QueryAnswers {
public:
    void feed(std::string_view bytes);
    // The device attributes' answer is in: nothing more is coming.
    bool done() const { return done_; }
    // Some answer has begun: worth waiting a little longer for the rest of it.
    bool started() const { return !bytes_.empty(); }
    // The background answer's payload, after "11;" ("rgb:ffff/ffff/ffff"), or empty.
    std::string_view background() const { return background_; }

private:
    std::string bytes_;
    std::string background_;
    bool done_ = false;
};

// Writes colour_query_bytes to `out_fd` and reads the answers from `in_fd`, the same terminal, in raw
// mode for the while: up to `wait` for the first byte, and a little longer for an answer that has
// begun. Unknown when the terminal does not answer in time. Leaves the terminal's settings as they
// were; whatever else arrived meanwhile (keys typed at that moment) is dropped.
Background query_background(int in_fd, int out_fd, std::chrono::milliseconds wait);

}  // namespace vw
