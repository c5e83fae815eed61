// Everything learnt from the events so far: calls, per-function statistics, agent runs, the feed
// of recent results, results per second, the events' clock, and the figures of the whole run the
// displays need, kept up to date as events arrive. Built only through apply_event.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "state/busy_spans.hpp"
#include "state/concurrency_histogram.hpp"
#include "state/durations.hpp"
#include "state/event.hpp"
#include "state/key_index.hpp"
#include "state/problem_tally.hpp"
#include "state/record_list.hpp"
#include "state/ring.hpp"
#include "state/run_groups.hpp"
#include "state/slowest.hpp"
#include "state/text_tallies.hpp"
#include "state/tool_tallies.hpp"

namespace vw {

// Limits that keep memory bounded for a long run.
inline constexpr std::size_t feed_limit = 500;              // entries kept in the feed
inline constexpr std::size_t recent_limit = 12;             // results kept per function
inline constexpr std::size_t compact_calls_above = 4000;    // a CallEnd leaving more calls compacts...
inline constexpr std::size_t compact_calls_down_to = 3000;  // ...removing finished ones down to this

inline constexpr std::string_view default_function_name = "(vorda.call)";
inline constexpr std::string_view default_agent_name = "agent";

struct AttemptRecord {
    std::uint32_t n = 0;  // the attempt number
    double seconds = 0;
    bool ok = false;
    std::optional<std::string> problem;
    std::optional<std::string> reply;
    double at = 0;  // the t of its event: when it finished
};

struct CallOutcome {
    std::optional<std::string> value;
    std::optional<std::string> error;
    double seconds = 0;  // the whole call
    std::uint32_t attempts = 0;
    bool ok = false;
    bool cached = false;
};

struct FunctionStats;

// One vorda call, identified by its call key.
struct CallRecord {
    std::string key;
    std::string function{default_function_name};
    std::string backend;
    std::string model;
    Pairs inputs;
    std::vector<AttemptRecord> attempts;  // in arrival order
    std::optional<CallOutcome> outcome;   // absent while the call is in flight
    double started = 0;
    std::uint64_t order = 0;  // its place among all calls ever created, from 0
    // The statistics of `function`, once the state has looked them up: null until then.
    FunctionStats* stats = nullptr;
    // Where the state last put the call's span among its busy spans: a hint, checked when used.
    std::size_t span_place = BusySpans::no_place;

    bool in_flight() const { return !outcome.has_value(); }
    // The attempt an in-flight call waits for: one more than the attempts seen.
    std::uint32_t waiting_attempt() const;
    double elapsed(double now) const { return now - started; }
};

struct RecentResult {
    double duration = 0;
    bool ok = false;
};

// Statistics shared by all calls of one function name.
struct FunctionStats {
    std::string name;
    Durations durations;              // seconds of every finished call not answered from the cache
    std::deque<RecentResult> recent;  // the last recent_limit finished calls, oldest first
    double total_seconds = 0;         // all finished calls, cached ones included
    double model_seconds = 0;         // attempt seconds of the finished calls
    std::uint32_t calls = 0;          // finished calls
    std::uint32_t cached = 0;
    std::uint32_t retries = 0;
    std::uint32_t failed = 0;

    // O(1); absent with no durations. See Durations for the exact definitions.
    std::optional<double> mean() const { return durations.mean(); }
    std::optional<double> p95() const { return durations.p95(); }
    std::optional<double> max() const { return durations.max(); }
};

struct StepRecord {
    std::uint32_t n = 0;  // the step number
    std::string tool;
    std::string target;
    std::string result;
    double seconds = 0;
    bool denied = false;
    double at = 0;  // the t of its event: when it finished
};

struct ToolUse {
    std::string tool;
    std::string target;
};

struct RunOutcome {
    bool ok = false;
    std::uint32_t steps = 0;
    std::vector<std::string> files_changed;
    std::optional<std::string> value;
    std::optional<std::string> error;
    double ended = 0;  // the t of the AgentEnd; the run lasted ended - started
};

// Where a run stands in time, kept apart from the run by its order: a pass over every run (the
// Timeline's rows, the Agents list) reads these rather than the runs, which lie apart on the heap.
struct RunSpan {
    double start = 0;
    double ended = 0;  // the outcome's; the start while the run is running
    bool running = true;
};

// One agent run, identified by its call key.
struct AgentRun {
    std::string key;
    std::string agent{default_agent_name};
    std::string task;
    std::string returns;
    Pairs inputs;
    std::vector<StepRecord> steps;  // in arrival order
    std::optional<std::string> session;
    std::optional<ToolUse> current_tool;
    std::optional<RunOutcome> outcome;  // absent while the run is running
    double started = 0;
    double last_active = 0;
    double model_seconds = 0;
    double tool_seconds = 0;
    std::uint32_t model_rounds = 0;
    bool waiting_for_model = true;
    std::uint64_t order = 0;  // its place in runs(), from 0

    bool running() const { return !outcome.has_value(); }
};

// Backend and model pairs in the order std::pair gives them, also found by views of the two
// texts: counting a call's pair makes no copy of them.
struct ModelPairLess {
    using is_transparent = void;
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
        const std::string_view a_backend = a.first;
        const std::string_view b_backend = b.first;
        if (a_backend != b_backend) return a_backend < b_backend;
        return std::string_view(a.second) < std::string_view(b.second);
    }
};
using ModelCounts = std::map<std::pair<std::string, std::string>, std::uint64_t, ModelPairLess>;

enum class FeedKind : std::uint8_t {
    CallOk,
    CallCached,
    AttemptFailed,
    CallFailed,
    RunStarted,
    StepDone,
    StepDenied,
    RunFinished,
    RunFailed,
};

enum class LinkKind : std::uint8_t { Call, Run };

// The call or run a feed entry belongs to. A call and a run may share a key text.
struct FeedLink {
    LinkKind kind = LinkKind::Call;
    std::string key;
};

// One line of the recent-results feed, as the facts it tells; the summary layer's words make its
// text. Texts are raw, as received: clean them before display. The facts a kind does not use stay
// empty.
struct FeedEntry {
    FeedKind kind = FeedKind::CallOk;
    double t = 0;
    std::string name;  // function name for call kinds, agent name for run kinds
    std::optional<double> duration;
    FeedLink link;
    std::uint32_t number = 0;           // AttemptFailed: the attempt's number; RunFinished: the steps
    std::optional<std::string> detail;  // AttemptFailed: the problem; CallOk, CallCached, RunFinished:
                                        // the value; CallFailed, RunFailed: the error
    std::string task;                   // RunStarted
    Pairs inputs;                       // RunStarted
    std::string tool;                   // StepDone, StepDenied
    std::string target;                 // StepDone, StepDenied
};

// Takes the contents of calls compacted away.
using CompactedCallsSink = std::function<void(std::vector<CallRecord>&&)>;

class WatchState {
public:
    // `now` is the wall clock when the run starts.
    explicit WatchState(double now) : now_(now) {}

    // Applies one event; never fails and may create records. The rvalue form moves the event's
    // texts into the state.
    void apply_event(Event&& event);
    void apply_event(const Event& event) { apply_event(Event(event)); }

    // How many events have been applied: what a display caches against, since nothing else changes
    // the records. The clock below is not counted.
    std::uint64_t changes() const { return changes_; }

    // The current time on the events' clock, kept current by the display loops.
    double now() const { return now_; }
    void set_now(double now) { now_ = now; }

    // Smallest t > 0 seen so far; absent until then.
    std::optional<double> first_time() const { return first_time_; }
    // Largest t > 0 seen so far; 0 until then.
    double last_time() const { return last_time_; }

    // Records in order of creation, each at a stable address: a pointer to a record stays valid
    // until compaction removes that call (runs and functions are never removed).
    RecordList<CallRecord> calls() const { return RecordList<CallRecord>(calls_); }
    RecordList<FunctionStats> functions() const { return RecordList<FunctionStats>(functions_); }
    RecordList<AgentRun> runs() const { return RecordList<AgentRun>(runs_); }
    const Ring<FeedEntry>& feed() const { return feed_; }  // oldest first, at most feed_limit
    // CallEnd events per whole second of their t; never trimmed.
    const std::map<std::int64_t, std::uint32_t>& activity() const { return activity_; }
    // Finished calls removed from calls() by compaction.
    std::uint64_t dropped_calls() const { return dropped_calls_; }
    // Every call record ever made: those listed and those compacted away.
    std::uint64_t calls_seen() const { return next_call_order_; }
    // Sends the contents of the calls each compaction takes away to `sink`, for a source that frees
    // them on the thread that made their texts (one decoding ahead): texts freed on another thread
    // cost both threads time. Without one they are freed here.
    void send_compacted_calls_to(CompactedCallsSink sink) { compacted_sink_ = std::move(sink); }

    // Lookups through the hash indexes; null when there is no such record (or it was compacted).
    const CallRecord* find_call(std::string_view key) const;
    const AgentRun* find_run(std::string_view key) const;
    const FunctionStats* find_function(std::string_view name) const;

    // The union and the sum of the spans of all calls and runs at now() (see busy_time_of), the
    // calls compacted away included. The spans are kept in order as records change, and the pass
    // over them resumes after the last ones unchanged (see BusySpans).
    BusyTime busy_time() const;
    // What the calls compacted away leave for a timeline: their seconds in flight per bucket of
    // time, and the union of their spans (segments by start).
    const ConcurrencyHistogram& dropped_in_flight() const { return dropped_in_flight_; }
    const std::vector<TimeSpan>& dropped_busy() const { return busy_.settled().segments(); }

    // Figures of the whole run kept up to date as events arrive, so that a display need not walk
    // every record after each change.
    // The calls in flight and the runs still running, by their order.
    const OpenCalls& calls_in_flight() const { return in_flight_; }
    const OpenRuns& running_runs() const { return running_; }
    // The order of a run each time it is created, starts or ends: what can move it in a list of
    // runs sorted by running or not, then by start. A few entries per run.
    const std::vector<std::uint64_t>& run_moves() const { return run_moves_; }
    // Each run's start and end as they stand, by its order.
    const std::vector<RunSpan>& run_spans() const { return run_spans_; }
    // The distinct backend and model pairs of the listed calls that name a backend, with how many
    // calls name each.
    const ModelCounts& models() const { return models_; }
    const ToolTallies& tool_tallies() const { return tools_; }
    const RunGroups& run_groups() const { return groups_; }
    // The errors of failed calls and runs, by text.
    const TextTally& error_texts() const { return errors_; }
    // The rejected attempts and failed calls, by function and problem or error text.
    const ProblemTally& problems() const { return problems_; }
    // The longest call or run at now(), the calls compacted away included (see SlowestTally);
    // absent with neither.
    std::optional<Slowest> slowest() const;
    // The model seconds of every function, then of every run that times model and tools apart,
    // added in that order, from 0. The functions' part changes with most calls, and every later
    // addition rounds from it, so the runs' part is added again each time: over one flat list.
    double model_seconds() const;

private:
    // Applies `change` to a call or run, keeping its span in `busy_` up to date.
    template <typename Record, typename Change>
    void change_spanned(Record& record, Change change);
    CallRecord& call_for(Event& event);
    AgentRun& run_for(Event& event);
    FunctionStats& function_for(std::string_view name);
    // The statistics of the call's function, looked up once per call.
    FunctionStats& stats_of(CallRecord& call);
    // Appends a feed entry (dropping the oldest beyond the limit) with these fields set and its
    // other facts empty, for the caller to fill.
    FeedEntry& push_feed(FeedKind kind, double t, std::string_view name, std::optional<double> duration, LinkKind link,
                         std::string_view key, const std::optional<std::string>& detail);
    void count_activity(double t);
    void compact_calls();
    // Brings the figures kept for `run` up to date after a change; `regroup` when its agent or
    // task may have changed.
    void run_changed(const AgentRun& run, bool regroup);
    // Counts the call's backend and model pair in models_ (delta > 0) or takes it out.
    void count_model(const CallRecord& call, int delta);

    void apply_call_start(Event& e);
    void apply_call_attempt(Event& e);
    void apply_call_end(Event& e);
    void apply_agent_start(Event& e);
    void apply_agent_reply(Event& e);
    void apply_agent_tool(Event& e);
    void apply_agent_step(Event& e);
    void apply_agent_end(Event& e);

    std::uint64_t changes_ = 0;
    double now_ = 0;
    std::optional<double> first_time_;
    double last_time_ = 0;
    std::vector<std::unique_ptr<CallRecord>> calls_;
    KeyIndex<CallRecord> call_index_;
    // The call and the run looked up last: an event often names the same one as the one before
    // (a call's last attempt and its end, a run's reply and its tool).
    CallRecord* last_call_ = nullptr;
    AgentRun* last_run_ = nullptr;
    std::vector<std::unique_ptr<CallRecord>> spare_calls_;  // removed records kept for reuse
    CompactedCallsSink compacted_sink_;                     // where their contents go
    std::vector<std::unique_ptr<FunctionStats>> functions_;
    KeyIndex<FunctionStats, &FunctionStats::name> function_index_;
    std::vector<std::unique_ptr<AgentRun>> runs_;
    KeyIndex<AgentRun> run_index_;
    Ring<FeedEntry> feed_{feed_limit};
    std::map<std::int64_t, std::uint32_t> activity_;
    std::uint64_t dropped_calls_ = 0;
    BusySpans busy_;  // one span per call and per run, for busy_time()
    ConcurrencyHistogram dropped_in_flight_;
    std::uint64_t next_call_order_ = 0;
    OpenCalls in_flight_;
    OpenRuns running_;
    ModelCounts models_;
    ModelCounts::value_type* last_model_ = nullptr;  // the pair counted last: most calls name the same
    ToolTallies tools_;
    RunGroups groups_;
    TextTally errors_;
    ProblemTally problems_;
    SlowestTally slowest_;
    struct RunModel {
        double seconds = 0;
        bool timed = false;  // model_rounds != 0
    };
    std::vector<RunModel> run_models_;  // by run order
    std::vector<std::uint64_t> run_moves_;
    std::vector<RunSpan> run_spans_;  // by run order
};

// The part of a qualified name after the last "<locals>.", or the name itself: a nested Python
// function outer.<locals>.inner gives inner. The result views into `name`.
std::string_view short_name(std::string_view name);

// "short_task(name=text, name=text)"; a run without inputs gives "short_task()".
std::string run_signature(std::string_view task, const Pairs& inputs);
std::string run_signature(const AgentRun& run);

}  // namespace vw
