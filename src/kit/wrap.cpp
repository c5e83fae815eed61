#include "kit/wrap.hpp"

#include "text/clean_text.hpp"
#include "text/utf8.hpp"
#include "text/width.hpp"

namespace vw {

namespace {

// Wraps one line that holds no line break, cleaned, appending its rows.
void wrap_line(std::string_view line, std::size_t width, std::vector<std::string>& rows) {
    const std::string clean = clean_text(line);
    const std::string_view text = clean;
    std::string row;
    std::size_t row_w = 0;
    std::string space;  // white space since the last word: kept only when a word follows on the row
    std::size_t space_w = 0;
    bool placed = false;  // anything placed yet: leading white space is indentation

    const auto new_row = [&] {
        rows.push_back(std::move(row));
        row.clear();
        row_w = 0;
    };
    const auto place_word = [&](std::string_view word, std::size_t word_w) {
        if (row_w + space_w + word_w <= width) {
            row += space;
            row += word;
            row_w += space_w + word_w;
            return;
        }
        if (row_w > 0) new_row();
        // Longer than a row: broken between characters.
        std::size_t p = 0;
        while (p < word.size()) {
            const std::size_t s = p;
            const auto cw = static_cast<std::size_t>(char_width(decode_utf8(word, p)));
            if (row_w > 0 && row_w + cw > width) new_row();
            row.append(word.substr(s, p - s));
            row_w += cw;
        }
    };

    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t p = pos;
        const char32_t ch = decode_utf8(text, p);
        if (is_white_space(ch)) {
            space.append(text.substr(pos, p - pos));
            space_w += static_cast<std::size_t>(char_width(ch));
            pos = p;
            continue;
        }
        std::size_t end = p;
        while (end < text.size()) {
            std::size_t q = end;
            if (is_white_space(decode_utf8(text, q))) break;
            end = q;
        }
        const std::string_view word = text.substr(pos, end - pos);
        if (!placed && space_w >= width) {
            // Indentation as wide as a row would leave no room: it goes.
            space.clear();
            space_w = 0;
        }
        place_word(word, text_width(word));
        placed = true;
        space.clear();
        space_w = 0;
        pos = end;
    }
    if (row_w > 0 || !placed) new_row();
}

}  // namespace

std::vector<std::string> wrap_text(std::string_view text, std::size_t width) {
    if (width == 0) width = 1;
    std::vector<std::string> rows;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\n' && text[i] != '\r') continue;
        wrap_line(text.substr(start, i - start), width, rows);
        if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    return rows;
}

}  // namespace vw
