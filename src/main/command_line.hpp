// The command line: reads the arguments into a RunConfig, or asks for help or the version, or refuses them.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "main/environment.hpp"
#include "main/run_config.hpp"
#include "sys/error.hpp"

namespace vw {

// What the entry writes on standard output, with status 0, instead of running.
enum class InfoRequest { Help, Version };

// A RunConfig ready to run (exactly one source set), a request for help or the version,
// or a usage error (a message without causes).
using ParseOutcome = std::variant<RunConfig, InfoRequest, Error>;

// Reads the arguments that follow the program name. Pure apart from `env`: it reads
// VORDA_PYTHON, VIRTUAL_ENV and VORDA_AGENTS_DIR, and tests whether the virtualenv's
// interpreter exists, and only when a script or module needs a Python.
ParseOutcome parse(const std::vector<std::string>& arguments, const Environment& env);

// The interpreter for a script or module: --python as given, then VORDA_PYTHON (valid UTF-8,
// not empty), then $VIRTUAL_ENV/bin/python when something exists there, then "python3".
std::string choose_python(const RunConfig& config, const Environment& env);

// The help text, without a final newline.
std::string_view help_text();

// "vorda-watch 0.1.0", without a final newline.
std::string version_text();

}  // namespace vw
