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

need_apt=()
command -v jq >/dev/null || need_apt+=(jq)
[ -x /usr/bin/time ] || need_apt+=(time)
command -v python3 >/dev/null || need_apt+=(python3)
if [ ${#need_apt[@]} -gt 0 ]; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  echo "Installing: ${need_apt[*]}" >&2
  "${sudo_cmd[@]}" apt-get update -qq >&2
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    "${need_apt[@]}" >/dev/null
fi

# shellcheck source=bench/release_binary.sh
. "$here/bench/release_binary.sh"

# The recording: calls of a dozen functions (start, attempts with some rejections, end; some
# cached, some failed) interleaved with agent runs (start, replies, tool starts, steps, end), on a
# clock that only moves forward. Seeded, so every run measures the same bytes.
if [ ! -s "$file" ] || [ "$(wc -l <"$file")" -ne "$events" ]; then
  echo "generating $events events into $file" >&2
  python3 - "$file" "$events" <<'PY'
import json, random, sys

path, total = sys.argv[1], int(sys.argv[2])
rng = random.Random(1234)
functions = ["classify_ticket", "summarise", "extract_entities", "translate", "main.<locals>.score",
             "rank_results", "draft_reply", "detect_language", "pipeline.<locals>.clean", "tag_topics",
             "route_ticket", "grade_answer"]
tools = ["read", "edit", "shell", "search", "reply", "finish"]
words = ("the order arrived broken and the customer wants a refund before the weekend while the "
         "delivery service says the parcel was handed over on time").split()

def text(n):
    return " ".join(rng.choice(words) for _ in range(n))

out = open(path, "w", encoding="utf-8")
dump = json.JSONEncoder(ensure_ascii=False, separators=(",", ":")).encode
t = 1700000000.0
ident = 0
written = 0
pid = 4120

def emit(rec):
    global written
    if written < total:
        out.write(dump(rec))
        out.write("\n")
        written += 1

while written < total:
    ident += 1
    t += rng.uniform(0.001, 0.02)
    if rng.random() < 0.06:
        # One agent run of a few steps.
        emit({"v": 1, "event": "agent.start", "pid": pid, "id": ident, "t": t, "agent": "fixer",
              "task": "main.<locals>.repair", "returns": "Report", "session": "s-%d" % ident,
              "inputs": {"goal": repr(text(12)), "repo": "'./shop'"}})
        steps = rng.randint(2, 6)
        for n in range(1, steps + 1):
            t += rng.uniform(0.01, 0.05)
            emit({"v": 1, "event": "agent.reply", "pid": pid, "id": ident, "t": t, "n": n,
                  "seconds": rng.uniform(0.2, 2.0)})
            tool = rng.choice(tools)
            target = "src/%s.py" % rng.choice(words)
            emit({"v": 1, "event": "agent.tool", "pid": pid, "id": ident, "t": t, "n": n,
                  "tool": tool, "target": target})
            t += rng.uniform(0.01, 0.05)
            emit({"v": 1, "event": "agent.step", "pid": pid, "id": ident, "t": t, "n": n,
                  "tool": tool, "target": target, "result": text(rng.randint(5, 40)),
                  "seconds": rng.uniform(0.3, 3.0), "denied": rng.random() < 0.05})
        ok = rng.random() < 0.9
        emit({"v": 1, "event": "agent.end", "pid": pid, "id": ident, "t": t, "ok": ok,
              "steps": steps, "seconds": rng.uniform(1, 20), "files_changed": ["src/cart.py"],
              "value": "Report(fixed=%d)" % steps if ok else None,
              "error": None if ok else "ToolError: " + text(6)})
        continue
    fn = rng.choice(functions)
    emit({"v": 1, "event": "call.start", "pid": pid, "id": ident, "t": t, "function": fn,
          "backend": "local", "model": "small-1",
          "inputs": {"text": repr(text(rng.randint(10, 45))), "limit": rng.randint(1, 50)}})
    if rng.random() < 0.15:
        emit({"v": 1, "event": "call.end", "pid": pid, "id": ident, "t": t + 0.001, "ok": True,
              "cached": True, "attempts": 0, "seconds": 0.001, "value": repr(text(4)), "error": None})
        continue
    attempts = 1 + (rng.random() < 0.2) + (rng.random() < 0.05)
    total_s = 0.0
    for n in range(1, attempts + 1):
        s = rng.uniform(0.1, 3.0)
        total_s += s
        ok = n == attempts
        emit({"v": 1, "event": "call.attempt", "pid": pid, "id": ident, "t": t + total_s, "n": n,
              "seconds": s, "ok": ok, "problem": None if ok else "reply did not match the schema",
              "reply": json.dumps({"label": rng.choice(words)})})
    failed = rng.random() < 0.02
    emit({"v": 1, "event": "call.end", "pid": pid, "id": ident, "t": t + total_s, "ok": not failed,
          "cached": False, "attempts": attempts, "seconds": total_s,
          "value": None if failed else repr(text(6)),
          "error": "VordaError: " + text(5) if failed else None})
out.close()
PY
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
