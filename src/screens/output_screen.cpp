/*
 * Turns a stretch of a program's captured output into rows under a title that counts the printed
 * lines. draw_output finds the launched program's store, if there is one, and output_body runs the
 * same lambda over the store's lines or over an empty deque, so a missing store and an empty one
 * look alike. Scroll counts up from the newest line, so the window is worked out from its end
 * backwards.
 */
#include "screens/output_screen.hpp"

#include <algorithm>
#include <string>

#include "kit/common_lines.hpp"
#include "kit/palette.hpp"
#include "kit/text.hpp"
#include "text/utf8.hpp"

namespace vw {

namespace {

// Drops trailing white space (the padding fit adds, and a line of only spaces).
void strip_trailing_white_space(std::string& s) {
    size_t keep = 0;
    size_t pos = 0;
    while (pos < s.size()) {
        // decode_utf8 has moved pos past the character it read, so keep is the end of the last
        // visible one and the cut never splits a multi-byte character.
        if (!is_white_space(decode_utf8(s, pos))) keep = pos;
    }
    s.resize(keep);
}

}  // namespace

Body output_body(const OutputStore* store, std::uint64_t scroll, std::uint16_t width, std::uint16_t height) {
    Body body;
    // The title takes one row; a height of 0 gives 0 rows instead of wrapping.
    const size_t rows = height > 0 ? height - 1u : 0u;
    const size_t text_width = width > 2 ? width - 2u : 0u;

    auto draw = [&](const std::deque<OutputLine>& lines, uint64_t dropped) {
        const uint64_t kept = lines.size();
        const uint64_t printed = kept + dropped;  // cannot overflow: both are far below 2^63
        body.push(section_title("OUTPUT",
                                "what the program printed (" + std::to_string(printed) + " lines; stderr in blue)"));
        if (lines.empty()) {
            body.push(Line(Span::borrowed("   nothing yet", Tone::Faint)));
            return;
        }
        const uint64_t limit = kept > rows ? kept - rows : 0;
        body.set_scroll_limit(static_cast<size_t>(limit));
        const uint64_t used = std::min<uint64_t>(scroll, limit);
        const uint64_t end = kept - used;
        const uint64_t begin = end > rows ? end - rows : 0;
        for (uint64_t i = begin; i < end; ++i) {
            const OutputLine& out = lines[i];
            // fit makes a string of its own, so the body holds no reference into the store's lines
            // once read has returned.
            std::string text = fit(out.text, text_width);
            strip_trailing_white_space(text);
            body.push(Line({Span::borrowed(" ", Tone::Plain),
                            Span(std::move(text), out.stream == OutputStream::Stderr ? Tone::Info : Tone::Plain)}));
        }
    };
    if (store == nullptr) {
        draw(std::deque<OutputLine>{}, 0);
    } else {
        store->read(draw);
    }
    return body;
}

Body draw_output(const App& app, std::uint16_t width, std::uint16_t height) {
    const ProgramRun* program = app.source.program();
    const OutputStore* store = program != nullptr ? program->output().get() : nullptr;
    return output_body(store, app.output.scroll, width, height);
}

}  // namespace vw
