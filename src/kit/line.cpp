// Widths and texts of styled lines.
#include "kit/line.hpp"

#include "text/width.hpp"

namespace vw {

size_t line_width(const Line& line) {
    size_t w = 0;
    for (const auto& s : line.spans) w += text_width(s.text());
    return w;
}

std::string line_text(const Line& line) {
    std::string out;
    for (const auto& s : line.spans) out += s.text();
    return out;
}

}  // namespace vw
