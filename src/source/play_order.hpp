// The order a recording's event lines are played in: by time, then by place in the file.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "source/recording_scan.hpp"

namespace vw {

// Puts `lines`, given in file order, in play order: by time in the total order of doubles (NaNs
// first or last by sign), equal times in file order.
void sort_for_play(std::span<RecordingLine> lines);

// Merges the two runs in play order that `lines` holds before and from `mid`, the first wholly
// before the second in the file. Gives how many lines the runs overlap by in time: those merged.
std::size_t merge_for_play(std::vector<RecordingLine>& lines, std::size_t mid);

}  // namespace vw
