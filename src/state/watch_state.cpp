/*
 * Folds each event into the records it concerns and into the run-wide figures derived from them.
 * An event goes through apply_event to the handler for its kind, which finds or creates the record
 * by key, changes it, and then brings the busy spans, open lists, tallies and feed into line.
 * Those figures are adjusted step by step rather than recomputed, so a handler that changes a
 * record must also pass the change on. Records sit behind unique_ptr, so the indexes, open lists
 * and last-used pointers can refer to them directly. Finishing a call may trigger compaction,
 * which retires old finished calls and recycles their records.
 */
#include "state/watch_state.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <type_traits>
#include <utility>

#include "text/format.hpp"

namespace vw {

namespace {

constexpr std::uint32_t u32_max = std::numeric_limits<std::uint32_t>::max();

// Counters stop at their largest value rather than wrap round to a small, wrong number.
void add_saturating(std::uint32_t& counter, std::uint64_t amount) {
    // The sum is formed in 64 bits, so the clamp sees the true value: 4294967295 plus 1 stays
    // 4294967295 instead of becoming 0.
    counter = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{counter} + amount, u32_max));
}

std::uint32_t count_u32(std::size_t n) { return static_cast<std::uint32_t>(std::min<std::size_t>(n, u32_max)); }

// Gives back a buffer that an unusual record made large, so that a spare record stays small.
template <typename T>
void release_if_large(T& buffer, std::size_t limit) {
    // clear() would keep the capacity; swapping with an empty temporary hands the allocation to
    // that temporary, which frees it at once.
    if (buffer.capacity() > limit) T().swap(buffer);
}

// Returns a removed call to its initial values, keeping its ordinary buffers for the next call.
void reset_for_reuse(CallRecord& call) {
    call.key.clear();
    // A record can be created by an attempt or end event with no start before it, so a reused one
    // needs the default name back, as a new one has. The order field is left alone because
    // call_for assigns it to every record it hands out.
    call.function.assign(default_function_name);
    call.backend.clear();
    call.model.clear();
    call.inputs.clear();
    call.attempts.clear();
    call.outcome.reset();
    call.started = 0;
    call.stats = nullptr;
    call.span_place = BusySpans::no_place;
    release_if_large(call.key, 256);
    release_if_large(call.function, 256);
    release_if_large(call.backend, 256);
    release_if_large(call.model, 256);
    release_if_large(call.inputs, 16);
    release_if_large(call.attempts, 16);
}

// Asks for a call's record ahead of its turn: compaction visits the oldest records, long out of
// the cache, one after another, and then their index slots, found from their keys.
constexpr std::size_t record_ahead = 16;
// Shorter than record_ahead because hashing a key reads the record: the record is requested first
// and has eight more turns to arrive before its key is needed.
constexpr std::size_t slot_ahead = 8;
void prefetch_record(const CallRecord& call) {
    const auto* bytes = static_cast<const char*>(static_cast<const void*>(&call));
    for (std::size_t at = 0; at < sizeof(CallRecord); at += 64) __builtin_prefetch(bytes + at);
}

// The span a call or run covers in busy_time(): to its outcome's end, or open while it lasts.
BusySpan span_of(const CallRecord& call) {
    // A call started at 10 that took 2.5 seconds covers 10 to 12.5. The end comes from the
    // reported duration, not from the time of the end event.
    return call.outcome ? BusySpan::closed(call.started, call.started + call.outcome->seconds)
                        : BusySpan::open_call(call.started);
}

BusySpan span_of(const AgentRun& run) {
    return run.outcome ? BusySpan::closed(run.started, run.outcome->ended) : BusySpan::open_run(run.started);
}

}  // namespace

// Any change to a record's start or outcome must go through here, since busy_ is told both the old
// span and the new one. The old span has to be taken before `change` runs, as it cannot be worked
// out afterwards.
template <typename Record, typename Change>
void WatchState::change_spanned(Record& record, Change change) {
    const BusySpan was = span_of(record);
    change();
    if constexpr (std::is_same_v<Record, CallRecord>) {
        // Calls pass along the remembered place of their span; runs keep no such hint.
        busy_.replace(was, span_of(record), record.span_place);
    } else {
        busy_.replace(was, span_of(record));
    }
}

std::uint32_t CallRecord::waiting_attempt() const { return count_u32(attempts.size() + 1); }

void WatchState::apply_event(Event&& event) {
    ++changes_;
    // Events without a positive time still count as changes and are applied, but do not move the
    // first and last times. Both bounds are compared because events may arrive out of order.
    if (event.t > 0) {
        first_time_ = first_time_ ? std::min(*first_time_, event.t) : event.t;
        last_time_ = std::max(last_time_, event.t);
    }
    switch (event.kind) {
        case EventKind::CallStart: apply_call_start(event); break;
        case EventKind::CallAttempt: apply_call_attempt(event); break;
        case EventKind::CallEnd: apply_call_end(event); break;
        case EventKind::AgentStart: apply_agent_start(event); break;
        case EventKind::AgentReply: apply_agent_reply(event); break;
        case EventKind::AgentTool: apply_agent_tool(event); break;
        case EventKind::AgentStep: apply_agent_step(event); break;
        case EventKind::AgentEnd: apply_agent_end(event); break;
    }
}

// Finds the call named by the event, or creates it whatever the event's kind, with that event's
// time as its start until a start event sets another. Creation moves the key out of the event, so
// handlers read call.key afterwards, not the event's key.
CallRecord& WatchState::call_for(Event& event) {
    if (last_call_ != nullptr && last_call_->key == event.key) return *last_call_;
    // Hashed before the key is moved, and used again for the insertion below.
    const std::uint64_t h = decltype(call_index_)::hash(event.key);
    if (CallRecord* found = call_index_.find(event.key, h)) return *(last_call_ = found);
    std::unique_ptr<CallRecord> fresh;
    if (spare_calls_.empty()) {
        fresh = std::make_unique<CallRecord>();
    } else {
        fresh = std::move(spare_calls_.back());
        spare_calls_.pop_back();
    }
    CallRecord& call = *calls_.emplace_back(std::move(fresh));
    call.key = std::move(event.key);
    call.started = event.t;
    // Taken from a running counter rather than the list's size, because compaction shrinks the
    // list and orders must not repeat.
    call.order = next_call_order_++;
    call_index_.insert(&call, h);
    // The span is read from the record, so the start must already be set; a spare record has no
    // outcome, which makes the span open.
    call.span_place = busy_.add(span_of(call));
    in_flight_.add(call.order, &call);
    last_call_ = &call;
    return call;
}

AgentRun& WatchState::run_for(Event& event) {
    if (last_run_ != nullptr && last_run_->key == event.key) return *last_run_;
    const std::uint64_t h = decltype(run_index_)::hash(event.key);
    if (AgentRun* found = run_index_.find(event.key, h)) return *(last_run_ = found);
    AgentRun& run = *runs_.emplace_back(std::make_unique<AgentRun>());
    run.key = std::move(event.key);
    run.started = event.t;
    run.last_active = event.t;
    // Runs are never removed, so the order is also the position in runs_. run_models_ and
    // run_spans_ each gain one entry below, which is what lets run_changed index them by order.
    run.order = runs_.size() - 1;
    run_index_.insert(&run, h);
    busy_.add(span_of(run));
    run_models_.emplace_back();
    run_spans_.push_back(RunSpan{run.started, run.started, true});
    run_moves_.push_back(run.order);
    last_run_ = &run;
    return run;
}

FunctionStats& WatchState::function_for(std::string_view name) {
    const std::uint64_t h = decltype(function_index_)::hash(name);
    if (FunctionStats* found = function_index_.find(name, h)) return *found;
    FunctionStats& stats = *functions_.emplace_back(std::make_unique<FunctionStats>());
    stats.name = std::string(name);
    function_index_.insert(&stats, h);
    return stats;
}

// The pointer can be kept in the call because function records are never removed. A call that had
// no start event is counted under the default function name.
FunctionStats& WatchState::stats_of(CallRecord& call) {
    if (call.stats == nullptr) call.stats = &function_for(call.function);
    return *call.stats;
}

FeedEntry& WatchState::push_feed(FeedKind kind, double t, std::string_view name, std::optional<double> duration,
                                 LinkKind link, std::string_view key, const std::optional<std::string>& detail) {
    // Once the feed is full, the oldest entry serves as the newest, its text buffers with it.
    // Every field is set or cleared here, so no value of the old entry survives.
    FeedEntry& entry = feed_.push();
    entry.kind = kind;
    entry.t = t;
    entry.name.assign(name);
    entry.duration = duration;
    entry.link.kind = link;
    // The key is copied, so the entry stays readable after compaction has taken its call away;
    // looking the key up then gives null.
    entry.link.key.assign(key);
    entry.number = 0;
    entry.detail = detail;  // assigned into the old text when both are present
    entry.task.clear();
    entry.inputs.clear();
    entry.tool.clear();
    entry.target.clear();
    return entry;
}

void WatchState::count_activity(double t) {
    // Rounding down rather than towards zero keeps seconds equally wide on both sides of 0: 12.7
    // falls in 12, and -0.5 in -1.
    const std::int64_t second = saturate_i64(std::floor(t));
    // Events arrive mostly in time order: the newest second is the usual target.
    if (!activity_.empty()) {
        auto last = std::prev(activity_.end());
        if (last->first == second) {
            add_saturating(last->second, 1);
            return;
        }
        if (last->first < second) {
            activity_.emplace_hint(activity_.end(), second, 1);
            return;
        }
    }
    // Reached by the first event of all and by one older than the newest second; a missing second
    // starts at 0 and is then raised to 1.
    add_saturating(activity_.try_emplace(second, 0).first->second, 1);
}

// Only the sign of `delta` matters: each call of this method moves the count by one. Calls without
// a backend are not counted, so adding and removing must see the same backend and model texts.
void WatchState::count_model(const CallRecord& call, int delta) {
    if (call.backend.empty()) return;
    // Map entries keep their address until erased, so the pair used last can be tried before
    // searching the tree.
    ModelCounts::value_type* pair = last_model_;
    if (pair == nullptr || pair->first.first != call.backend || pair->first.second != call.model) {
        const auto it = models_.find(std::pair<std::string_view, std::string_view>(call.backend, call.model));
        if (it != models_.end()) {
            pair = &*it;
        } else if (delta < 0) {
            return;
        } else {
            pair = &*models_.emplace(std::pair(call.backend, call.model), 0).first;
        }
    }
    if (delta > 0) {
        ++pair->second;
    } else if (--pair->second == 0) {
        // A pair no listed call names any more is dropped, so models() holds no zero counts. The
        // remembered pointer must go with it, or the next count would read a freed entry.
        models_.erase(models_.find(pair->first));
        last_model_ = nullptr;
        return;
    }
    last_model_ = pair;
}

// Called by each agent handler after it has changed the run. It is also what puts a newly created
// run into running_, since run_for does not.
void WatchState::run_changed(const AgentRun& run, bool regroup) {
    groups_.update(run, run.order, regroup);
    slowest_.update_run(run);
    if (run.outcome) {
        running_.erase(run.order);
    } else {
        running_.add(run.order, &run);
    }
    run_models_[run.order] = RunModel{run.model_seconds, run.model_rounds != 0};
    run_spans_[run.order] = RunSpan{run.started, run.outcome ? run.outcome->ended : run.started, !run.outcome};
}

void WatchState::apply_call_start(Event& e) {
    CallRecord& call = call_for(e);
    change_spanned(call, [&] { call.started = e.t; });
    call.function = std::move(e.function);
    call.stats = &function_for(call.function);
    // The old pair is taken out while the call still holds it, and the new one counted after the
    // assignment. A repeated start thus moves the call from one pair to the other instead of
    // counting it twice; for a new call the backend is empty and this does nothing.
    count_model(call, -1);
    call.backend = std::move(e.backend);
    call.model = std::move(e.model);
    count_model(call, +1);
    call.inputs = std::move(e.inputs);
}

void WatchState::apply_call_attempt(Event& e) {
    CallRecord& call = call_for(e);
    const bool ok = e.ok;
    const std::uint32_t n = e.n;
    const double seconds = e.seconds;
    call.attempts.push_back(AttemptRecord{n, seconds, ok, std::move(e.problem), std::move(e.reply), e.t});
    // A successful attempt makes no feed entry of its own. Its seconds stay in the record and
    // reach the function's figures when the call ends.
    if (ok) return;
    problems_.add(call.function, ProblemKind::Rejected, call.attempts.back().problem, seconds);

    FeedEntry& entry = push_feed(FeedKind::AttemptFailed, e.t, call.function, seconds, LinkKind::Call, call.key,
                                 call.attempts.back().problem);
    entry.number = n;
}

void WatchState::apply_call_end(Event& e) {
    CallRecord& call = call_for(e);
    change_spanned(call, [&] {
        call.outcome = CallOutcome{std::move(e.value), std::move(e.error), e.seconds, e.attempts, e.ok, e.cached};
    });
    const CallOutcome& out = *call.outcome;
    in_flight_.erase(call.order);
    slowest_.update_call(call);

    double model_time = 0.0;
    // Attempt times are added up here rather than as they arrive, so the function's model seconds
    // cover finished calls alone.
    for (const AttemptRecord& a : call.attempts) model_time += a.seconds;

    FunctionStats& stats = stats_of(call);
    add_saturating(stats.calls, 1);
    stats.total_seconds += out.seconds;
    stats.model_seconds += model_time;
    if (out.cached) {
        add_saturating(stats.cached, 1);
    } else {
        stats.durations.add(out.seconds);
        // The first attempt is no retry: 3 attempts add 2, and 1 adds 0. The check keeps a count
        // of 0 from wrapping round to a huge number.
        if (out.attempts >= 1) add_saturating(stats.retries, out.attempts - 1);
    }
    if (!out.ok) add_saturating(stats.failed, 1);
    if (!out.ok && out.error) errors_.add(*out.error);
    if (!out.ok) problems_.add(call.function, ProblemKind::Raised, out.error, out.seconds);
    stats.recent.push_back(RecentResult{out.seconds, out.ok});
    while (stats.recent.size() > recent_limit) stats.recent.pop_front();

    count_activity(e.t);

    // Failure takes precedence over the cache: a failed call is shown as failed even when marked
    // cached, though its duration is still left out.
    const FeedKind kind = !out.ok ? FeedKind::CallFailed : out.cached ? FeedKind::CallCached : FeedKind::CallOk;
    const std::optional<double> duration = out.cached ? std::nullopt : std::optional<double>(out.seconds);
    push_feed(kind, e.t, call.function, duration, LinkKind::Call, call.key, out.ok ? out.value : out.error);

    // Must stay last: compaction may retire this very call, and `call`, `out` and the texts they
    // lead to are not to be used after that.
    compact_calls();
}

void WatchState::apply_agent_start(Event& e) {
    AgentRun& run = run_for(e);
    change_spanned(run, [&] { run.started = e.t; });
    run.last_active = e.t;
    run.agent = std::move(e.agent);
    run.task = std::move(e.task);
    run.returns = std::move(e.returns);
    run.session = std::move(e.session);
    run.inputs = std::move(e.inputs);

    FeedEntry& entry =
        push_feed(FeedKind::RunStarted, e.t, run.agent, std::nullopt, LinkKind::Run, run.key, std::nullopt);
    entry.task.assign(run.task);
    entry.inputs = run.inputs;
    run_moves_.push_back(run.order);
    // The start is the one event that sets the agent and task, so it alone asks for regrouping.
    run_changed(run, true);
}

void WatchState::apply_agent_reply(Event& e) {
    AgentRun& run = run_for(e);
    const bool was_timed = run.model_rounds != 0;
    // Taking the maximum keeps a late reply with a lower number from setting the count back, so a
    // run once timed stays timed.
    run.model_rounds = std::max(run.model_rounds, e.n);
    run.model_seconds += e.seconds;
    run.last_active = e.t;
    run.waiting_for_model = false;
    // Happens at most once per run, when the count first leaves 0: steps that arrived earlier are
    // brought into the tool figures together, and later ones come through add_step.
    if (!was_timed && run.model_rounds != 0) tools_.add_run(run, run.order);
    run_changed(run, false);
}

void WatchState::apply_agent_tool(Event& e) {
    AgentRun& run = run_for(e);
    run.current_tool = ToolUse{std::move(e.tool), std::move(e.target)};
    run.waiting_for_model = false;
    run.last_active = e.t;
    run_changed(run, false);
}

void WatchState::apply_agent_step(Event& e) {
    AgentRun& run = run_for(e);
    run.current_tool.reset();
    // The texts now belong to the step, so the rest of the handler reads `step`, not the event.
    // The reference holds because no further step is appended before the handler returns.
    const StepRecord& step = run.steps.emplace_back(
        StepRecord{e.n, std::move(e.tool), std::move(e.target), std::move(e.result), e.seconds, e.denied, e.t});
    // Without a model round the step's time cannot be split between model and tools.
    if (run.model_rounds != 0) run.tool_seconds += step.seconds;
    run.last_active = e.t;
    run.waiting_for_model = true;
    tools_.add_step(run, run.order);
    run_changed(run, false);

    const FeedKind kind = step.denied ? FeedKind::StepDenied : FeedKind::StepDone;
    FeedEntry& entry = push_feed(kind, e.t, run.agent, step.seconds, LinkKind::Run, run.key, std::nullopt);
    entry.tool.assign(step.tool);
    entry.target.assign(step.target);
}

void WatchState::apply_agent_end(Event& e) {
    AgentRun& run = run_for(e);
    // The larger of the reported and the seen number: an end reporting 5 steps after 7 have
    // arrived gives 7.
    const std::uint32_t steps = std::max(e.steps, count_u32(run.steps.size()));
    run.current_tool.reset();
    change_spanned(run, [&] {
        run.outcome = RunOutcome{e.ok, steps, std::move(e.files_changed), std::move(e.value), std::move(e.error), e.t};
    });
    run.last_active = e.t;
    const RunOutcome& out = *run.outcome;
    if (!out.ok && out.error) errors_.add(*out.error);

    const FeedKind kind = out.ok ? FeedKind::RunFinished : FeedKind::RunFailed;
    FeedEntry& entry =
        push_feed(kind, e.t, run.agent, e.t - run.started, LinkKind::Run, run.key, out.ok ? out.value : out.error);
    if (out.ok) entry.number = steps;
    // Ending moves the run from the running ones to the finished ones, so its order is recorded
    // again.
    run_moves_.push_back(run.order);
    run_changed(run, false);
}

// Removes the oldest finished calls until the target is reached. With 4001 calls it aims to remove
// 1001 and keep 3000. If too few are finished, fewer go, the list stays longer, and the next call
// end tries again.
void WatchState::compact_calls() {
    if (calls_.size() <= compact_calls_above) return;
    // The remembered call may be among those removed, and its record may soon serve another key.
    last_call_ = nullptr;
    const std::size_t to_remove = calls_.size() - compact_calls_down_to;
    std::size_t removed = 0;
    // Their contents, for the sink or freed here; one allocation, not one per doubling (each
    // growth would move the records again, into fresh pages).
    std::vector<CallRecord> retired;
    retired.reserve(to_remove);
    // Stable in-place removal of the oldest finished calls; calls in flight always stay. Records
    // sit at stable addresses, so the index only loses the removed keys.
    std::size_t kept = 0;
    const std::size_t n = calls_.size();
    // The hash codes of the keys of the calls from i to i + slot_ahead, the one of call k at
    // k % hashes.size().
    std::array<std::uint64_t, 2 * slot_ahead> hashes{};
    // Requests the record 8 places past `k`, then hashes the key of call `k` and requests its
    // index slot. The main loop passes i + 8, so records are requested 16 turns ahead and slots 8.
    // The ring of 16 codes keeps the one for call i until it is used, as it is overwritten 8 turns
    // later.
    const auto look_ahead = [&](std::size_t k) {
        if (k + record_ahead - slot_ahead < n) prefetch_record(*calls_[k + record_ahead - slot_ahead]);
        if (k >= n) return;
        hashes[k % hashes.size()] = decltype(call_index_)::hash(calls_[k]->key);
        call_index_.prefetch(hashes[k % hashes.size()]);
    };
    // Fills in the codes of calls 0 to 7, which the main loop, starting its look-ahead at 8, would
    // not compute.
    for (std::size_t k = 0; k < slot_ahead; ++k) look_ahead(k);
    for (std::size_t i = 0; i < n; ++i) {
        std::unique_ptr<CallRecord>& call = calls_[i];
        if (removed < to_remove) look_ahead(i + slot_ahead);
        if (removed < to_remove && !call->in_flight()) {
            // The steps from here to the push_back read the call's key, times and model, so they
            // must come before its contents are moved out.
            call_index_.erase(call.get(), hashes[i % hashes.size()]);
            // What the figures of the whole run need of the call stays counted.
            busy_.settle(span_of(*call));
            dropped_in_flight_.add(call->started, call->started + call->outcome->seconds);
            slowest_.remove_call(*call);
            count_model(*call, -1);
            retired.push_back(std::move(*call));
            // Compaction frees about a thousand records that the next thousand calls need again.
            reset_for_reuse(*call);
            // At most 1000 spares are kept. When 1001 calls go and no spares are left, 1000
            // records are kept for reuse and the last is freed.
            if (spare_calls_.size() < compact_calls_above - compact_calls_down_to) {
                spare_calls_.push_back(std::move(call));
            } else {
                call.reset();
            }
            ++removed;
            continue;
        }
        // Survivors slide down in their old order. Only the owning pointers move, so addresses
        // held by the index and the open lists remain valid, and the slot written to has already
        // been emptied.
        if (kept != i) calls_[kept] = std::move(call);
        ++kept;
    }
    // What remains past `kept` are emptied pointers, so this frees no record.
    calls_.erase(calls_.begin() + static_cast<std::ptrdiff_t>(kept), calls_.end());
    dropped_calls_ += removed;
    if (compacted_sink_) compacted_sink_(std::move(retired));
}

const CallRecord* WatchState::find_call(std::string_view key) const { return call_index_.find(key); }

const AgentRun* WatchState::find_run(std::string_view key) const { return run_index_.find(key); }

const FunctionStats* WatchState::find_function(std::string_view name) const { return function_index_.find(name); }

BusyTime WatchState::busy_time() const { return busy_.busy_time(now_); }

std::optional<Slowest> WatchState::slowest() const {
    return slowest_.slowest(now_, calls(), runs(), in_flight_, running_);
}

double WatchState::model_seconds() const {
    double total = 0;
    // A call in flight adds nothing yet, whatever attempts it has made, because a function's
    // seconds grow when a call ends.
    for (const auto& f : functions_) total += f->model_seconds;
    for (const RunModel& m : run_models_) {
        if (m.timed) total += m.seconds;
    }
    return total;
}

std::string_view short_name(std::string_view name) {
    constexpr std::string_view marker = "<locals>.";
    const auto pos = name.rfind(marker);
    // For "outer.<locals>.inner" the marker is found at 6 and is 9 long, so the result starts at
    // 15: "inner". Searching from the end handles deeper nesting.
    return pos == std::string_view::npos ? name : name.substr(pos + marker.size());
}

// Task "outer.<locals>.fix" with inputs path=a.py and n=3 gives "fix(path=a.py, n=3)". Texts go in
// as they are, without quoting or shortening.
std::string run_signature(std::string_view task, const Pairs& inputs) {
    std::string out(short_name(task));
    out += '(';
    bool first = true;
    for (const auto& [name, text] : inputs) {
        if (!first) out += ", ";
        first = false;
        out += name;
        out += '=';
        out += text;
    }
    out += ')';
    return out;
}

std::string run_signature(const AgentRun& run) { return run_signature(run.task, run.inputs); }

}  // namespace vw
