// libFuzzer harness: decoding any bytes as an events-file line or a session-record line must
// not crash, must not hit undefined behaviour, and must give only valid UTF-8 texts; a decoder
// reused line after line must decode exactly as a fresh one, and "inputs" come strictly
// ascending by name bytes (one pair per name). The time-only pass and the quick time reading
// agree with the full one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "state/bulk_utf8.hpp"
#include "state/event_decoder.hpp"
#include "state/quick_event_time.hpp"
#include "state/session_decoder.hpp"
#include "text/utf8.hpp"

namespace {

void check_text(std::string_view text) {
    if (!vw::is_valid_utf8(text)) std::abort();
}

void check_event(const vw::Event& e) {
    for (std::string_view text :
         {std::string_view(e.key), std::string_view(e.function), std::string_view(e.backend), std::string_view(e.model),
          std::string_view(e.agent), std::string_view(e.task), std::string_view(e.returns), std::string_view(e.tool),
          std::string_view(e.target), std::string_view(e.result)}) {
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
    for (std::size_t i = 1; i < e.inputs.size(); ++i) {
        if (!(e.inputs[i - 1].first < e.inputs[i].first)) std::abort();
    }
}

bool same_event(const vw::Event& a, const vw::Event& b) {
    auto same_number = [](double x, double y) { return x == y || (x != x && y != y); };
    return a.kind == b.kind && a.key == b.key && same_number(a.t, b.t) && a.function == b.function &&
           a.backend == b.backend && a.model == b.model && a.inputs == b.inputs && a.n == b.n &&
           same_number(a.seconds, b.seconds) && a.ok == b.ok && a.problem == b.problem && a.reply == b.reply &&
           a.cached == b.cached && a.attempts == b.attempts && a.value == b.value && a.error == b.error &&
           a.agent == b.agent && a.task == b.task && a.returns == b.returns && a.session == b.session &&
           a.tool == b.tool && a.target == b.target && a.result == b.result && a.denied == b.denied &&
           a.steps == b.steps && a.files_changed == b.files_changed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Kept across inputs, as a follower keeps them across lines: buffer reuse is part of the test.
    static vw::EventDecoder decoder;
    static vw::JsonReader json;
    static vw::SessionDecoder session("agent", "/tmp/session.jsonl");

    std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto event = decoder.parse_event_line(line);
    const auto fresh = vw::EventDecoder().parse_event_line(line);
    if (event.has_value() != fresh.has_value()) std::abort();
    // The time-only pass skips exactly the same lines and reads the same time.
    const auto t = decoder.event_line_time(line);
    if (t.has_value() != event.has_value()) std::abort();
    if (t && std::memcmp(&*t, &event->t, sizeof(double)) != 0) std::abort();
    // The quick time reading, where it tells, tells the same.
    if (const auto quick = vw::is_bulk_utf8(line) ? vw::quick_event_time(line) : std::nullopt) {
        if (!t || std::memcmp(&*quick, &*t, sizeof(double)) != 0) std::abort();
    }
    if (event) {
        check_event(*event);
        if (!same_event(*event, *fresh)) std::abort();
    }
    for (const auto& event : session.decode_session_line(json, line)) check_event(event);
    return 0;
}
