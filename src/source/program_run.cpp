// A launched program: its events file, its process, its captured output.
#include "source/program_run.hpp"

#include <fcntl.h>
#include <signal.h>

#include <cstring>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "fmt/utf8.hpp"
#include "source/posix.hpp"
#include "state/event_decoder.hpp"

namespace vw {

namespace {

constexpr size_t kReadBuffer = 8 * 1024;

// Stores one output line: decoded, with every trailing carriage return removed.
void store_line(OutputStore& store, OutputStream stream, std::string_view raw) {
    std::string text = to_valid_utf8(raw);
    while (!text.empty() && text.back() == '\r') text.pop_back();
    store.append(stream, std::move(text));
}

// One output reader: runs until its pipe reaches end of stream or fails. A last line without a
// newline counts at end of stream; a partial line is discarded on a read error.
void read_output(posix::UniqueFd fd, std::shared_ptr<OutputStore> store, OutputStream stream) {
    char buf[kReadBuffer];
    std::string line;
    for (;;) {
        const auto got = posix::read_some(fd.get(), buf, sizeof buf);
        if (!got.ok()) return;
        if (*got == 0) {
            if (!line.empty()) store_line(*store, stream, line);
            return;
        }
        std::string_view chunk(buf, *got);
        for (;;) {
            const size_t nl = chunk.find('\n');
            if (nl == std::string_view::npos) {
                line.append(chunk);
                break;
            }
            if (line.empty()) {
                store_line(*store, stream, chunk.substr(0, nl));
            } else {
                line.append(chunk.substr(0, nl));
                store_line(*store, stream, line);
                line.clear();
            }
            chunk.remove_prefix(nl + 1);
        }
    }
}

// Starts a detached reader; if no thread can be made, the read end closes and the program's
// writes to that stream fail instead of blocking forever.
void start_reader(posix::UniqueFd fd, std::shared_ptr<OutputStore> store, OutputStream stream) {
    try {
        std::thread(read_output, std::move(fd), std::move(store), stream).detach();
    } catch (const std::system_error&) {
    }
}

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
    // The events can hold inputs and replies: readable by the user alone.
    auto fd = posix::open_file(path, flags | O_NOCTTY, 0600);
    if (!fd.ok()) {
        return Error("can't write the events file " + to_valid_utf8(path), fd.error().message);
    }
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
    run.events_path_ = std::move(*created);
    run.keep_events_file_ = launch.save_events.has_value();
    run.captures_output_ = !launch.inherit_streams;
    run.label_ = join_words(launch.program);
    run.output_ = std::make_shared<OutputStore>();
    // From here on, dropping `run` on an error removes the events file (unless it is kept).

    auto start_error = [&](const Error& cause) {
        return Error("can't start " + to_valid_utf8(executable), cause.message);
    };

    posix::SpawnRequest request;
    request.argv = launch.program;
    request.env = program_environment(run.events_path_, launch.capture);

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
    run.pid_ = *pid;

    if (run.captures_output_) {
        // Only the child may hold the write ends, or the readers would never see end of stream.
        out_write.reset();
        err_write.reset();
        start_reader(std::move(out_read), run.output_, OutputStream::Stdout);
        start_reader(std::move(err_read), run.output_, OutputStream::Stderr);
    }
    run.follower_.emplace(run.events_path_);
    return run;
}

ProgramRun::ProgramRun(ProgramRun&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      events_path_(std::exchange(other.events_path_, std::string())),
      follower_(std::exchange(other.follower_, std::nullopt)),
      decoder_(std::move(other.decoder_)),
      exit_code_(other.exit_code_),
      output_(std::move(other.output_)),
      label_(std::move(other.label_)),
      keep_events_file_(other.keep_events_file_),
      captures_output_(other.captures_output_),
      stop_count_(other.stop_count_) {}

ProgramRun& ProgramRun::operator=(ProgramRun&& other) noexcept {
    if (this != &other) {
        release();
        pid_ = std::exchange(other.pid_, -1);
        events_path_ = std::exchange(other.events_path_, std::string());
        follower_ = std::exchange(other.follower_, std::nullopt);
        decoder_ = std::move(other.decoder_);
        exit_code_ = other.exit_code_;
        output_ = std::move(other.output_);
        label_ = std::move(other.label_);
        keep_events_file_ = other.keep_events_file_;
        captures_output_ = other.captures_output_;
        stop_count_ = other.stop_count_;
    }
    return *this;
}

ProgramRun::~ProgramRun() { release(); }

void ProgramRun::release() {
    if (!keep_events_file_ && !events_path_.empty()) {
        (void)posix::remove_file(events_path_);  // nothing to do about a failure at the end
    }
    events_path_.clear();
    follower_.reset();
    // The program is neither stopped nor waited for here; the reader threads end with their pipes.
    pid_ = -1;
}

std::optional<int32_t> ProgramRun::check_exit() {
    if (!exit_code_ && pid_ > 0) {
        const auto reaped = posix::try_reap(pid_);
        if (reaped.ok() && reaped->has_value()) exit_code_ = **reaped;
    }
    return exit_code_;
}

std::vector<Event> ProgramRun::poll() {
    std::vector<Event> events;
    // The exit test first: every line written before the exit is then in the file already.
    check_exit();
    if (!follower_) return events;
    for (const auto& line : follower_->poll()) {
        if (auto event = decoder_.parse_event_line(line)) events.push_back(std::move(*event));
    }
    return events;
}

Status ProgramRun::stop() {
    if (exit_code_) return ok_status();  // reaped: the id may have been handed out again
    if (pid_ <= 0) return Error("no program to stop");
    const int sig = stop_count_ <= 1 ? SIGINT : SIGKILL;
    // A captured program leads its own group: the signal reaches everything it started. One that
    // shares our terminal's group gets it alone, so that vorda-watch is not signalled too.
    return captures_output_ ? posix::signal_group(pid_, sig) : posix::signal_process(pid_, sig);
}

Result<int32_t> ProgramRun::wait() {
    if (exit_code_) return *exit_code_;
    if (pid_ <= 0) return Error("no program to wait for");
    auto reaped = posix::reap(pid_);
    if (!reaped.ok()) return reaped.error();
    exit_code_ = *reaped;
    return *exit_code_;
}

}  // namespace vw
