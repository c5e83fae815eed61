// fit, fit_right, bar and sparkline; clean text takes a path without copies.
#include "kit/text.hpp"

#include "text/clean_text.hpp"
#include "text/format.hpp"
#include "text/utf8.hpp"
#include "text/width.hpp"

namespace vw {

namespace {

constexpr std::string_view ellipsis = "…";
constexpr std::string_view blocks[8] = {"▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};

// True when clean_text could change the text: a C0 control, DEL, a C1 control (U+0080..U+009F,
// encoded C2 80..C2 9F), a line or paragraph separator or bidi control (U+2028..U+202E, encoded
// E2 80 A8..E2 80 AE; U+2066..U+2069, encoded E2 81 A6..E2 81 A9) or ill-formed UTF-8. Nearly
// every text is clean, and then it is used in place instead of being copied.
bool needs_cleaning(std::string_view s) {
    bool high = false;
    const size_t n = s.size();
    for (size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x20 || b == 0x7F) return true;
        if (b >= 0x80) {
            high = true;
            if (b == 0xC2 && i + 1 < n) {
                const auto c = static_cast<unsigned char>(s[i + 1]);
                if (c >= 0x80 && c <= 0x9F) return true;
            } else if (b == 0xE2 && i + 2 < n) {
                const auto c = static_cast<unsigned char>(s[i + 1]);
                const auto d = static_cast<unsigned char>(s[i + 2]);
                if (c == 0x80 && d >= 0xA8 && d <= 0xAE) return true;
                if (c == 0x81 && d >= 0xA6 && d <= 0xA9) return true;
            }
        }
    }
    return high && !is_valid_utf8(s);
}

// The text as clean_text gives it, borrowed when it is already clean.
std::string_view cleaned(std::string_view text, std::string& storage) {
    if (!needs_cleaning(text)) return text;
    storage = clean_text(text);
    return storage;
}

// Appends clean `t` cut or padded to `width` cells.
void fit_clean(std::string& out, std::string_view t, size_t width) {
    if (width == 0) return;
    // One pass: the total width, and the longest prefix that stays within width − 1 cells.
    size_t total = 0;
    size_t cut_pos = 0;
    size_t cut_width = 0;
    bool cutting = true;
    size_t pos = 0;
    const size_t n = t.size();
    while (pos < n) {
        const auto b = static_cast<unsigned char>(t[pos]);
        size_t cw;
        if (b < 0x80) {
            cw = 1;  // clean ASCII is printable
            ++pos;
        } else {
            cw = static_cast<size_t>(char_width(decode_utf8(t, pos)));
        }
        total += cw;
        if (cutting) {
            if (total <= width - 1) {
                cut_pos = pos;
                cut_width = total;
            } else {
                cutting = false;
            }
        }
        if (total > width) break;
    }
    if (total > width) {
        out.append(t.substr(0, cut_pos));
        out.append(ellipsis);
        out.append(width - 1 - cut_width, ' ');
    } else {
        out.append(t);
        out.append(width - total, ' ');
    }
}

}  // namespace

void fit_into(std::string& out, std::string_view text, size_t width) {
    std::string storage;
    fit_clean(out, cleaned(text, storage), width);
}

std::string fit(std::string_view text, size_t width) {
    std::string out;
    fit_into(out, text, width);
    return out;
}

void fit_right_into(std::string& out, std::string_view text, size_t width) {
    std::string storage;
    const std::string_view t = cleaned(text, storage);
    const size_t w = text_width(t);
    if (w >= width) {
        fit_clean(out, t, width);
        return;
    }
    out.append(width - w, ' ');
    out.append(t);
}

std::string fit_right(std::string_view text, size_t width) {
    std::string out;
    fit_right_into(out, text, width);
    return out;
}

void bar_into(std::string& out, double fraction, size_t width) {
    if (!(fraction >= 0.0)) fraction = 0.0;  // NaN as well
    if (fraction > 1.0) fraction = 1.0;
    size_t filled = static_cast<size_t>(saturate_u64(std::round(static_cast<double>(width) * fraction)));
    if (filled > width) filled = width;
    out.reserve(out.size() + width * 3);
    for (size_t i = 0; i < filled; ++i) out.append(blocks[7]);
    for (size_t i = filled; i < width; ++i) out.append("░");
}

std::string bar(double fraction, size_t width) {
    std::string out;
    bar_into(out, fraction, width);
    return out;
}

namespace detail {

void append_spark(std::string& out, double value, double top) {
    size_t level = 0;
    if (top > 0.0) {
        const double x = std::round(value / top * 7.0);
        if (x >= 7.0) {
            level = 7;
        } else if (x > 0.0) {
            level = static_cast<size_t>(x);
        }  // NaN and negatives stay at 0
    }
    out.append(blocks[level]);
}

}  // namespace detail

void sparkline_into(std::string& out, std::span<const double> values) {
    out.reserve(out.size() + values.size() * 3);
    sparkline_into(out, values, [](double v) { return v; });
}

std::string sparkline(std::span<const double> values) {
    std::string out;
    sparkline_into(out, values);
    return out;
}

}  // namespace vw
