#!/usr/bin/env bash
# Installs what is missing, builds a Release build when sources changed, runs vorda-watch.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$here/scripts/deps.sh"
build="$here/build"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVW_TESTS=OFF >/dev/null
fi
if [ ! -x "$build/vorda-watch" ]; then
  echo "Building vorda-watch (the first build takes a few minutes)…" >&2
fi
# The build's progress on one line of standard error ("[ 42%] Building ..."), its whole output
# only when it fails; nothing when there is nothing to build. The build tool itself skips the work when nothing changed.
show_progress() {
  local shown=0 line
  while IFS= read -r line; do
    case "$line" in
      \[*%\]\ Building*|\[*%\]\ Linking*)
        if [ -t 2 ]; then printf '\r\033[K%s' "${line:0:$(( $(tput cols 2>/dev/null || echo 80) - 1 ))}" >&2; else printf '%s\n' "$line" >&2; fi
        shown=1 ;;
    esac
  done
  if [ "$shown" = 1 ] && [ -t 2 ]; then printf '\r\033[K' >&2; fi
}
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
if ! cmake --build "$build" --target vorda-watch -j"$(nproc)" 2>&1 | tee "$log" | show_progress; then
  cat "$log" >&2
  exit 1
fi
rm -f "$log"
trap - EXIT
# With no arguments, play the bundled demo recording.
if [ $# -eq 0 ]; then
  exec "$build/vorda-watch" --replay "$here/examples/demo.jsonl"
fi
exec "$build/vorda-watch" "$@"
