// The entry: reads the command line, answers help and version, and hands a RunConfig to the run driver.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#ifdef VW_WITH_MIMALLOC
#include <mimalloc.h>
#endif

#include "kit/no_color.hpp"
#include "main/command_line.hpp"
#include "main/environment.hpp"
#include "main/error_report.hpp"
#include "main/run.hpp"
#include "sys/posix.hpp"
#include "sys/standard_descriptors.hpp"

namespace {

// Help and version go to standard output; a failed write (a full disk, a closed pipe that is
// not fatal) must not pass for success.
int write_out(std::string text) {
    text += '\n';
    const size_t written = std::fwrite(text.data(), 1, text.size(), stdout);
    if (written != text.size() || std::fflush(stdout) != 0) {
        const int err = errno;
        return vw::report_error(vw::Error("can't write to standard output", vw::posix::errno_text(err)));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything opens a descriptor: a closed standard input would otherwise be the next pipe.
    vw::open_closed_standard_descriptors();
#ifdef VW_WITH_MIMALLOC
    // Events are taken in a slice at a time, and what one slice frees the next one needs again:
    // memory given back to the system at once (the default waits 25 ms) was faulted in again at
    // once, a third of a big replay's time; with a quarter of a second, still a tenth. A second
    // still gives it back when idle.
    mi_option_set(mi_option_decommit_delay, 1000);
    // But the memory a thread leaves behind when it ends goes back at once: the scan's threads
    // end with the lines they found still held, which the replay then frees, and the pages
    // around them (their read buffers, their sorts' room) were otherwise kept to the end of a
    // small replay, a sixth of its peak; no other thread takes them over. The big replay
    // measured no slower.
    mi_option_set(mi_option_abandoned_page_decommit, 1);
    // Memory in 2 MiB pages where the kernel allows them (transparent huge pages on request): a
    // big run's state, lists and buffers are otherwise faulted in 4 KiB at a time, which cost a
    // fifth of a big replay's time in a virtual machine.
    mi_option_set(mi_option_large_os_pages, 1);
#endif
    // The one palette every display draws by: fixed here when NO_COLOR asks for no colour; otherwise
    // the terminal fixes it by its colours and background, else the first drawing does.
    if (vw::no_color_requested(std::getenv("NO_COLOR"))) vw::set_no_color(true);
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);

    const vw::ParseOutcome outcome = vw::parse(arguments, vw::process_environment());
    if (const auto* request = std::get_if<vw::InfoRequest>(&outcome)) {
        return write_out(*request == vw::InfoRequest::Help ? std::string(vw::help_text()) : vw::version_text());
    }
    if (const auto* error = std::get_if<vw::Error>(&outcome)) return vw::report_error(*error);
    return vw::run(std::get<vw::RunConfig>(outcome));
}
