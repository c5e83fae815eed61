// Deleting an owned file.
#include "source/owned_file.hpp"

#include "sys/posix.hpp"

namespace vw {

void OwnedFile::remove() {
    if (!keep_ && !path_.empty()) (void)posix::remove_file(path_);
    path_.clear();
}

}  // namespace vw
