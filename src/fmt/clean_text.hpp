// Makes untrusted text safe for one terminal row: no control characters, no escape sequences.
#pragma once

#include <string>
#include <string_view>

namespace vw {

// Tab, LF and CR become spaces; ESC goes with the character after it (and a whole "ESC [" control
// sequence up to its final byte); other C0/C1 controls and DEL go. Ill-formed UTF-8 becomes U+FFFD,
// so the result is always valid UTF-8.
std::string clean_text(std::string_view s);

// The same, appended to `out`: for building a line without a string per piece.
void append_clean_text(std::string& out, std::string_view s);

}  // namespace vw
