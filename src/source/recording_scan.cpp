// The first pass over a recording, in parts on threads of their own.
#include "source/recording_scan.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>

#include "source/play_order.hpp"
#include "state/bulk_utf8.hpp"
#include "state/json_reader.hpp"
#include "state/quick_event_time.hpp"
#include "sys/posix.hpp"

namespace vw {

namespace {

// A line is parsed where it lies in its block.
static_assert(line_slack >= json_padding);

// The lines put in play order at a time while a part is scanned: few enough that they are still
// in the cache when sorted.
constexpr std::size_t sort_run_lines = std::size_t{1} << 15;

// How many parts to scan a recording of `bytes` in: one per processor this process may use (a
// thread per processor of the machine would only take turns under taskset), but none smaller
// than a few megabytes, where starting a thread would cost more than it saves.
std::size_t scan_parts(std::uint64_t bytes) {
    constexpr std::uint64_t min_part = std::uint64_t{4} << 20;
    const std::size_t processors = posix::usable_processors();
    return static_cast<std::size_t>(
        std::clamp<std::uint64_t>(bytes / min_part, 1, std::min<std::size_t>(processors, 16)));
}

// What one part found. Its skipped lines are numbered from the part's first line.
struct PartScan {
    std::vector<RecordingLine> lines;
    SkippedLines skipped;
    std::uint64_t line_count = 0;
    std::optional<Error> error;
};

// Scans the lines that start in [begin, end) (`end` may lie past the end of the bytes), each read
// to its line feed even past `end`. A part after the first begins at the first line that starts
// at or after `begin`: the line running into it belongs to the part before.
class PartScanner {
public:
    // `reserve_for` is how many bytes of the file the part's list should have room for, as
    // guessed from its first block: the first part makes room for the lines of every part, so
    // that the others are appended to it without moving it.
    PartScanner(const RecordingBytes& bytes, std::size_t block, std::uint64_t reserve_for, PartScan& out,
                std::atomic<std::uint64_t>* scanned)
        : bytes_(bytes), block_(block), reserve_for_(reserve_for), out_(out), scanned_(scanned) {}

    // Errors end up in `out_`.
    void scan(std::uint64_t begin, std::uint64_t end, const std::function<bool()>& stop) {
        buffer_ = std::make_unique_for_overwrite<char[]>(block_ + line_slack);
        bool seeking = begin > 0;
        file_at_ = seeking ? begin - 1 : 0;
        have_ = 0;
        bool eof = false;
        for (;;) {
            if (stop && stop()) return fail(Error("interrupted"));
            if (!eof && have_ < block_) {
                Result<std::size_t> n = bytes_.read_at(buffer_.get() + have_, block_ - have_, file_at_ + have_);
                if (!n) return fail(n.error());
                eof = *n < block_ - have_;
                have_ += *n;
            }
            std::size_t pos = 0;
            if (seeking) {
                const void* lf = std::memchr(buffer_.get(), '\n', have_);
                if (lf == nullptr) {
                    if (eof) return;
                    file_at_ += have_;
                    have_ = 0;
                    continue;
                }
                pos = static_cast<std::size_t>(static_cast<const char*>(lf) - buffer_.get()) + 1;
                seeking = false;
            }
            const std::size_t first = pos;
            bool finished = false;
            for (;;) {
                if (file_at_ + pos >= end) {
                    finished = true;
                    break;
                }
                const void* found = std::memchr(buffer_.get() + pos, '\n', have_ - pos);
                if (found == nullptr) break;
                const std::size_t lf = static_cast<std::size_t>(static_cast<const char*>(found) - buffer_.get());
                line(file_at_ + pos, buffer_.get() + pos, lf - pos, true, block_ + line_slack - lf);
                pos = lf + 1;
            }
            if (!is_bulk_utf8({buffer_.get() + first, pos - first})) return fail(not_utf8());
            if (reserve_for_ > 0 && pos > first) make_room(pos - first);
            count(pos - first);
            sort_run(false);
            if (finished) return;
            if (eof) {
                // The last line, without a line feed.
                if (pos < have_) {
                    if (!is_bulk_utf8({buffer_.get() + pos, have_ - pos})) return fail(not_utf8());
                    line(file_at_ + pos, buffer_.get() + pos, have_ - pos, false, block_ + line_slack - have_);
                    count(have_ - pos);
                }
                return;
            }
            if (pos == 0 && have_ == block_) {
                // One line fills the whole block.
                const std::optional<std::uint64_t> next = long_line();
                if (!next) return;
                file_at_ = *next;
                have_ = 0;
                continue;
            }
            std::memmove(buffer_.get(), buffer_.get() + pos, have_ - pos);
            file_at_ += pos;
            have_ -= pos;
        }
    }

    // Puts the lines not yet sorted in play order, once the part is scanned.
    void sort_rest() { sort_run(true); }

private:
    static Error not_utf8() { return Error("the file is not valid UTF-8"); }

    // Sorts the lines found since the last run and merges them into those before, so that only
    // the last run is left for the part's end; not `last`, only once there are enough of them.
    // A run that reached back in time past more lines than it holds (a recording far out of
    // time order) ends the runs: the rest is sorted once, at the end, as merging run after run
    // into it would cost more than it saves.
    void sort_run(bool last) {
        std::vector<RecordingLine>& lines = out_.lines;
        const std::size_t run = lines.size() - sorted_;
        if (!last && (!by_runs_ || run < sort_run_lines)) return;
        sort_for_play(std::span(lines).subspan(sorted_));
        if (merge_for_play(lines, sorted_) > 2 * run) by_runs_ = false;
        sorted_ = lines.size();
    }

    // Once: room for as many lines as the first `scanned` bytes promise in `reserve_for_` bytes,
    // so that a list of a million lines is not copied and faulted in again as it doubles. At
    // most one line per 32 bytes, so a dense start cannot reserve far more than the file holds.
    void make_room(std::size_t scanned) {
        const double guess = static_cast<double>(reserve_for_) / static_cast<double>(scanned) *
                             static_cast<double>(out_.lines.size()) * 1.125;
        const std::uint64_t most = reserve_for_ / 32 + 16;
        out_.lines.reserve(static_cast<std::size_t>(std::min(guess + 16, static_cast<double>(most))));
        reserve_for_ = 0;
    }

    void fail(Error error) { out_.error = std::move(error); }
    // Once a block, not once a line: the parts share the counter.
    void count(std::uint64_t bytes) {
        if (scanned_ != nullptr) scanned_->fetch_add(bytes, std::memory_order_relaxed);
    }

    // One line: `length` bytes at `text` (file offset `offset`), with its line feed after it when
    // `ended`, and `slack` readable bytes after it.
    void line(std::uint64_t offset, const char* text, std::size_t length, bool ended, std::size_t slack) {
        if (ended && length > 0 && text[length - 1] == '\r') {
            --length;
            ++slack;
        }
        const std::string_view line(text, length);
        ++out_.line_count;
        // The block's UTF-8 is checked as a whole, so the quick reading may take it as valid: an
        // invalid block fails the scan whatever its lines gave.
        std::optional<double> t = quick_event_time(line);
        if (!t) t = decoder_.event_line_time(line, slack);
        if (t) {
            out_.lines.push_back(RecordingLine{offset, length, *t});
        } else if (out_.skipped.wants_reason()) {
            if (std::optional<std::string> reason = decoder_.skip_reason(line))
                out_.skipped.note(out_.line_count, *reason);
        } else if (!trim_white_space(line).empty()) {
            out_.skipped.note(out_.line_count, {});
        }
    }

    // The line that starts at file_at_ and is longer than a block: found to its end, then read
    // whole into memory of its own, given back once it is scanned. The offset after its line
    // feed, or absent when it was the last line or an error is in `out_`.
    std::optional<std::uint64_t> long_line() {
        const std::uint64_t start = file_at_;
        std::uint64_t probe = file_at_ + have_;
        std::optional<std::uint64_t> lf;
        for (;;) {
            Result<std::size_t> n = bytes_.read_at(buffer_.get(), block_, probe);
            if (!n) {
                fail(n.error());
                return std::nullopt;
            }
            if (const void* found = std::memchr(buffer_.get(), '\n', *n)) {
                lf = probe + static_cast<std::uint64_t>(static_cast<const char*>(found) - buffer_.get());
                break;
            }
            probe += *n;
            if (*n < block_) break;
        }
        const std::size_t length = static_cast<std::size_t>((lf ? *lf : probe) - start);
        auto whole = std::make_unique_for_overwrite<char[]>(length + line_slack);
        Result<std::size_t> n = bytes_.read_at(whole.get(), length, start);
        if (!n) {
            fail(n.error());
            return std::nullopt;
        }
        // A file that shrank meanwhile keeps what was read.
        if (!is_bulk_utf8({whole.get(), *n})) {
            fail(not_utf8());
            return std::nullopt;
        }
        line(start, whole.get(), *n, lf && *n == length, length + line_slack - *n);
        count(*n + (lf ? 1 : 0));
        if (!lf || *n < length) return std::nullopt;
        return *lf + 1;
    }

    const RecordingBytes& bytes_;
    const std::size_t block_;
    std::uint64_t reserve_for_;  // 0 once room has been made
    PartScan& out_;
    std::atomic<std::uint64_t>* const scanned_;  // or null
    EventDecoder decoder_;
    std::unique_ptr<char[]> buffer_;  // block_ bytes and the slack
    std::uint64_t file_at_ = 0;       // file offset of buffer_[0]
    std::size_t have_ = 0;            // bytes read into buffer_
    std::size_t sorted_ = 0;          // the lines before it are in play order
    bool by_runs_ = true;             // sorted a run at a time as they are found
};

}  // namespace

Result<RecordingScan> scan_recording(const RecordingBytes& bytes, const std::string& shown,
                                     const std::function<bool()>& stop_requested, std::size_t block, std::size_t parts,
                                     std::atomic<std::uint64_t>* scanned) {
    block = std::max<std::size_t>(block, 1);
    if (parts == 0) parts = scan_parts(bytes.size_hint());
    std::vector<PartScan> found(parts);
    // The calling thread asks `stop_requested`; the others follow it through `stopping`.
    std::atomic<bool> stopping{false};
    auto scan = [&](std::size_t i, bool asks) {
        // A part after the first starts past the first byte, which always starts a line of the first.
        const std::uint64_t size = bytes.size_hint();
        auto cut = [&](std::size_t at) { return at == 0 ? 0 : std::max<std::uint64_t>(1, size / parts * at); };
        const std::uint64_t begin = cut(i);
        const std::uint64_t end = i + 1 < parts ? cut(i + 1) : std::numeric_limits<std::uint64_t>::max();
        const std::function<bool()> stop = [&] {
            if (asks && stop_requested && stop_requested()) stopping = true;
            return stopping.load();
        };
        const std::uint64_t reserve_for = i == 0 ? size : std::min(end, size) - std::min(begin, size);
        PartScanner scanner(bytes, block, reserve_for, found[i], scanned);
        scanner.scan(begin, end, stop);
        if (found[i].error) {
            stopping = true;
        } else {
            scanner.sort_rest();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(parts);  // no allocation failure while threads run
    for (std::size_t i = 1; i < parts; ++i) {
        try {
            threads.emplace_back(scan, i, false);
        } catch (const std::system_error&) {
            scan(i, true);  // no thread to be had: scanned here instead
        }
    }
    scan(0, true);
    for (std::thread& thread : threads) thread.join();

    RecordingScan result;
    result.skipped = SkippedLines(shown);
    for (PartScan& part : found) {
        // The first error in file order; an interruption only when nothing else went wrong.
        if (part.error && part.error->message != "interrupted") return *part.error;
    }
    for (PartScan& part : found) {
        if (part.error) return *part.error;
    }
    // The parts, each in play order, merged.
    std::uint64_t lines_before = 0;
    for (PartScan& part : found) {
        std::vector<RecordingLine>& lines = result.lines;
        if (lines.empty()) {
            lines.swap(part.lines);
        } else {
            const std::size_t mid = lines.size();
            lines.insert(lines.end(), part.lines.begin(), part.lines.end());
            merge_for_play(lines, mid);
        }
        std::vector<RecordingLine>().swap(part.lines);
        result.skipped.add(part.skipped, lines_before);
        lines_before += part.line_count;
    }
    return result;
}

}  // namespace vw
