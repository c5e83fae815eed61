// The agents directory follower: the scan, following live records, and the liveness check.
#include "source/agents_follower.hpp"

#include <algorithm>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>

#include "source/agents_files.hpp"
#include "source/agents_lock.hpp"
#include "source/agents_name.hpp"
#include "sys/posix.hpp"

namespace vw {

namespace {

namespace fs = std::filesystem;

// Whether `p` is a directory, links followed; false when its metadata cannot be read.
bool is_dir(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// A session record is a file whose extension is exactly "jsonl": the name has a dot that is not
// its first character, followed by "jsonl" (".jsonl" alone has no extension).
bool is_session_record(std::string_view name) {
    const size_t dot = name.rfind('.');
    return dot != std::string_view::npos && dot != 0 && name.substr(dot) == ".jsonl";
}

}  // namespace

AgentsFollower::AgentsFollower(fs::path dir) : dir_(std::move(dir)) {}

std::vector<Event> AgentsFollower::poll() { return poll(Clock::now(), posix::wall_clock_seconds()); }

bool AgentsFollower::read_tail(SessionTail& tail, std::vector<Event>& out, Budget& budget) {
    if (budget.spent()) return false;
    const uint64_t before = tail.follower.offset();
    const size_t lines = tail.follower.poll_each(
        [&](std::string_view line) {
            for (Event& ev : tail.decoder.decode_session_line(json_, line)) out.push_back(std::move(ev));
        },
        budget.left);
    const uint64_t read = tail.follower.offset() >= before ? tail.follower.offset() - before : tail.follower.offset();
    budget.left.bytes -= std::min<uint64_t>(budget.left.bytes, read);
    budget.left.lines -= std::min(budget.left.lines, lines);
    if (tail.follower.more()) {
        budget.left.bytes = 0;  // this record goes on at the next poll
        return false;
    }
    return true;
}

std::vector<Event> AgentsFollower::poll(Clock::time_point now, double wall_now, ReadLimit limit) {
    std::vector<Event> out;
    Budget budget{limit};
    more_ = false;

    // 1. Scan, at most once a second.
    if (!last_scan_ || std::chrono::duration_cast<std::chrono::milliseconds>(now - *last_scan_).count() >= 1000) {
        scan(out, budget);
        last_scan_ = now;
    }

    // 2. Follow the live records, in ascending path order (those just taken up included, unless
    // their first lines finished them), from the one where the last poll's budget ran out.
    const auto finished = [](TailIt it) { return it->second.decoder.finished(); };
    std::erase_if(live_, finished);
    const std::vector<TailIt>& live = live_;
    size_t first = 0;
    if (resume_at_) {
        first = static_cast<size_t>(std::lower_bound(live.begin(), live.end(), *resume_at_,
                                                     [](TailIt a, const fs::path& p) { return a->first < p; }) -
                                    live.begin());
        if (first == live.size()) first = 0;
        resume_at_.reset();
    }
    for (size_t i = 0; i < live.size(); ++i) {
        TailIt it = live[(first + i) % live.size()];
        if (!read_tail(it->second, out, budget)) {
            more_ = true;
            resume_at_ = it->first;
            break;
        }
    }
    // Records not read to their end yet may hold their own end: the liveness checks wait.
    if (more_) return out;

    // 3 and 4. A started, unfinished run counts as running only while it is its agent's newest
    // record and the agent's .lock names a running process; two misses in a row end it.
    probe_.begin_round();
    for (TailIt it : live) {
        SessionTail& tail = it->second;
        if (tail.decoder.finished() || !tail.decoder.started()) continue;
        auto newest = newest_.find(tail.agent_dir.native());
        const bool is_newest = newest != newest_.end() && newest->second == it;
        if (is_newest && lock_names_running_process(tail.agent_dir, probe_)) {
            tail.misses = 0;
            continue;
        }
        if (tail.misses < 255) ++tail.misses;
        if (tail.misses >= 2) {
            tail.decoder.mark_finished();
            out.push_back(tail.decoder.failure_end(std::string(process_ended_error), wall_now));
        }
    }
    probe_.end_round();
    std::erase_if(live_, finished);
    return out;
}

void AgentsFollower::scan(std::vector<Event>& out, Budget& budget) {
    std::optional<std::vector<std::string>> entries = list_names(dir_.native());
    if (!entries) return;

    std::uint64_t agents = 0;
    std::vector<NewSession> found;
    for (const std::string& entry : *entries) {
        const fs::path agent_dir = dir_ / entry;
        const fs::path sessions = agent_dir / "sessions";
        if (!is_dir(sessions)) continue;
        std::string name = agent_name(agent_dir, json_);
        ++agents;
        std::vector<std::string> records = list_names(sessions.native()).value_or(std::vector<std::string>{});
        std::erase_if(records, [](const std::string& n) { return !is_session_record(n); });
        // All in one folder: by path is by file name, and file names compare as bytes.
        std::sort(records.begin(), records.end());
        const size_t first = records.size() > sessions_per_agent ? records.size() - sessions_per_agent : 0;
        for (size_t i = first; i < records.size(); ++i) {
            fs::path path = sessions / records[i];
            if (!known_.contains(path.native())) found.push_back(NewSession{std::move(path), agent_dir, name});
        }
    }
    agent_count_ = agents;

    std::sort(found.begin(), found.end(), [](const NewSession& a, const NewSession& b) {
        return std::tie(a.path, a.agent_dir, a.agent) < std::tie(b.path, b.agent_dir, b.agent);
    });
    for (NewSession& session : found) take_up(std::move(session), out, budget);
}

void AgentsFollower::take_up(NewSession session, std::vector<Event>& out, Budget& budget) {
    // The same record reached twice in one scan is taken up once.
    if (!known_.insert(session.path.native()).second) return;
    auto [it, inserted] =
        tails_.emplace(session.path, SessionTail{SessionDecoder(session.agent, path_text(session.path)),
                                                 FileFollower(session.path.native()), session.agent_dir, 0});
    SessionTail& tail = it->second;
    live_.insert(
        std::upper_bound(live_.begin(), live_.end(), it, [](TailIt a, TailIt b) { return a->first < b->first; }), it);
    // What the budget leaves unread is read by the live records' turn.
    read_tail(tail, out, budget);
    auto [newest, fresh] = newest_.try_emplace(session.agent_dir.native(), it);
    if (!fresh && newest->second->first < it->first) newest->second = it;
}

std::optional<std::string> agents_dir_missing_note(const fs::path& dir) {
    if (is_dir(dir)) return std::nullopt;
    return "vorda-watch: " + path_text(dir) + " doesn't exist yet; waiting for an agent's first run there.\n";
}

}  // namespace vw
