#!/usr/bin/env bash
# Runs clang-tidy with the checks in .clang-tidy over every source file of src/ (headers through
# them). Exits non-zero on any finding. TIDY_JOBS sets how many run at once (default: every CPU).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/deps.sh" clang-tidy
build="$here/build-tidy"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DVW_TESTS=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
find "$here/src" -name '*.cpp' -print0 | xargs -0 -n 4 -P "${TIDY_JOBS:-$(nproc)}" clang-tidy -p "$build" --quiet
