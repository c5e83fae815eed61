// The longest of a group's ended agent runs, kept as its runs end or change, for the report's
// agent runs table.
#pragma once

#include <cstdint>

#include "state/open_records.hpp"

namespace vw {

struct AgentRun;

// The largest of the ended runs' times above 0. A time that equals or tops it is counted at once;
// only when the last run holding it goes or becomes shorter (a run seldom changes once ended) is
// it found again, by a walk over the group's runs at the next question. A sorted multiset of
// every time cost a tree node per run's end and a walk down the tree, cache misses all the way.
class LongestEnded {
public:
    // An ended run's time above 0 comes in, or goes.
    void add(double seconds);
    void remove(double seconds);
    // 0 when no time is above 0. `runs` are the group's runs. Not for two threads at once even
    // though const: a walk keeps what it finds.
    double get(const OpenRecords<AgentRun>& runs) const;

private:
    void count(double seconds) const;

    mutable double longest_ = 0;
    mutable std::uint64_t holders_ = 0;  // runs whose time is longest_
    mutable bool known_ = true;
};

}  // namespace vw
