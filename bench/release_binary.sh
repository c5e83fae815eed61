# Sourced by the benchmark scripts: sets `bin` to $VW_BIN, else to a Release build of vorda-watch
# in build-bench/, built when needed. Needs `here` (the project root).
bin="${VW_BIN:-}"
if [ -z "$bin" ]; then
  build="$here/build-bench"
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVW_TESTS=OFF >/dev/null
  fi
  cmake --build "$build" --target vorda-watch -j"$(nproc)" >/dev/null
  bin="$build/vorda-watch"
fi
