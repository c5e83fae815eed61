// Fuzzes the terminal input decoder: every byte is taken (nothing is held once settled), a
// character key is a character a terminal can type, and a read split in two gives what it gives
// whole (short inputs: a runaway sequence is dropped as far as it has come).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "terminal/input_decoder.hpp"

namespace {

std::vector<vw::TerminalInput> decode(const std::vector<std::string_view>& reads) {
    vw::InputDecoder decoder;
    std::vector<vw::TerminalInput> out;
    for (const std::string_view read : reads) {
        decoder.feed(read);
        while (std::optional<vw::TerminalInput> e = decoder.next()) out.push_back(*e);
    }
    decoder.settle();
    while (std::optional<vw::TerminalInput> e = decoder.next()) out.push_back(*e);
    if (decoder.held()) std::abort();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::vector<vw::TerminalInput> whole = decode({in});
    if (whole.size() > size) std::abort();
    for (const vw::TerminalInput& input : whole) {
        const auto* key = std::get_if<vw::KeyEvent>(&input);
        if (key == nullptr || key->code != vw::KeyCode::Char || key->modifiers.ctrl) continue;
        const char32_t c = key->ch;
        if (c < 0x20 || (c >= 0x7f && c < 0xa0) || (c >= 0xd800 && c <= 0xdfff) || c > 0x10ffff) std::abort();
    }
    if (size < 64) {
        for (size_t cut = 1; cut < size; ++cut) {
            if (decode({in.substr(0, cut), in.substr(cut)}) != whole) std::abort();
        }
    }
    return 0;
}
