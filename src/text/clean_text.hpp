// Makes untrusted text safe for one terminal row: no control characters, no escape sequences.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vw {

// Tab, LF, CR and the line and paragraph separators (U+2028, U+2029) become spaces; ESC goes with
// the character after it (and a whole "ESC [" control sequence up to its final byte); other C0/C1
// controls, DEL and the bidirectional embeddings, overrides and isolates (U+202A..U+202E,
// U+2066..U+2069) go. Other format characters such as the zero-width joiner stay: emoji need them.
// Ill-formed UTF-8 becomes U+FFFD, so the result is always valid UTF-8.
std::string clean_text(std::string_view s);

// The same, appended to `out`: for building a line without a string per piece.
void append_clean_text(std::string& out, std::string_view s);

// Cleans `s` from byte `from` on, appending to `out`, until about `budget` bytes have been
// appended or `s` ends; returns the byte it stopped at. Calls that go on from each returned place
// append what one call over the whole of `s` does: a huge text is cleaned piece by piece.
std::size_t append_clean_text_part(std::string& out, std::string_view s, std::size_t from, std::size_t budget);

}  // namespace vw
