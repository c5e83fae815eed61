#!/usr/bin/env bash
# Builds the fuzz harnesses with clang (libFuzzer, address and undefined-behaviour sanitizers) and
# runs each for SECONDS, starting from its seed corpus in fuzz/corpus/NAME. New inputs the fuzzer
# finds go to build-fuzz/corpus/NAME, never into the committed seeds; a crash leaves its input in
# build-fuzz/ and fails the script.
#   scripts/fuzz.sh [SECONDS]     (default 60)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
# clang and its fuzzer runtime are needed only here.
"$here/scripts/deps.sh" clang libclang-rt-14-dev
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
