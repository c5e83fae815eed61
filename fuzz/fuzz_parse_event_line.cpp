// libFuzzer harness: decoding any bytes as an events-file line or a session-record line must
// not crash, must not hit undefined behaviour, and must give only valid UTF-8 texts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fmt/utf8.hpp"
#include "state/event_decoder.hpp"
#include "state/session_decoder.hpp"

namespace {

void check_text(std::string_view text) {
    if (!vw::is_valid_utf8(text)) std::abort();
}

void check_event(const vw::Event& e) {
    for (std::string_view text : {std::string_view(e.key), std::string_view(e.function), std::string_view(e.backend),
                                  std::string_view(e.model), std::string_view(e.agent), std::string_view(e.task),
                                  std::string_view(e.returns), std::string_view(e.tool), std::string_view(e.target),
                                  std::string_view(e.result)}) {
        check_text(text);
    }
    for (const auto* text : {&e.problem, &e.reply, &e.value, &e.error, &e.session}) {
        if (*text) check_text(**text);
    }
    for (const auto& [name, text] : e.inputs) {
        check_text(name);
        check_text(text);
    }
    for (const auto& text : e.files_changed) check_text(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Kept across inputs, as a follower keeps them across lines: buffer reuse is part of the test.
    static vw::EventDecoder decoder;
    static vw::JsonReader json;
    static vw::SessionDecoder session("agent", "/tmp/session.jsonl");

    std::string_view line(reinterpret_cast<const char*>(data), size);
    if (auto event = decoder.parse_event_line(line)) check_event(*event);
    for (const auto& event : session.decode_session_line(json, line)) check_event(event);
    return 0;
}
