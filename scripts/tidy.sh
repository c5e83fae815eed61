#!/usr/bin/env bash
# Runs clang-tidy with the checks in .clang-tidy over every source file of src/ (headers through
# them). Exits non-zero on any finding.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/deps.sh"
if ! command -v clang-tidy >/dev/null; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq >&2
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends clang-tidy >/dev/null
fi
build="$here/build-tidy"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DVW_TESTS=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
find "$here/src" -name '*.cpp' -print0 | xargs -0 -n 4 -P "$(nproc)" clang-tidy -p "$build" --quiet
