#!/usr/bin/env bash
# Builds the fuzz harnesses with clang (libFuzzer, address and undefined-behaviour sanitizers) and
# runs each for SECONDS, starting from its seed corpus in fuzz/corpus/NAME. New inputs the fuzzer
# finds go to build-fuzz/corpus/NAME, never into the committed seeds; a crash leaves its input in
# build-fuzz/ and fails the script.
#   scripts/fuzz.sh [SECONDS]     (default 60)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
"$here/scripts/deps.sh"
# clang and its fuzzer runtime are needed only here.
missing=()
for p in clang libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  echo "Installing: ${missing[*]}" >&2
  "${sudo_cmd[@]}" apt-get update -qq >&2
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
build="$here/build-fuzz"
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVW_FUZZ=ON -DVW_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
status=0
for source in "$here"/fuzz/*.cpp; do
  name="$(basename "$source" .cpp)"
  found="$build/corpus/$name"
  mkdir -p "$found"
  echo "== $name for ${seconds}s" >&2
  if ! (cd "$build" && "./$name" -max_total_time="$seconds" -print_final_stats=1 "$found" "$here/fuzz/corpus/$name"); then
    echo "== $name found a failure (its input is in $build)" >&2
    status=1
  fi
done
exit $status
