#!/usr/bin/env bash
# Installs what is missing, builds a Release build when sources changed, runs vorda-watch.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$here/scripts/deps.sh"
build="$here/build"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVW_TESTS=OFF >/dev/null
fi
# The build tool itself skips the work when nothing changed.
if ! out=$(cmake --build "$build" --target vorda-watch -j"$(nproc)" 2>&1); then
  printf '%s\n' "$out" >&2
  exit 1
fi
# With no arguments, play the bundled demo recording.
if [ $# -eq 0 ]; then
  exec "$build/vorda-watch" --replay "$here/examples/demo.jsonl"
fi
exec "$build/vorda-watch" "$@"
