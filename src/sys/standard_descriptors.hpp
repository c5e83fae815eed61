// The three standard descriptors made sure of before anything else opens a file: one left closed
// by the caller would be taken by the next file or pipe opened, which would then be read as the
// events or written over as the output.
#pragma once

namespace vw {

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null: standard input for reading,
// the other two for writing. One that cannot be opened stays closed.
void open_closed_standard_descriptors();

}  // namespace vw
