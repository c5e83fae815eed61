// The search of the Calls and Agents lists: which texts of a call or a run it looks in, and what
// is searched for while the prompt is open or after.
#pragma once

#include <string_view>

#include "app/app.hpp"
#include "state/watch_state.hpp"
#include "text/folded_search.hpp"

namespace vw {

// A call is found by its function, its inputs (names and texts), its value or error, and the
// problems and replies of its attempts.
bool call_found(const CallRecord& call, const FoldedSearch& search);

// A run is found by its agent, task, inputs (names and texts), value or error, and the tools,
// targets and results of its steps.
bool run_found(const AgentRun& run, const FoldedSearch& search);

// What the lists are searched for: the prompt's text while it is open, else the kept search;
// empty for none.
std::string_view active_search(const App& app);

// The longest prompt kept, in bytes: enough for any text one would type.
inline constexpr std::size_t search_prompt_limit = 200;

}  // namespace vw
