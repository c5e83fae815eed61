// Turning the bytes a terminal sends into the program's input events: characters, control keys,
// the CSI and SS3 key sequences, SGR and X10 mouse reports, Alt as an Esc before a key. Pure code
// over bytes, so that every terminal's sequences can be checked without one.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/terminal.hpp"

namespace vw {

class InputDecoder {
public:
    // Appends what one read of the terminal gave.
    void feed(std::string_view bytes);

    // The next whole event, in arrival order; none when nothing is held, or when what is held may
    // still be the start of a longer sequence (see held()).
    std::optional<TerminalInput> next();

    // Whether bytes are held back because more may complete them (an Esc alone, half a sequence
    // or a character); the caller waits briefly for more, then calls settle().
    bool held() const { return pos_ < buffer_.size(); }

    // No more is coming soon: what is held is taken as it stands, so an Esc alone is Esc, two are
    // two Escs, and Esc with '[' is Alt+'['. next() then returns what it gave.
    void settle();

private:
    // One event decoded at the front of the held bytes, with the bytes it took; taken 0: the
    // bytes may continue, and nothing is decided unless `settled`.
    struct Decoded {
        TerminalInput input = IgnoredInput{};
        size_t taken = 0;
    };
    Decoded decode(std::string_view bytes, bool settled) const;
    Decoded decode_escape(std::string_view bytes, bool settled) const;

    std::string buffer_;
    size_t pos_ = 0;
    bool settled_ = false;
};

}  // namespace vw
