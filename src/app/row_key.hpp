// Which row a selectable line stands for: a function, a call, an agent run, or a step of a run, by
// its text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace vw {

struct RowKey {
    enum class Kind : uint8_t { Function, Call, Run, Step };

    Kind kind = Kind::Function;
    std::string text;       // the function's full name, or the call key of the call or run (a step's run)
    std::size_t index = 0;  // a step's position among its run's steps, from 0

    static RowKey function(std::string name) { return RowKey{Kind::Function, std::move(name), 0}; }
    static RowKey call(std::string key) { return RowKey{Kind::Call, std::move(key), 0}; }
    static RowKey run(std::string key) { return RowKey{Kind::Run, std::move(key), 0}; }
    static RowKey step(std::string run_key, std::size_t at) { return RowKey{Kind::Step, std::move(run_key), at}; }

    bool operator==(const RowKey&) const = default;
};

}  // namespace vw
