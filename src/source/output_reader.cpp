// The output reader: one poll over both pipes, each read split into lines and stored at once.
#include "source/output_reader.hpp"

#include <poll.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "text/utf8.hpp"

namespace vw {

namespace {

constexpr size_t read_buffer = 8 * 1024;

// Stores one output line: decoded, with every trailing carriage return removed. A line that was
// cut (`cut` bytes beyond the limit dropped) ends at a whole character, followed by "…".
void store_line(OutputStore& store, OutputStream stream, std::string_view raw, uint64_t cut = 0) {
    if (cut > 0) {
        // The last character may have been cut in two: leave out its first part.
        size_t lead = raw.size();
        while (lead > 0 && raw.size() - lead < 3 && (static_cast<unsigned char>(raw[lead - 1]) & 0xC0) == 0x80) --lead;
        if (lead > 0) {
            const auto b = static_cast<unsigned char>(raw[lead - 1]);
            const size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            if (raw.size() - (lead - 1) < length) raw = raw.substr(0, lead - 1);
        }
    }
    std::string text = to_valid_utf8(raw);
    while (!text.empty() && text.back() == '\r') text.pop_back();
    if (cut > 0) {
        text += "\u2026";
        store.count_cut(cut);
    }
    store.append(stream, std::move(text));
}

// Whether a read of the pipe would return at once: it has bytes, or it has ended or failed.
bool has_input(int fd) {
    if (fd < 0) return false;
    const Result<short> events = posix::poll_one(fd, POLLIN, 0);
    return events && *events != 0;
}

// One pipe and the line it has begun.
struct StreamReader {
    OutputStream stream;
    posix::UniqueFd fd;
    std::string line;
    uint64_t cut = 0;

    void add(std::string_view piece) {
        const size_t room = OutputStore::max_line_bytes - std::min(line.size(), OutputStore::max_line_bytes);
        line.append(piece.substr(0, room));
        cut += piece.size() - std::min(piece.size(), room);
    }

    // Stores the complete lines of one read and keeps the rest for the next.
    void take(std::string_view chunk, OutputStore& store) {
        for (;;) {
            const size_t nl = chunk.find('\n');
            if (nl == std::string_view::npos) {
                add(chunk);
                return;
            }
            if (line.empty() && cut == 0) {
                store_line(store, stream, chunk.substr(0, nl));
            } else {
                add(chunk.substr(0, nl));
                store_line(store, stream, line, cut);
                line.clear();
                cut = 0;
            }
            chunk.remove_prefix(nl + 1);
        }
    }

    // Reads once, at a time it will not wait, into `buf`: the bytes read, or absent when the pipe
    // has ended (its last line then stored) or failed; it is then closed.
    std::optional<std::string_view> read_once(char* buf, OutputStore& store) {
        const auto got = posix::read_some(fd.get(), buf, read_buffer);
        if (got.ok() && *got > 0) return std::string_view(buf, *got);
        if (got.ok() && (!line.empty() || cut > 0)) store_line(store, stream, line, cut);
        fd.reset();
        return std::nullopt;
    }
};

}  // namespace

void read_output(posix::UniqueFd out, posix::UniqueFd err, OutputStore& store) {
    StreamReader streams[2] = {{OutputStream::Stdout, std::move(out), {}, 0},
                               {OutputStream::Stderr, std::move(err), {}, 0}};
    char bufs[2][read_buffer];
    for (;;) {
        // Wait until either pipe has something.
        pollfd fds[2];
        size_t count = 0;
        for (StreamReader& s : streams) {
            if (s.fd.valid()) fds[count++] = pollfd{s.fd.get(), POLLIN, 0};
        }
        if (count == 0) return;
        if (!posix::poll_many(fds, count, -1)) return;
        // Then one read of each pipe that has something, asked anew and in turn: a line written
        // to the first before one to the second is in the first's read or older, whatever the
        // wait saw. Both reads are made before either's lines are stored, and stored before the
        // next reads: which of two such reads the program wrote first is all that can come out of
        // order.
        std::optional<std::string_view> chunks[2];
        for (int k = 0; k < 2; ++k) {
            if (has_input(streams[k].fd.get())) chunks[k] = streams[k].read_once(bufs[k], store);
        }
        for (int k = 0; k < 2; ++k) {
            if (chunks[k]) streams[k].take(*chunks[k], store);
        }
    }
}

void start_output_reader(posix::UniqueFd out, posix::UniqueFd err, std::shared_ptr<OutputStore> store) {
    try {
        std::thread([out = std::move(out), err = std::move(err), store = std::move(store)]() mutable {
            read_output(std::move(out), std::move(err), *store);
        }).detach();
    } catch (const std::system_error&) {}
}

}  // namespace vw
