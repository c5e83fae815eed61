#!/usr/bin/env bash
# Idle cost of the dashboard: follows an events file that never changes, in a real terminal
# (a detached tmux pane), and reports the share of one core it used over the measured span.
#
#   bench/idle_bench.sh                 # builds build-bench (Release) when needed, 30 s
#   SECONDS_TO_MEASURE=60 VW_BIN=path/to/vorda-watch bench/idle_bench.sh
#
# Goal: under 1% of a core.
#
# With REPLAY_FILE set it replays that recording at --speed 0 in a 200x60 pane instead, waits for
# the end of the replay (the Summary screen), and measures each screen in turn, idle:
#
#   REPLAY_FILE=/tmp/vorda-replay-bench-1000000.jsonl SECONDS_TO_MEASURE=10 bench/idle_bench.sh
#
# Goal then: under 0.2% of a core on every screen.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
span="${SECONDS_TO_MEASURE:-30}"

command -v tmux >/dev/null || { echo "idle_bench: tmux is needed (apt-get install tmux)" >&2; exit 1; }

# shellcheck source=bench/release_binary.sh
. "$here/bench/release_binary.sh"

tmp="$(mktemp -d)"
session="vw-idle-$$"
trap 'tmux kill-session -t "$session" 2>/dev/null || true; rm -rf "$tmp"' EXIT

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
hz="$(getconf CLK_TCK)"

# The share of a core process $1 uses over the span, as "12.34".
share_of() {
  local before after start end
  before="$(ticks "$1")"
  start="$(date +%s.%N)"
  sleep "$span"
  after="$(ticks "$1")"
  end="$(date +%s.%N)"
  awk -v b="$before" -v a="$after" -v hz="$hz" -v s="$start" -v e="$end" \
    'BEGIN { printf "%.2f", 100 * (a - b) / hz / (e - s) }'
}

if [ -n "${REPLAY_FILE:-}" ]; then
  tmux new-session -d -s "$session" -x 200 -y 60 \
    "env LANG=C.UTF-8 TERM=xterm-256color $(printf '%q' "$bin") --replay $(printf '%q' "$REPLAY_FILE") --speed 0"
  pid=""
  for _ in $(seq 1 50); do
    pid="$(tmux list-panes -t "$session" -F '#{pane_pid}' 2>/dev/null | head -n 1)"
    [ -n "$pid" ] && break
    sleep 0.1
  done
  [ -n "$pid" ] || { echo "idle_bench: vorda-watch did not start" >&2; exit 1; }
  # The pane's shell may have started the program as its child rather than become it.
  case "$(cat "/proc/$pid/comm")" in sh | dash | bash) pid="$(pgrep -n -P "$pid" || true)" ;; esac
  # The replay has ended once the header says so (the end's status message may be gone by then).
  for _ in $(seq 1 600); do
    tmux capture-pane -p -t "$session" | head -n 1 | grep -q "● replayed" && break
    sleep 1
  done
  sleep 2
  for screen in Summary:4 Overview:1 Calls:3 Agents:2; do
    name="${screen%%:*}"
    tmux send-keys -t "$session" "${screen##*:}"
    sleep 2
    share="$(share_of "$pid")"
    awk -v n="$name" -v s="$share" 'BEGIN {
      printf "idle after the replay, %-8s %6.2f%% of a core (goal < 0.2%%): %s\n", n, s, (s < 0.2 ? "met" : "MISSED") }'
  done
  tmux send-keys -t "$session" q
  exit 0
fi
# A few finished calls, so the screens have something to draw, then nothing new.
cat >"$tmp/events.jsonl" <<'EOF'
{"v":1,"event":"call.start","pid":1,"id":1,"t":1700000000.0,"function":"classify","backend":"local","model":"small-1","inputs":{"text":"'hello'"}}
{"v":1,"event":"call.attempt","pid":1,"id":1,"t":1700000000.5,"n":1,"seconds":0.5,"ok":true,"problem":null,"reply":"{}"}
{"v":1,"event":"call.end","pid":1,"id":1,"t":1700000000.5,"ok":true,"cached":false,"attempts":1,"seconds":0.5,"value":"'x'","error":null}
EOF

tmux new-session -d -s "$session" -x 160 -y 50 \
  "env LANG=C.UTF-8 TERM=xterm-256color $(printf '%q' "$bin") --events $(printf '%q' "$tmp/events.jsonl")"
sleep 2  # start-up and the first frames are not idle time
pid="$(pgrep -n -f -- "--events $tmp/events.jsonl" || true)"
[ -n "$pid" ] || { echo "idle_bench: vorda-watch did not start" >&2; exit 1; }

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
hz="$(getconf CLK_TCK)"
before="$(ticks "$pid")"
start="$(date +%s.%N)"
sleep "$span"
after="$(ticks "$pid")"
end="$(date +%s.%N)"
tmux send-keys -t "$session" q

awk -v b="$before" -v a="$after" -v hz="$hz" -v s="$start" -v e="$end" 'BEGIN {
  cpu = (a - b) / hz; wall = e - s; share = 100 * cpu / wall
  printf "dashboard idle: %.2f s of CPU over %.1f s = %.2f%% of a core (goal < 1%%): %s\n",
         cpu, wall, share, (share < 1 ? "met" : "MISSED")
}'
