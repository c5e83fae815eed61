// The floor under a replay: the least work any reader of a recording must do, on N threads. Each
// thread reads its share of the file in 1 MiB blocks with pread and parses every line with
// simdjson, building nothing else: the on-demand parser walking every value (the faster here), or
// the DOM parser; the time from the first read to the last thread's end is printed.
// bench/scale.sh sets the replay beside it with the same number of threads.
//
//   build-bench/floor FILE [THREADS] [ondemand|dom]     # THREADS: default the usable processors
#include <fcntl.h>
#include <simdjson.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sys/posix.hpp"

namespace {

using namespace vw;

constexpr std::size_t block = std::size_t{1} << 20;

struct Tally {
    std::uint64_t lines = 0;
    std::uint64_t failed = 0;
    std::uint64_t values = 0;  // what the parse found, so that none of it is optimised away
    std::string error;
};

// Every value below `value`, visited once, as a decoder that reads each field would.
std::uint64_t walk(simdjson::ondemand::value value) {
    std::uint64_t n = 1;
    switch (value.type()) {
        case simdjson::ondemand::json_type::object:
            for (auto field : value.get_object()) n += walk(field.value());
            break;
        case simdjson::ondemand::json_type::array:
            for (auto item : value.get_array()) n += walk(item.value());
            break;
        case simdjson::ondemand::json_type::string: n += value.get_string().value().size(); break;
        case simdjson::ondemand::json_type::number: n += value.get_number().error() == simdjson::SUCCESS; break;
        case simdjson::ondemand::json_type::boolean: n += value.get_bool().value(); break;
        case simdjson::ondemand::json_type::null: n += value.is_null(); break;
    }
    return n;
}

class Parse {
public:
    explicit Parse(bool on_demand) : on_demand_(on_demand) {}

    // One line, with at least SIMDJSON_PADDING readable bytes after it.
    void line(const char* text, std::size_t length, Tally& tally) {
        ++tally.lines;
        if (on_demand_) {
            simdjson::ondemand::document doc;
            if (ondemand_.iterate(text, length, length + simdjson::SIMDJSON_PADDING).get(doc) != simdjson::SUCCESS) {
                ++tally.failed;
                return;
            }
            simdjson::ondemand::value root;
            if (doc.get_value().get(root) != simdjson::SUCCESS) {
                ++tally.failed;
                return;
            }
            tally.values += walk(root);
        } else {
            simdjson::dom::element root;
            if (dom_.parse(text, length, false).get(root) != simdjson::SUCCESS) {
                ++tally.failed;
                return;
            }
            tally.values += root.is_object();
        }
    }

private:
    bool on_demand_;
    simdjson::dom::parser dom_;
    simdjson::ondemand::parser ondemand_;
};

// The lines that start in [begin, end) of the file, each read to its line feed.
void scan_part(int fd, std::uint64_t size, std::uint64_t begin, std::uint64_t end, bool on_demand, Tally& tally) {
    Parse parse(on_demand);
    std::vector<char> buffer(block + simdjson::SIMDJSON_PADDING);
    std::uint64_t at = begin;  // file offset of buffer[0]
    std::size_t have = 0;
    bool seeking = begin > 0;  // the line running into the part belongs to the part before
    if (seeking) at = begin - 1;
    for (;;) {
        if (have == buffer.size() - simdjson::SIMDJSON_PADDING) {
            // One line longer than the buffer: it grows.
            buffer.resize(buffer.size() * 2);
        }
        const std::size_t room = buffer.size() - simdjson::SIMDJSON_PADDING - have;
        Result<std::size_t> n = posix::read_at(fd, buffer.data() + have, room, at + have);
        if (!n) {
            tally.error = n.error().message;
            return;
        }
        have += *n;
        const bool eof = *n == 0 || at + have >= size;
        std::size_t pos = 0;
        if (seeking) {
            const void* lf = std::memchr(buffer.data(), '\n', have);
            if (lf == nullptr) {
                if (eof) return;
                at += have;
                have = 0;
                continue;
            }
            pos = static_cast<std::size_t>(static_cast<const char*>(lf) - buffer.data()) + 1;
            seeking = false;
        }
        for (;;) {
            if (at + pos >= end) return;
            const void* found = std::memchr(buffer.data() + pos, '\n', have - pos);
            if (found == nullptr) break;
            const std::size_t lf = static_cast<std::size_t>(static_cast<const char*>(found) - buffer.data());
            if (lf > pos) parse.line(buffer.data() + pos, lf - pos, tally);
            pos = lf + 1;
        }
        if (eof) {
            if (pos < have) parse.line(buffer.data() + pos, have - pos, tally);
            return;
        }
        std::memmove(buffer.data(), buffer.data() + pos, have - pos);
        at += pos;
        have -= pos;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [THREADS] [ondemand|dom]\n", argv[0]);
        return 2;
    }
    const std::size_t threads =
        argc > 2 ? static_cast<std::size_t>(std::max(1, std::atoi(argv[2]))) : posix::usable_processors();
    const bool on_demand = argc <= 3 || std::string_view(argv[3]) != "dom";
    Result<posix::UniqueFd> fd = posix::open_file(argv[1], O_RDONLY);
    if (!fd) {
        std::fprintf(stderr, "%s: %s\n", argv[1], fd.error().message.c_str());
        return 1;
    }
    Result<std::uint64_t> size = posix::file_size(fd->get());
    if (!size) {
        std::fprintf(stderr, "%s: %s\n", argv[1], size.error().message.c_str());
        return 1;
    }

    const auto start = std::chrono::steady_clock::now();
    std::vector<Tally> tallies(threads);
    std::vector<std::thread> running;
    for (std::size_t i = 0; i < threads; ++i) {
        const std::uint64_t begin = *size / threads * i;
        const std::uint64_t end = i + 1 == threads ? *size : *size / threads * (i + 1);
        running.emplace_back(scan_part, fd->get(), *size, begin, end, on_demand, std::ref(tallies[i]));
    }
    for (std::thread& t : running) t.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    Tally all;
    for (const Tally& t : tallies) {
        if (!t.error.empty()) {
            std::fprintf(stderr, "%s: %s\n", argv[1], t.error.c_str());
            return 1;
        }
        all.lines += t.lines;
        all.failed += t.failed;
        all.values += t.values;
    }
    std::printf("%.3f s  %zu threads, %s, %llu lines (%llu not JSON), %llu values\n", seconds, threads,
                on_demand ? "ondemand" : "dom", static_cast<unsigned long long>(all.lines),
                static_cast<unsigned long long>(all.failed), static_cast<unsigned long long>(all.values));
    return 0;
}
