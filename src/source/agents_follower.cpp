// The agents directory follower: the scan, following live records, and the liveness check.
#include "source/agents_follower.hpp"

#include <algorithm>
#include <system_error>
#include <tuple>
#include <utility>

#include "source/agents_lock.hpp"
#include "source/agents_name.hpp"

namespace vw {

namespace {

namespace fs = std::filesystem;

// Whether `p` is a directory, links followed; false when its metadata cannot be read.
bool is_dir(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// The paths of a directory's entries, in listing order; entries that cannot be read are skipped,
// and a directory that cannot be listed gives none.
std::vector<fs::path> list_dir(const fs::path& dir, bool& listed) {
    std::vector<fs::path> out;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    listed = !ec;
    if (ec) return out;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        out.push_back(it->path());
    }
    return out;
}

// A session record is a file whose extension is exactly "jsonl"; ".jsonl" alone has none.
bool is_session_record(const fs::path& p) { return p.extension() == ".jsonl"; }

double system_wall_seconds() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    if (since.count() < 0) return 0;
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    return static_cast<double>(ns / 1000000000) + static_cast<double>(ns % 1000000000) / 1e9;
}

}  // namespace

AgentsFollower::AgentsFollower(fs::path dir) : dir_(std::move(dir)) {}

std::vector<Event> AgentsFollower::poll() { return poll(Clock::now(), system_wall_seconds()); }

std::vector<Event> AgentsFollower::poll(Clock::time_point now, double wall_now) {
    std::vector<Event> out;

    // 1. Scan, at most once a second.
    if (!last_scan_ || std::chrono::duration_cast<std::chrono::milliseconds>(now - *last_scan_).count() >= 1000) {
        scan(out);
        last_scan_ = now;
    }

    // 2. Follow the live records, in ascending path order (the map's order).
    std::vector<std::pair<const fs::path*, SessionTail*>> live;
    for (auto& [path, tail] : tails_) {
        if (!tail.decoder.finished()) live.emplace_back(&path, &tail);
    }
    for (auto [path, tail] : live) {
        for (const std::string& line : tail->follower.poll()) {
            for (Event& ev : tail->decoder.decode_session_line(json_, line)) out.push_back(std::move(ev));
        }
    }

    // 3 and 4. A started, unfinished run counts as running only while it is its agent's newest
    // record and the agent's .lock names a running process; two misses in a row end it.
    for (auto [path_ptr, tail] : live) {
        if (tail->decoder.finished() || !tail->decoder.started()) continue;
        const fs::path& path = *path_ptr;
        auto newest = newest_.find(tail->agent_dir);
        const bool is_newest = newest != newest_.end() && newest->second == path;
        if (is_newest && lock_names_running_process(tail->agent_dir)) {
            tail->misses = 0;
            continue;
        }
        if (tail->misses < 255) ++tail->misses;
        if (tail->misses >= 2) {
            tail->decoder.mark_finished();
            out.push_back(tail->decoder.failure_end(std::string(process_ended_error), wall_now));
        }
    }
    return out;
}

void AgentsFollower::scan(std::vector<Event>& out) {
    bool listed = false;
    std::vector<fs::path> entries = list_dir(dir_, listed);
    if (!listed) return;

    std::uint64_t agents = 0;
    std::vector<NewSession> found;
    for (const fs::path& agent_dir : entries) {
        if (!is_dir(agent_dir / "sessions")) continue;
        std::string name = agent_name(agent_dir, json_);
        ++agents;
        bool sessions_listed = false;
        std::vector<fs::path> records = list_dir(agent_dir / "sessions", sessions_listed);
        std::erase_if(records, [](const fs::path& p) { return !is_session_record(p); });
        std::sort(records.begin(), records.end());
        size_t first = records.size() > sessions_per_agent ? records.size() - sessions_per_agent : 0;
        for (size_t i = first; i < records.size(); ++i) {
            if (!tails_.contains(records[i])) found.push_back(NewSession{std::move(records[i]), agent_dir, name});
        }
    }
    agent_count_ = agents;

    std::sort(found.begin(), found.end(), [](const NewSession& a, const NewSession& b) {
        return std::tie(a.path, a.agent_dir, a.agent) < std::tie(b.path, b.agent_dir, b.agent);
    });
    for (NewSession& session : found) take_up(std::move(session), out);
}

void AgentsFollower::take_up(NewSession session, std::vector<Event>& out) {
    // The same record reached twice in one scan is taken up once.
    if (tails_.contains(session.path)) return;
    std::string text = path_text(session.path);
    auto [it, inserted] = tails_.emplace(
        session.path, SessionTail{SessionDecoder(std::move(session.agent), text), FileFollower(session.path.string()),
                                  session.agent_dir, 0});
    SessionTail& tail = it->second;
    for (const std::string& line : tail.follower.poll()) {
        for (Event& ev : tail.decoder.decode_session_line(json_, line)) out.push_back(std::move(ev));
    }
    auto [newest, fresh] = newest_.try_emplace(session.agent_dir, session.path);
    if (!fresh && newest->second < session.path) newest->second = session.path;
}

std::optional<std::string> agents_dir_missing_note(const fs::path& dir) {
    if (is_dir(dir)) return std::nullopt;
    return "vorda-watch: " + path_text(dir) + " doesn't exist yet; waiting for an agent's first run there.\n";
}

}  // namespace vw
