// Follows an agents directory: finds the agents and their session records, turns new record lines
// into events, and makes up the end of a run whose process has gone.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "source/agents_lock.hpp"
#include "source/file_follower.hpp"
#include "state/event.hpp"
#include "state/json_reader.hpp"
#include "state/session_decoder.hpp"

namespace vw {

// One session record file, from the scan that took it up for the life of the follower.
struct SessionTail {
    SessionDecoder decoder;           // live while its `finished` is false
    FileFollower follower;            // on the record, from offset 0
    std::filesystem::path agent_dir;  // the agent's folder
    std::uint8_t misses = 0;          // liveness checks in a row that found no running process
};

// The end given to a run whose process went away without a "finish" or "error" line.
inline constexpr const char* process_ended_error = "stopped without finishing: its process ended";

// How many of an agent's session records, the newest by path, are ever read.
inline constexpr std::size_t sessions_per_agent = 30;

class AgentsFollower {
public:
    using Clock = std::chrono::steady_clock;

    // No file access here: the first poll scans at once.
    explicit AgentsFollower(std::filesystem::path dir);

    // The new events: first the lines of records taken up by this poll's scan, then the new lines
    // of every live record, then the ends made up for runs whose process has gone; records in
    // ascending path order within each group. The directory is scanned when `now` is at least one
    // second after the last scan. `wall_now` (seconds since the Unix epoch) is the time of a made-up end.
    // At most `limit` in all is read from the records by one poll; more() then says that more is
    // ready, and the next poll goes on from the record where this one stopped (so a record
    // written faster than it can be read does not starve the others), and the liveness checks
    // wait until everything ready has been read.
    std::vector<Event> poll(Clock::time_point now, double wall_now, ReadLimit limit = ReadLimit::unlimited());

    // poll() on the system's monotonic and wall clocks.
    std::vector<Event> poll();

    // Whether the last poll stopped at its limit with more ready.
    bool more() const { return more_; }

    // How many agents the last scan found (0 before the first).
    std::uint64_t agent_count() const { return agent_count_; }

    const std::filesystem::path& dir() const { return dir_; }

    // Every record ever taken up, by path; paths compare component by component.
    const std::map<std::filesystem::path, SessionTail>& tails() const { return tails_; }

private:
    struct NewSession {
        std::filesystem::path path;
        std::filesystem::path agent_dir;
        std::string agent;
    };

    // What one poll may still read.
    struct Budget {
        ReadLimit left;
        bool spent() const { return left.bytes == 0 || left.lines == 0; }
    };

    void scan(std::vector<Event>& out, Budget& budget);
    void take_up(NewSession session, std::vector<Event>& out, Budget& budget);
    // Reads the record's new lines within the budget; false when the budget ran out first.
    bool read_tail(SessionTail& tail, std::vector<Event>& out, Budget& budget);

    std::filesystem::path dir_;
    std::optional<Clock::time_point> last_scan_;
    std::map<std::filesystem::path, SessionTail> tails_;
    using TailIt = std::map<std::filesystem::path, SessionTail>::iterator;
    // The keys of `tails_` as strings: the scan asks about every record it lists, and a hash
    // lookup is far cheaper than comparing paths component by component. A scan builds each
    // path the same way, so equal paths have equal strings.
    std::unordered_set<std::string> known_;
    // Each agent folder (as a string, for the same reason) to its newest record among `tails_`,
    // kept as records are taken up: tails are never removed, so the newest only moves forward.
    std::unordered_map<std::string, TailIt> newest_;
    // The live records in ascending path order: a poll reads only these, so finished records
    // cost nothing.
    std::vector<TailIt> live_;
    ProcessProbe probe_;
    std::uint64_t agent_count_ = 0;
    bool more_ = false;
    std::optional<std::filesystem::path> resume_at_;  // the record where a poll's budget ran out
    JsonReader json_;                                 // parser buffers shared by every record and agent.json
};

// The line written at start-up when the agents directory is missing or not a directory, else
// absent: "vorda-watch: {dir} doesn't exist yet; waiting for an agent's first run there.\n".
std::optional<std::string> agents_dir_missing_note(const std::filesystem::path& dir);

}  // namespace vw
