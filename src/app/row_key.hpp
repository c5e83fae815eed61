// Which row a selectable line stands for: a function, a call or an agent run, by its text.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace vw {

struct RowKey {
    enum class Kind : uint8_t { Function, Call, Run };

    Kind kind = Kind::Function;
    std::string text;  // the function's full name, or the call key of the call or run

    static RowKey function(std::string name) { return RowKey{Kind::Function, std::move(name)}; }
    static RowKey call(std::string key) { return RowKey{Kind::Call, std::move(key)}; }
    static RowKey run(std::string key) { return RowKey{Kind::Run, std::move(key)}; }

    bool operator==(const RowKey&) const = default;
};

}  // namespace vw
