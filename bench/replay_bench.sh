#!/usr/bin/env bash
# End-to-end replay throughput: plays a deterministic recording of one million events with
# `--speed 0 --plain` and compares wall time and peak memory with jq and wc on the same file.
#
#   bench/replay_bench.sh            # builds build-bench (Release) when needed, then measures
#   VW_BIN=path/to/vorda-watch bench/replay_bench.sh
#   BENCH_FILE=/tmp/x.jsonl EVENTS=200000 bench/replay_bench.sh
#
# Goals: at least 150 MB/s end to end, at least 5x faster than jq, peak memory at most 2.5x the
# file size.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
events="${EVENTS:-1000000}"
file="${BENCH_FILE:-${TMPDIR:-/tmp}/vorda-replay-bench-${events}.jsonl}"

# shellcheck source=bench/need_tools.sh
. "$here/bench/need_tools.sh"
need_tools jq=jq /usr/bin/time=time python3=python3

# shellcheck source=bench/release_binary.sh
. "$here/bench/release_binary.sh"

# The recording (bench/recording.py), kept between runs: the same bytes every time.
if [ ! -s "$file" ] || [ "$(wc -l <"$file")" -ne "$events" ]; then
  echo "generating $events events into $file" >&2
  python3 "$here/bench/recording.py" "$file" "$events"
fi

size=$(stat -c %s "$file")
timed() {  # timed OUTFILE CMD... : runs CMD under /usr/bin/time -v, its own output discarded
  local out="$1"; shift
  /usr/bin/time -v -o "$out" "$@" >/dev/null 2>&1 || true
}
wall_of() {  # seconds from the "Elapsed (wall clock)" line, h:mm:ss or m:ss
  awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0;
    for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$1"
}
rss_of() { awk -F': ' '/Maximum resident set size/ { print $2 }' "$1"; }
cpu_of() {  # user + system seconds: the figure to trust on a machine busy with other work
  awk -F': ' '/User time \(seconds\)/ { u = $2 } /System time \(seconds\)/ { s = $2 } END { print u + s }' "$1"
}

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
# Warm the page cache so that every tool reads the file from memory.
cat "$file" >/dev/null

timed "$tmp/vw" "$bin" --replay "$file" --speed 0 --plain
timed "$tmp/jq" jq -c . "$file"
timed "$tmp/wc" wc -l "$file"

vw_wall=$(wall_of "$tmp/vw"); jq_wall=$(wall_of "$tmp/jq"); wc_wall=$(wall_of "$tmp/wc")
vw_rss=$(rss_of "$tmp/vw"); jq_rss=$(rss_of "$tmp/jq"); wc_rss=$(rss_of "$tmp/wc")
vw_cpu=$(cpu_of "$tmp/vw"); jq_cpu=$(cpu_of "$tmp/jq"); wc_cpu=$(cpu_of "$tmp/wc")

awk -v size="$size" -v ev="$events" \
    -v vw="$vw_wall" -v jq="$jq_wall" -v wc="$wc_wall" \
    -v vwr="$vw_rss" -v jqr="$jq_rss" -v wcr="$wc_rss" \
    -v vwc="$vw_cpu" -v jqc="$jq_cpu" -v wcc="$wc_cpu" 'BEGIN {
  mb = size / 1e6
  printf "file: %d events, %.1f MB\n\n", ev, mb
  printf "%-12s %9s %10s %9s %10s %12s\n", "tool", "wall s", "MB/s", "cpu s", "MB/cpu-s", "peak RSS MB"
  row("vorda-watch", vw, vwc, vwr); row("jq -c .", jq, jqc, jqr); row("wc -l", wc, wcc, wcr)
  rate = (vw > 0) ? mb / vw : 0
  ratio = (vw > 0) ? jq / vw : 0
  crate = (vwc > 0) ? mb / vwc : 0
  cratio = (vwc > 0) ? jqc / vwc : 0
  mem = vwr * 1024 / size
  printf "\n%-34s %8.1f MB/s  (goal >= 150)  %s   [by cpu time: %.1f MB/s]\n", "vorda-watch throughput:", rate, mark(rate >= 150), crate
  printf "%-34s %8.1fx       (goal >= 5)    %s   [by cpu time: %.1fx]\n", "speed against jq:", ratio, mark(ratio >= 5), cratio
  printf "%-34s %8.2fx       (goal <= 2.5)  %s\n", "peak memory / file size:", mem, mark(mem <= 2.5)
}
function row(name, w, c, r) {
  printf "%-12s %9.2f %10.1f %9.2f %10.1f %12.1f\n", name, w, (w > 0 ? mb / w : 0), c, (c > 0 ? mb / c : 0), r / 1024
}
function mark(ok) { return ok ? "met" : "MISSED" }'
