// A launched program: its events file, its process, its captured output.
#include "source/program_run.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstring>
#include <string_view>
#include <utility>

#include "source/output_reader.hpp"
#include "state/event_decoder.hpp"
#include "sys/posix.hpp"
#include "text/utf8.hpp"

namespace vw {

namespace {

std::string join_words(const std::vector<std::string>& words) {
    std::string out;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0) out += ' ';
        out += words[i];
    }
    return out;
}

bool names_variable(std::string_view entry, std::string_view name) {
    return entry.size() > name.size() && entry.substr(0, name.size()) == name && entry[name.size()] == '=';
}

// vorda-watch's environment with the program's variables set, in their order, replacing any
// inherited values of the same names.
std::vector<std::string> program_environment(const std::string& events_path, bool capture) {
    std::vector<std::pair<std::string_view, std::string>> set = {
        {"VORDA_EVENTS", events_path},
        {"PYTHONUNBUFFERED", "1"},
    };
    if (capture) set.emplace_back("VORDA_EVENTS_CAPTURE", "1");

    std::vector<std::string> env;
    for (auto& entry : posix::environment()) {
        bool replaced = false;
        for (const auto& [name, value] : set) replaced = replaced || names_variable(entry, name);
        if (!replaced) env.push_back(std::move(entry));
    }
    for (const auto& [name, value] : set) env.push_back(std::string(name) + "=" + value);
    return env;
}

// Creates the events file empty and closes it; returns the path the program will get.
Result<std::string> create_events_file(const ProgramLaunch& launch) {
    std::string path;
    int flags = O_WRONLY | O_CREAT;
    if (launch.save_events) {
        // The user's own choice of file: emptied, links followed as any redirection would.
        path = *launch.save_events;
        flags |= O_TRUNC;
    } else {
        // A fresh name in a shared directory: never reuse or follow an entry someone planted.
        std::string dir = posix::temp_dir();
        if (dir.back() != '/') dir += '/';
        path = dir + "vorda-watch-" + std::to_string(posix::process_id()) + "-" +
               std::to_string(posix::wall_clock_nanos()) + ".jsonl";
        flags |= O_EXCL | O_NOFOLLOW;
    }
    const auto cant_write = [&](const std::string& cause) {
        return Error("can't write the events file " + to_valid_utf8(path), cause);
    };
    // A FIFO or a device would block the open, or never hold the events for a later replay.
    if (launch.save_events) {
        const Result<posix::FileInfo> there = posix::file_info(path);
        if (there && !S_ISREG(there->mode)) return cant_write("not a regular file");
    }
    // The events can hold inputs and replies: readable by the user alone. Non-blocking, so that
    // a FIFO put in place since the check cannot hang the start.
    auto fd = posix::open_file(path, flags | O_NOCTTY | O_NONBLOCK, 0600);
    if (!fd.ok()) return cant_write(fd.error().message);
    const Result<posix::OpenFileInfo> opened = posix::open_file_info(fd->get());
    if (!opened || !S_ISREG(opened->mode)) return cant_write("not a regular file");
    fd->reset();
    auto canonical = posix::canonical_path(path);
    return canonical.ok() ? std::move(*canonical) : path;
}

}  // namespace

Result<ProgramRun> ProgramRun::start(const ProgramLaunch& launch) {
    const std::string executable = launch.program.empty() ? std::string() : launch.program.front();
    auto created = create_events_file(launch);
    if (!created.ok()) return created.error();

    ProgramRun run;
    run.events_file_ = OwnedFile(std::move(*created), launch.save_events.has_value());
    run.captures_output_ = !launch.inherit_streams;
    run.label_ = join_words(launch.program);
    run.output_ = std::make_shared<OutputStore>();
    // From here on, dropping `run` on an error removes the events file (unless it is kept).

    auto start_error = [&](const Error& cause) {
        return Error("can't start " + to_valid_utf8(executable), cause.message);
    };

    posix::SpawnRequest request;
    request.argv = launch.program;
    request.env = program_environment(run.events_file_.path(), launch.capture);

    posix::UniqueFd out_read;
    posix::UniqueFd err_read;
    posix::UniqueFd out_write;
    posix::UniqueFd err_write;
    if (run.captures_output_) {
        auto out_pipe = posix::make_pipe();
        if (!out_pipe.ok()) return start_error(out_pipe.error());
        auto err_pipe = posix::make_pipe();
        if (!err_pipe.ok()) return start_error(err_pipe.error());
        out_read = std::move(out_pipe->first);
        out_write = std::move(out_pipe->second);
        err_read = std::move(err_pipe->first);
        err_write = std::move(err_pipe->second);
        request.own_group = true;
        request.null_stdin = true;
        request.stdout_fd = out_write.get();
        request.stderr_fd = err_write.get();
    }

    auto pid = posix::spawn(request);
    if (!pid.ok()) return start_error(pid.error());
    run.child_ = ChildId(*pid);

    if (run.captures_output_) {
        // Only the child may hold the write ends, or the readers would never see end of stream.
        out_write.reset();
        err_write.reset();
        start_output_reader(std::move(out_read), std::move(err_read), run.output_);
    }
    run.follower_.emplace(run.events_file_.path());
    run.skipped_ = SkippedLines(run.events_file_.path());
    return run;
}

std::optional<int32_t> ProgramRun::check_exit() { return check_exit_at(posix::wall_clock_seconds()); }

std::optional<int32_t> ProgramRun::check_exit_at(double wall_now) {
    if (!exit_code_ && child_.get() > 0) {
        const auto reaped = posix::try_reap(child_.get());
        if (reaped.ok() && reaped->has_value()) record_exit(**reaped, wall_now);
    }
    return exit_code_;
}

void ProgramRun::record_exit(int32_t code, double wall_now) {
    exit_code_ = code;
    exit_seen_at_ = wall_now;
}

std::vector<Event> ProgramRun::poll() {
    std::vector<Event> events;
    do {
        for (Event& e : poll(posix::wall_clock_seconds(), ReadLimit::unlimited())) events.push_back(std::move(e));
    } while (more());
    return events;
}

std::vector<Event> ProgramRun::poll(double wall_now, ReadLimit limit) {
    std::vector<Event> events;
    // The exit test first: every line written before the exit is then in the file already, and
    // the file has been read to its end once a poll after the test leaves nothing more.
    check_exit_at(wall_now);
    const bool exited = exit_code_.has_value();
    if (follower_) {
        follower_->poll_each(
            [&](const HandedLine& line) {
                Event& event = events.emplace_back();
                const LineContext context{
                    .slack = line.slack, .skipped = &skipped_, .number = follower_->line_number()};
                if (decoder_.parse_event_line_into(event, line.text, context, [&line] { line.give_back(); })) {
                    open_.note(event);
                } else {
                    events.pop_back();
                }
            },
            limit);
    }
    if (exited && !more()) finished_reading_ = true;
    // Whatever the program left unfinished will never end by itself.
    if (finished_reading_ && !open_.empty()) {
        for (Event& end : open_.end_all(exit_seen_at_, program_exited_error)) events.push_back(std::move(end));
    }
    return events;
}

Progress ProgramRun::read_progress() const {
    if (!follower_) return {};
    return follower_->progress();
}

Status ProgramRun::stop() {
    if (exit_code_) return ok_status();  // reaped: the id may have been handed out again
    const pid_t pid = child_.get();
    if (pid <= 0) return Error("no program to stop");
    const int sig = stop_count_ <= 1 ? SIGINT : SIGKILL;
    // A captured program leads its own group: the signal reaches everything it started. One that
    // shares our terminal's group gets it alone, so that vorda-watch is not signalled too.
    return captures_output_ ? posix::signal_group(pid, sig) : posix::signal_process(pid, sig);
}

Result<int32_t> ProgramRun::wait() {
    if (exit_code_) return *exit_code_;
    if (child_.get() <= 0) return Error("no program to wait for");
    auto reaped = posix::reap(child_.get());
    if (!reaped.ok()) return reaped.error();
    record_exit(*reaped, posix::wall_clock_seconds());
    return *exit_code_;
}

}  // namespace vw
