// Reads a launched program's standard output and standard error into its OutputStore, line by
// line, on one thread for both pipes: lines keep the order in which the program wrote them across
// the two streams, to within one read of each.
#pragma once

#include <memory>

#include "source/output_store.hpp"
#include "sys/posix.hpp"

namespace vw {

// Reads both pipes until each reaches its end or fails, then returns. Each read's lines are
// stored before the next read of either pipe, so a line stored later was read later. A last line
// without a newline counts at the end of its stream; a partial line is discarded on a read error.
// A line keeps at most OutputStore::max_line_bytes; the rest is only counted. Either pipe may be
// absent (an invalid descriptor).
void read_output(posix::UniqueFd out, posix::UniqueFd err, OutputStore& store);

// Runs read_output on a detached thread, which holds `store` until both pipes have ended: its use
// count tells when the reading is done. If no thread can be made, the pipes close, and the
// program's writes to them fail instead of blocking forever.
void start_output_reader(posix::UniqueFd out, posix::UniqueFd err, std::shared_ptr<OutputStore> store);

}  // namespace vw
