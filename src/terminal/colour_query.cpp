// The colour query on a raw terminal, read with poll() against a monotonic deadline.
#include "terminal/colour_query.hpp"

#include <poll.h>
#include <sys/stat.h>
#include <termios.h>

#include <optional>

#include "sys/posix.hpp"
#include "sys/tty.hpp"

namespace vw {

namespace {

constexpr std::string_view background_answer = "\x1b]11;";

// Where an OSC string that starts at `from` ends (one past its BEL or ST), or npos.
size_t osc_end(std::string_view bytes, size_t from) {
    for (size_t i = from; i < bytes.size(); ++i) {
        if (bytes[i] == '\x07') return i + 1;
        if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '\\') return i + 2;
    }
    return std::string_view::npos;
}

bool same_terminal(int a, int b) {
    const Result<posix::OpenFileInfo> sa = posix::open_file_info(a);
    const Result<posix::OpenFileInfo> sb = posix::open_file_info(b);
    return sa && sb && S_ISCHR(sa->mode) && S_ISCHR(sb->mode) && sa->device == sb->device;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const posix::Written n = posix::write_once(fd, bytes.data(), bytes.size());
        if (n.error != 0) return false;
        bytes.remove_prefix(n.bytes);
    }
    return true;
}

}  // namespace

void QueryAnswers::feed(std::string_view bytes) {
    if (done_) return;
    bytes_.append(bytes);
    const std::string_view all = bytes_;
    if (background_.empty()) {
        const size_t start = all.find(background_answer);
        if (start != std::string_view::npos) {
            const size_t body = start + background_answer.size();
            const size_t end = osc_end(all, body);
            if (end != std::string_view::npos) {
                // Without its terminator: BEL is one byte, ST two.
                const size_t terminator = all[end - 1] == '\x07' ? 1 : 2;
                background_ = std::string(all.substr(body, end - terminator - body));
            }
        }
    }
    // The device attributes: CSI ? params c.
    for (size_t at = all.find("\x1b[?"); at != std::string_view::npos; at = all.find("\x1b[?", at + 1)) {
        size_t i = at + 3;
        while (i < all.size() && ((all[i] >= '0' && all[i] <= '9') || all[i] == ';')) ++i;
        if (i < all.size() && all[i] == 'c') {
            done_ = true;
            return;
        }
    }
}

Background query_background(int in_fd, int out_fd, std::chrono::milliseconds wait) {
    if (!same_terminal(in_fd, out_fd)) return Background::Unknown;
    const Result<termios> saved = posix::terminal_settings(in_fd);
    if (!saved) return Background::Unknown;
    termios raw = *saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (!posix::set_terminal_settings(in_fd, raw)) return Background::Unknown;

    QueryAnswers answers;
    // A terminal that does not take output now is not asked: the dashboard's own writes deal with it.
    const Result<short> out = posix::poll_one(out_fd, POLLOUT, 0);
    if (out && (*out & POLLOUT) != 0 && write_all(out_fd, colour_query_bytes)) {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point start = Clock::now();
        // An answer that has begun is read to its end, so that its rest cannot arrive as keys.
        const Clock::time_point first_byte = start + wait;
        const Clock::time_point whole = start + 3 * wait;
        while (!answers.done()) {
            const Clock::time_point limit = answers.started() ? whole : first_byte;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(limit - Clock::now()).count();
            if (left <= 0) break;
            const Result<short> ready = posix::poll_one(in_fd, POLLIN, static_cast<int>(left));
            if (!ready) break;
            if (*ready == 0) continue;  // a time-out, or a signal before it: the deadline tells which
            if ((*ready & POLLIN) == 0) break;
            char buffer[256];
            const Result<std::optional<size_t>> n = posix::read_ready(in_fd, buffer, sizeof buffer);
            if (!n || !n->has_value() || **n == 0) break;
            answers.feed(std::string_view(buffer, **n));
        }
    }
    posix::set_terminal_settings(in_fd, *saved);
    return background_from_reply(answers.background());
}

}  // namespace vw
