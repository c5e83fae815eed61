// The decoding of terminal input bytes: xterm's, the VT220's, rxvt's and the Linux console's key
// sequences, and the SGR, urxvt and X10 mouse encodings.
#include "terminal/input_decoder.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace vw {

namespace {

constexpr char esc_byte = '\x1b';
// A sequence longer than this is not one a terminal sends: it is dropped rather than held.
constexpr size_t longest_sequence = 64;

constexpr Modifiers with_shift{false, false, true};
constexpr Modifiers with_ctrl{true, false, false};

unsigned char byte_at(std::string_view s, size_t i) { return static_cast<unsigned char>(s[i]); }

// xterm's modifier parameter: 1 + shift 1, alt 2, ctrl 4, meta 8 (meta counts as alt).
Modifiers xterm_modifiers(unsigned n) {
    if (n < 2) return {};
    const unsigned bits = n - 1;
    return Modifiers{(bits & 4) != 0, (bits & 10) != 0, (bits & 1) != 0};
}

// A control character or an ASCII character as a key (Esc is handled before).
TerminalInput ascii_key(unsigned char c) {
    switch (c) {
        case '\r':
        case '\n': return KeyEvent::key(KeyCode::Enter);
        case '\t': return KeyEvent::key(KeyCode::Tab);
        case '\b':
        case 0x7f: return KeyEvent::key(KeyCode::Backspace);
        case 0x1b: return KeyEvent::key(KeyCode::Esc);
        case 0: return KeyEvent::ctrl(' ');  // Ctrl+Space and Ctrl+@
        default: break;
    }
    // 0x01 to 0x1a are Ctrl+A to Ctrl+Z; 0x1c to 0x1f Ctrl+\ ] ^ _.
    if (c < 0x20) return KeyEvent::ctrl(c <= 0x1a ? U'a' + c - 1 : char32_t{c} + 0x40);
    return KeyEvent::character(c);
}

// One character from a UTF-8 lead byte at the front; taken 0 when the bytes end inside it.
struct Character {
    TerminalInput input = IgnoredInput{};
    size_t taken = 0;
};
Character utf8_character(std::string_view s, bool settled) {
    const unsigned char lead = byte_at(s, 0);
    if (lead < 0x80) return {ascii_key(lead), 1};
    size_t length = 0;
    char32_t ch = 0;
    char32_t least = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2, ch = lead & 0x1fu, least = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3, ch = lead & 0x0fu, least = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4, ch = lead & 0x07u, least = 0x10000;
    } else {
        return {IgnoredInput{}, 1};
    }
    for (size_t i = 1; i < length; ++i) {
        if (i >= s.size()) return {IgnoredInput{}, settled ? s.size() : 0};
        const unsigned char c = byte_at(s, i);
        if ((c & 0xc0) != 0x80) return {IgnoredInput{}, i};
        ch = (ch << 6) | (c & 0x3fu);
    }
    if (ch < least || ch > 0x10ffff || (ch >= 0xd800 && ch <= 0xdfff)) return {IgnoredInput{}, length};
    // C1 controls mean nothing as keys.
    if (ch >= 0x80 && ch < 0xa0) return {IgnoredInput{}, length};
    return {KeyEvent::character(ch), length};
}

// A mouse report's button byte (less 32 in the X10 form) at 1-based column and row.
TerminalInput mouse_report(unsigned code, unsigned column, unsigned row, bool release) {
    if (column < 1 || row < 1 || column > 0x10000 || row > 0x10000) return IgnoredInput{};
    MouseEvent m;
    m.column = static_cast<std::uint16_t>(column - 1);
    m.row = static_cast<std::uint16_t>(row - 1);
    m.modifiers = Modifiers{(code & 16) != 0, (code & 8) != 0, (code & 4) != 0};
    const unsigned low = code & 3;
    constexpr std::array<MouseButton, 3> button_order = {MouseButton::Left, MouseButton::Middle, MouseButton::Right};
    if ((code & 128) != 0) return IgnoredInput{};  // buttons 8 to 11
    if ((code & 64) != 0) {
        constexpr std::array<MouseKind, 4> wheels = {MouseKind::WheelUp, MouseKind::WheelDown, MouseKind::WheelLeft,
                                                     MouseKind::WheelRight};
        if (release) return IgnoredInput{};  // SGR's release of a wheel "button"
        m.kind = wheels[low];
        return m;
    }
    if ((code & 32) != 0) {
        m.kind = low == 3 ? MouseKind::Move : MouseKind::Drag;
        m.button = low == 3 ? MouseButton::None : button_order[low];
        return m;
    }
    if (low == 3) {  // the X10 release, which does not tell the button
        m.kind = MouseKind::Release;
        return m;
    }
    m.kind = release ? MouseKind::Release : MouseKind::Press;
    m.button = button_order[low];
    return m;
}

// The numbers of a CSI sequence's parameters: empty ones are 0; a sub-parameter (after ':')
// is dropped; values are capped well above any real one.
std::vector<unsigned> parameters(std::string_view text) {
    std::vector<unsigned> out{0};
    bool sub = false;
    for (const char c : text) {
        if (c == ';') {
            out.push_back(0);
            sub = false;
        } else if (c == ':') {
            sub = true;
        } else if (c >= '0' && c <= '9' && !sub) {
            unsigned& v = out.back();
            v = v > 1'000'000 ? v : v * 10 + static_cast<unsigned>(c - '0');
        }
    }
    return out;
}

unsigned parameter(const std::vector<unsigned>& p, size_t i) { return i < p.size() ? p[i] : 0; }

// The key of a "CSI n ~" sequence (VT220 and rxvt numbering).
std::optional<KeyEvent> tilde_key(unsigned n, Modifiers m) {
    switch (n) {
        case 1:
        case 7: return KeyEvent::key(KeyCode::Home, m);
        case 2: return KeyEvent::key(KeyCode::Insert, m);
        case 3: return KeyEvent::key(KeyCode::Delete, m);
        case 4:
        case 8: return KeyEvent::key(KeyCode::End, m);
        case 5: return KeyEvent::key(KeyCode::PageUp, m);
        case 6: return KeyEvent::key(KeyCode::PageDown, m);
        default: break;
    }
    // F1 to F20, numbered with gaps: 11-15, 17-21, 23-26, 28-29, 31-34.
    constexpr std::array<std::uint8_t, 20> function_codes = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21,
                                                             23, 24, 25, 26, 28, 29, 31, 32, 33, 34};
    for (size_t i = 0; i < function_codes.size(); ++i) {
        if (function_codes[i] == n) return KeyEvent::function_key(static_cast<std::uint8_t>(i + 1), m);
    }
    return std::nullopt;
}

// The key of a final letter shared by CSI and SS3: the cursor keys, Home, End and F1 to F4.
std::optional<KeyEvent> letter_key(char final, Modifiers m) {
    switch (final) {
        case 'A': return KeyEvent::key(KeyCode::Up, m);
        case 'B': return KeyEvent::key(KeyCode::Down, m);
        case 'C': return KeyEvent::key(KeyCode::Right, m);
        case 'D': return KeyEvent::key(KeyCode::Left, m);
        case 'H': return KeyEvent::key(KeyCode::Home, m);
        case 'F': return KeyEvent::key(KeyCode::End, m);
        case 'P':
        case 'Q':
        case 'R':
        case 'S': return KeyEvent::function_key(static_cast<std::uint8_t>(final - 'P' + 1), m);
        default: return std::nullopt;
    }
}

TerminalInput or_ignored(const std::optional<KeyEvent>& key) {
    if (key) return *key;
    return IgnoredInput{};
}

// A whole CSI sequence: `params` between "ESC [" and the final byte.
TerminalInput csi_input(std::string_view params, char final) {
    if (!params.empty() && params.front() == '<') {
        // SGR mouse: ESC [ < button ; column ; row, M for a press, m for a release.
        const std::vector<unsigned> p = parameters(params.substr(1));
        if ((final != 'M' && final != 'm') || p.size() != 3) return IgnoredInput{};
        return mouse_report(p[0], p[1], p[2], final == 'm');
    }
    if (!params.empty() && (params.front() < '0' || params.front() > ';')) return IgnoredInput{};  // private
    const std::vector<unsigned> p = parameters(params);
    switch (final) {
        case '~': return or_ignored(tilde_key(p[0], xterm_modifiers(parameter(p, 1))));
        case '$': return or_ignored(tilde_key(p[0], with_shift));                    // rxvt: Shift
        case '^': return or_ignored(tilde_key(p[0], with_ctrl));                     // rxvt: Ctrl
        case '@': return or_ignored(tilde_key(p[0], Modifiers{true, false, true}));  // rxvt: Ctrl+Shift
        case 'Z': return KeyEvent::key(KeyCode::BackTab);
        case 'a': return KeyEvent::key(KeyCode::Up, with_shift);  // rxvt's shifted cursor keys
        case 'b': return KeyEvent::key(KeyCode::Down, with_shift);
        case 'c': return KeyEvent::key(KeyCode::Right, with_shift);
        case 'd': return KeyEvent::key(KeyCode::Left, with_shift);
        case 'M':
            // urxvt's mouse encoding: the X10 button byte, column and row in decimal.
            if (p.size() == 3 && p[0] >= 32) return mouse_report(p[0] - 32, p[1], p[2], false);
            return IgnoredInput{};
        default: break;
    }
    if (p.size() > 2) return IgnoredInput{};
    return or_ignored(letter_key(final, xterm_modifiers(parameter(p, 1))));
}

// The key of "ESC O x": cursor keys in application mode, F1 to F4, and the keypad's keys in
// application keypad mode.
TerminalInput ss3_input(char c) {
    if (const std::optional<KeyEvent> key = letter_key(c, {})) return *key;
    if (c >= 'p' && c <= 'y') return KeyEvent::character(static_cast<char32_t>('0' + (c - 'p')));
    switch (c) {
        case 'M': return KeyEvent::key(KeyCode::Enter);
        case 'j': return KeyEvent::character('*');
        case 'k': return KeyEvent::character('+');
        case 'l': return KeyEvent::character(',');
        case 'm': return KeyEvent::character('-');
        case 'n': return KeyEvent::character('.');
        case 'o': return KeyEvent::character('/');
        case 'X': return KeyEvent::character('=');
        case 'a': return KeyEvent::key(KeyCode::Up, with_ctrl);  // rxvt's Ctrl with the cursor keys
        case 'b': return KeyEvent::key(KeyCode::Down, with_ctrl);
        case 'c': return KeyEvent::key(KeyCode::Right, with_ctrl);
        case 'd': return KeyEvent::key(KeyCode::Left, with_ctrl);
        default: return IgnoredInput{};
    }
}

void add_alt(TerminalInput& input) {
    if (auto* key = std::get_if<KeyEvent>(&input)) key->modifiers.alt = true;
}

}  // namespace

void InputDecoder::feed(std::string_view bytes) {
    if (pos_ == buffer_.size()) {
        buffer_.clear();
        pos_ = 0;
    }
    buffer_.append(bytes);
    settled_ = false;
}

void InputDecoder::settle() { settled_ = true; }

std::optional<TerminalInput> InputDecoder::next() {
    if (pos_ >= buffer_.size()) return std::nullopt;
    const std::string_view rest = std::string_view(buffer_).substr(pos_);
    Decoded d = decode(rest, settled_);
    if (d.taken == 0) return std::nullopt;
    pos_ += d.taken;
    return d.input;
}

InputDecoder::Decoded InputDecoder::decode(std::string_view bytes, bool settled) const {
    if (bytes.front() == esc_byte) return decode_escape(bytes, settled);
    const Character c = utf8_character(bytes, settled);
    return {c.input, c.taken};
}

InputDecoder::Decoded InputDecoder::decode_escape(std::string_view bytes, bool settled) const {
    const Decoded wait{IgnoredInput{}, 0};
    const Decoded esc{KeyEvent::key(KeyCode::Esc), 1};
    if (bytes.size() < 2) return settled ? esc : wait;
    const char second = bytes[1];
    if (second == esc_byte) {
        // Esc before a whole key sequence is that key with Alt (rxvt's Alt+arrows); before
        // anything else, or alone, it is an Esc of its own.
        if (bytes.size() < 3) return settled ? esc : wait;
        if (bytes[2] != '[' && bytes[2] != 'O') return esc;
        Decoded inner = decode_escape(bytes.substr(1), settled);
        if (inner.taken == 0) return wait;
        if (!std::holds_alternative<KeyEvent>(inner.input) || inner.taken < 3) return esc;
        add_alt(inner.input);
        return {inner.input, inner.taken + 1};
    }
    if (second == ']') {
        // An operating system command: a terminal's late answer to the background colour query,
        // ended by BEL or ST. Its letters are no keys, so it is dropped whole; a runaway one once
        // it passes any answer's length. Alone at the end of a read it is Alt+].
        if (bytes.size() < 3)
            return settled ? Decoded{KeyEvent::character(']', Modifiers{false, true, false}), 2} : wait;
        for (size_t i = 2; i < bytes.size(); ++i) {
            if (bytes[i] == '\a') return {IgnoredInput{}, i + 1};
            if (bytes[i] == esc_byte) {
                if (i + 1 >= bytes.size()) break;
                return {IgnoredInput{}, bytes[i + 1] == '\\' ? i + 2 : i};
            }
        }
        if (settled || bytes.size() >= longest_sequence * 4) return {IgnoredInput{}, bytes.size()};
        return wait;
    }
    if (second == 'O') {
        if (bytes.size() < 3)
            return settled ? Decoded{KeyEvent::character('O', Modifiers{false, true, false}), 2} : wait;
        return {ss3_input(bytes[2]), 3};
    }
    if (second == '[') {
        if (bytes.size() < 3)
            return settled ? Decoded{KeyEvent::character('[', Modifiers{false, true, false}), 2} : wait;
        if (bytes[2] == 'M') {
            // X10 mouse: three raw bytes, each its value plus 32; a column or row past 223 has no
            // byte of its own (terminals send 0, or wrap it), so such a report is dropped.
            if (bytes.size() < 6) return settled ? Decoded{IgnoredInput{}, bytes.size()} : wait;
            const unsigned code = byte_at(bytes, 3);
            const unsigned column = byte_at(bytes, 4);
            const unsigned row = byte_at(bytes, 5);
            if (code < 32 || column < 33 || row < 33) return {IgnoredInput{}, 6};
            return {mouse_report(code - 32, column - 32, row - 32, false), 6};
        }
        if (bytes[2] == '[') {
            // The Linux console's F1 to F5: ESC [ [ A to E.
            if (bytes.size() < 4) return settled ? Decoded{IgnoredInput{}, 3} : wait;
            const char c = bytes[3];
            if (c >= 'A' && c <= 'E') return {KeyEvent::function_key(static_cast<std::uint8_t>(c - 'A' + 1)), 4};
            return {IgnoredInput{}, 4};
        }
        // Parameter and intermediate bytes, then the final byte. rxvt ends Shift with a key's
        // number by '$', an intermediate byte elsewhere (in replies never asked for here).
        for (size_t i = 2; i < bytes.size(); ++i) {
            const unsigned char c = byte_at(bytes, i);
            const std::string_view params = bytes.substr(2, i - 2);
            if (c == '$' && !params.empty()) return {csi_input(params, '$'), i + 1};
            if (c >= 0x40 && c <= 0x7e) return {csi_input(params, static_cast<char>(c)), i + 1};
            if (c < 0x20 || c > 0x7e) return {IgnoredInput{}, i};  // broken off: the byte starts anew
            if (i + 1 >= longest_sequence) {
                // Not a sequence a terminal sends: dropped up to its end, or all that is held.
                size_t end = i + 1;
                while (end < bytes.size() && (byte_at(bytes, end) < 0x40 || byte_at(bytes, end) > 0x7e)) ++end;
                return {IgnoredInput{}, std::min(end + 1, bytes.size())};
            }
        }
        return settled ? Decoded{IgnoredInput{}, bytes.size()} : wait;
    }
    // Alt with a key: the key's own bytes after the Esc.
    const Character c = utf8_character(bytes.substr(1), settled);
    if (c.taken == 0) return wait;
    TerminalInput input = c.input;
    add_alt(input);
    return {input, c.taken + 1};
}

}  // namespace vw
