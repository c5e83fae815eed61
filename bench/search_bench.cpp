// What one keystroke in the search prompt costs with 100 000 calls listed: the Calls screen's list
// filtered by the text typed so far (one pass over every call's texts, then the newest-first
// sort), and the whole 200x60 frame drawn with it. The calls stay in flight so that compaction
// keeps all of them, each with two inputs of about a hundred characters; one in fifty has a
// rejected attempt with a problem and a reply.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>

#include "app/app.hpp"
#include "app/selection_lists.hpp"
#include "kit/grid.hpp"
#include "screens/frame.hpp"
#include "source/event_source.hpp"

namespace {

using namespace vw;

constexpr int calls_marker = 100000;

// `city`: where each ticket's customer lives, spelt as the ticket was written; a city with letters
// beyond ASCII makes every ticket a text that the search cannot read as bytes alone.
WatchState many_calls(const std::string& city = "Leeds") {
    WatchState s(1e6);
    for (int i = 0; i < calls_marker; ++i) {
        Event st;
        st.kind = EventKind::CallStart;
        st.key = "1:" + std::to_string(i);
        st.t = 1000.0 + i * 0.001;
        st.function = "app.main.<locals>.classify_ticket_" + std::to_string(i % 20);
        st.backend = "local";
        st.model = "model-1";
        st.inputs = {{"priority", i % 3 == 0 ? "'high'" : "'normal'"},
                     {"ticket", "'Ticket #" + std::to_string(i) + ": customer " + std::to_string(i % 5000) + " in " +
                                    city + " says the invoice total is wrong after the discount was applied'"}};
        const std::string key = st.key;
        s.apply_event(std::move(st));
        if (i % 50 == 0) {
            Event at;
            at.kind = EventKind::CallAttempt;
            at.key = key;
            at.t = 1000.5 + i * 0.001;
            at.n = 1;
            at.seconds = 0.4;
            at.problem = "label missing from the reply";
            at.reply = "{'category': 'billing', 'urgent': true}";
            s.apply_event(std::move(at));
        }
    }
    s.set_now(2000);
    return s;
}

App& app_with_calls() {
    static App* app = [] {
        auto* a = new App(EventSource(Replay()), 2000);
        a->state = many_calls();
        a->screen = Screen::Calls;
        return a;
    }();
    return *app;
}

// The needles as they grow keystroke by keystroke: a customer found in 20 calls, text found in
// every call, and text found in none (every byte of every text read); then a needle whose letters
// fold to ASCII ones, found in every call, and one with letters no ASCII text holds.
const char* const needle_texts[] = {"customer 4242 ", "INVOICE", "refund", "İNVOICE", "ÜBER"};

void BM_SearchCalls100k(benchmark::State& st) {
    const App& app = app_with_calls();
    const std::string needle = needle_texts[st.range(0)];
    std::size_t found = 0;
    for (auto _ : st) {
        const auto calls = visible_calls(app.state, std::nullopt, false, needle);
        found = calls.size();
        benchmark::DoNotOptimize(calls.data());
    }
    st.SetLabel(needle);
    st.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_SearchCalls100k)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// The same calls with every ticket from İstanbul: an ASCII needle that misses the bytes must
// still read their letters (ß, the Kelvin sign or ﬁ could hold it), and the city is found typed
// in either case.
const char* const city_needles[] = {"refund", "İSTANBUL", "istanbul"};

void BM_SearchCallsBeyondAscii100k(benchmark::State& st) {
    static const WatchState* state = new WatchState(many_calls("İstanbul"));
    const std::string needle = city_needles[st.range(0)];
    std::size_t found = 0;
    for (auto _ : st) {
        const auto calls = visible_calls(*state, std::nullopt, false, needle);
        found = calls.size();
        benchmark::DoNotOptimize(calls.data());
    }
    st.SetLabel(needle);
    st.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_SearchCallsBeyondAscii100k)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// A keystroke as the user sees it: the prompt one character longer, and the frame drawn.
void BM_SearchKeystrokeFrame200x60(benchmark::State& st) {
    App& app = app_with_calls();
    const std::string needle = needle_texts[st.range(0)];
    Grid grid(200, 60);
    std::size_t typed = 1;
    for (auto _ : st) {
        app.search_prompt = needle.substr(0, typed);
        typed = typed % needle.size() + 1;
        std::vector<ClickTarget> targets = draw_frame(app, grid);
        benchmark::DoNotOptimize(targets.data());
    }
    app.search_prompt.reset();
    st.SetLabel(needle);
}
BENCHMARK(BM_SearchKeystrokeFrame200x60)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
