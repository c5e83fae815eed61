// The key table as handle_key uses it: every key of every binding, where the binding acts, does
// what the binding's action does (and not what an earlier binding of the same key would).
#include "app/key_table.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/input_handling.hpp"
#include "app_test_support.hpp"
#include "text/utf8.hpp"

namespace vw {
namespace {

using namespace vw::test;

// The key events a match stands for: each character of its run, with the modifiers it needs; of
// a long run (every character a prompt takes), its ends and a few between them.
std::vector<KeyEvent> events_of(const KeyMatch& match) {
    if (match.code != KeyCode::Char) return {KeyEvent::key(match.code, match.held)};
    std::vector<KeyEvent> events;
    if (match.last - match.first > 10) {
        for (const char32_t c : {match.first, U'x', U'é', U'界', match.last}) {
            if (c >= match.first && c <= match.last) events.push_back(KeyEvent::character(c, match.held));
        }
        return events;
    }
    for (char32_t c = match.first; c <= match.last; ++c) events.push_back(KeyEvent::character(c, match.held));
    return events;
}

std::vector<Overlay> overlays_of(KeyScope scope) {
    switch (scope) {
        case KeyScope::Everywhere: return {Overlay::None, Overlay::Help, Overlay::QuitDialog};
        case KeyScope::Screens: return {Overlay::None};
        case KeyScope::SearchPrompt: return {Overlay::None};
        case KeyScope::HelpDialog: return {Overlay::Help};
        case KeyScope::QuitDialog: return {Overlay::QuitDialog};
    }
    return {};
}

RowKey row_key(int row) { return RowKey::function("f" + std::to_string(row)); }

bool acts_on_a_program(KeyAction action) {
    return action == KeyAction::Interrupt || action == KeyAction::StopAndQuit || action == KeyAction::Quit ||
           action == KeyAction::Output || action == KeyAction::NumberedScreen;
}

// Sets off the binding's action with `key` over `overlay` and checks the action's own effect: one
// that no other action has in the same App. The moves start from row 15 of thirty selectable rows
// on the Overview (or line 15 of a help that scrolls by 30), so that each lands on a row of its
// own; the actions on a launched program have its six tabs; the prompt holds "ab cd" with the
// cursor before "cd" over a kept search "old"; a run with three steps and a call stand on the Agents and Calls screens
// (the Timeline, drawn from 90 to 110 s, with the call selected).
void expect_action(const KeyBinding& binding, const KeyEvent& key, Overlay overlay) {
    const KeyAction action = binding.action;
    App app = acts_on_a_program(action) ? launched_app("exec sleep 1000") : app_for(SourceKind::EventsFile);
    ProgramReaper reaper(app);
    app.overlay = overlay;
    for (uint16_t row = 0; row < 30; ++row) app.view.rows.push_back(ViewRow{row_key(row), row});
    app.rows.selected = row_key(15);
    if (overlay == Overlay::Help) app.view.scrolled = Scrolled::Help;
    app.view.scroll_limit = 30;
    app.help.scroll = 15;
    if (binding.scope == KeyScope::SearchPrompt) {
        app.search = "old";
        app.search_prompt = "ab cd";
        app.search_cursor = 3;
    }
    app.state.apply_event(agent_start("r", 100, "coder", "fix"));
    for (std::uint32_t n = 1; n <= 3; ++n) app.state.apply_event(agent_step("r", 100 + n, n, "read", "f", 1));
    app.state.apply_event(call_start("c", 100, "mod.f"));
    // A binding for some screens only is tried on the first of them.
    if ((binding.screens & screen_set({app.screen})) == 0) {
        for (const Screen s : all_screens) {
            if ((binding.screens & screen_set({s})) != 0) {
                app.screen = s;
                break;
            }
        }
    }
    app.view.screen = app.screen;
    // The Timeline as drawn over 50 columns from 90 to 110 s, its older row (the call) selected.
    if (app.screen == Screen::Timeline) {
        app.view.timeline = TimelineFrame{TimeWindow{90, 20}, 50, 0, 10};
        app.timeline.rows.selected = RowKey::call("c");
    }
    const auto screens = visible_screens(app.source.kind());
    const auto digit_at = static_cast<size_t>(key.ch - U'1');
    switch (action) {
        case KeyAction::PreviousScreen:
        case KeyAction::NextScreen: app.screen = Screen::Calls; break;
        case KeyAction::NumberedScreen:
            ASSERT_LT(digit_at, screens.size());
            app.screen = screens[(digit_at + 1) % screens.size()];
            break;
        case KeyAction::Open: app.rows.selected = RowKey::function("mod.f"); break;
        case KeyAction::Back: app.function_filter = "mod.f"; break;
        case KeyAction::Copy:
        case KeyAction::Export: {
            Event start;
            start.kind = EventKind::CallStart;
            start.key = "1:1";
            app.state.apply_event(std::move(start));
            app.rows.selected = RowKey::call("1:1");
            break;
        }
        default: break;
    }

    handle_key(app, key, t0());

    // In the help the moves scroll it; on the screens they move the selection.
    const auto selected = [&](int row) {
        if (overlay == Overlay::Help) {
            EXPECT_EQ(app.help.scroll, static_cast<std::size_t>(row == 29 ? 30 : row));
            EXPECT_EQ(app.rows.selected, row_key(15));
        } else {
            EXPECT_EQ(app.rows.selected, row_key(row));
            EXPECT_EQ(app.help.scroll, 15u);
        }
    };
    const auto stops = [&] { return app.stop_requests; };
    std::string typed = "ab ";
    append_utf8(typed, key.ch);
    typed += "cd";
    const auto prompt = [&](std::string_view text, std::size_t cursor) {
        EXPECT_EQ(app.search_prompt, text);
        EXPECT_EQ(app.search_cursor, cursor);
    };
    switch (action) {
        case KeyAction::Up: selected(14); break;
        case KeyAction::Down: selected(16); break;
        case KeyAction::PageUp: selected(5); break;
        case KeyAction::PageDown: selected(25); break;
        case KeyAction::Top: selected(0); break;
        case KeyAction::Bottom:
            if (app.screen == Screen::Timeline) {
                EXPECT_EQ(app.timeline.rows.selected, RowKey::run("r"));
            } else {
                selected(29);
            }
            break;
        case KeyAction::GoInside:
            if (app.screen == Screen::Agents) {
                EXPECT_EQ(app.steps.selected, 2u);
            } else {
                EXPECT_TRUE(app.calls.open);
            }
            break;
        case KeyAction::Sort: EXPECT_EQ(app.function_order, FunctionOrder::Calls); break;
        case KeyAction::Search: EXPECT_EQ(app.search_prompt, ""); break;
        case KeyAction::SearchType: prompt(typed, typed.size() - 2); break;
        case KeyAction::SearchErase: prompt("abcd", 2); break;
        case KeyAction::SearchDelete: prompt("ab d", 3); break;
        case KeyAction::SearchLeft: prompt("ab cd", 2); break;
        case KeyAction::SearchRight: prompt("ab cd", 4); break;
        case KeyAction::SearchStart: prompt("ab cd", 0); break;
        case KeyAction::SearchEnd: prompt("ab cd", 5); break;
        case KeyAction::SearchEraseWord: prompt("cd", 0); break;
        case KeyAction::SearchEraseToEnd: prompt("ab ", 3); break;
        case KeyAction::SearchClear: prompt("", 0); break;
        case KeyAction::Redraw: EXPECT_TRUE(app.redraw); break;
        case KeyAction::NextProblem:
        case KeyAction::PreviousProblem:
            // Nothing failed: the note says so.
            ASSERT_TRUE(app.status_message.has_value());
            EXPECT_TRUE(app.status_message->text.starts_with("No failed")) << app.status_message->text;
            break;
        case KeyAction::SearchKeep:
            EXPECT_EQ(app.search, "ab cd");
            EXPECT_FALSE(app.search_prompt.has_value());
            break;
        case KeyAction::SearchCancel:
            EXPECT_EQ(app.search, "old");
            EXPECT_FALSE(app.search_prompt.has_value());
            break;
        case KeyAction::PreviousScreen: EXPECT_EQ(app.screen, Screen::Agents); break;
        case KeyAction::NextScreen: EXPECT_EQ(app.screen, Screen::Summary); break;
        case KeyAction::NumberedScreen: EXPECT_EQ(app.screen, screens[digit_at]); break;
        case KeyAction::Output: EXPECT_EQ(app.screen, Screen::Output); break;
        case KeyAction::Timeline: EXPECT_EQ(app.screen, Screen::Timeline); break;
        case KeyAction::ZoomIn:
        case KeyAction::ZoomOut:
        case KeyAction::PanEarlier:
        case KeyAction::PanLater: {
            // Zoomed around the selected call's start, in the middle; panned by a quarter.
            const TimeWindow expected = action == KeyAction::ZoomIn     ? TimeWindow{95, 10}
                                        : action == KeyAction::ZoomOut  ? TimeWindow{80, 40}
                                        : action == KeyAction::PanLater ? TimeWindow{95, 20}
                                                                        : TimeWindow{85, 20};
            EXPECT_FALSE(app.timeline.follow);
            EXPECT_EQ(app.timeline.window, expected);
            break;
        }
        case KeyAction::Open:
            EXPECT_EQ(app.screen, Screen::Calls);
            EXPECT_EQ(app.function_filter, "mod.f");
            break;
        case KeyAction::Back: EXPECT_FALSE(app.function_filter.has_value()); break;
        case KeyAction::Failures: EXPECT_TRUE(app.failures_only); break;
        case KeyAction::Pause: EXPECT_TRUE(app.paused); break;
        case KeyAction::Help: EXPECT_EQ(app.overlay, Overlay::Help); break;
        case KeyAction::CloseDialog:
            EXPECT_EQ(app.overlay, Overlay::None);
            EXPECT_FALSE(app.quit);
            break;
        case KeyAction::Quit:
            EXPECT_EQ(app.overlay, Overlay::QuitDialog);
            EXPECT_EQ(stops(), 0u);
            EXPECT_FALSE(app.quit);
            break;
        case KeyAction::Interrupt:
            EXPECT_EQ(stops(), 1u);
            EXPECT_EQ(app.overlay, Overlay::None);
            EXPECT_FALSE(app.quit);
            break;
        case KeyAction::StopAndQuit:
            EXPECT_EQ(stops(), 1u);
            EXPECT_TRUE(app.quit);
            break;
        case KeyAction::Copy:
            ASSERT_TRUE(app.clipboard.has_value());
            EXPECT_NE(app.clipboard->find("\"key\": \"1:1\""), std::string::npos);
            EXPECT_FALSE(app.file_export.has_value());
            break;
        case KeyAction::Export:
            ASSERT_TRUE(app.file_export.has_value());
            EXPECT_EQ(app.file_export->stem, "vorda-call-1-1");
            EXPECT_FALSE(app.clipboard.has_value());
            break;
    }
}

TEST(KeyTable, EveryKeyOfABindingSetsOffItsActionWhereverTheBindingActs) {
    for (const KeyBinding& binding : key_table()) {
        for (const KeyMatch& match : binding.keys) {
            for (const KeyEvent& key : events_of(match)) {
                for (const Overlay overlay : overlays_of(binding.scope)) {
                    SCOPED_TRACE("action " + std::to_string(static_cast<int>(binding.action)) + ", key code " +
                                 std::to_string(static_cast<int>(key.code)) + " char " +
                                 std::to_string(static_cast<uint32_t>(key.ch)) + ", overlay " +
                                 std::to_string(static_cast<int>(overlay)));
                    expect_action(binding, key, overlay);
                }
            }
        }
    }
}

}  // namespace
}  // namespace vw
