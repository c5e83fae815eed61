#!/usr/bin/env bash
# How vorda-watch copes with a big run, in one table: replay and catch-up speed of the 1M-event
# recording beside jq on the same file (the two alternate, round after round, and the ratio is
# the median of the rounds' ratios, so a busy machine slows both alike) and beside the floor (the
# file's lines read and parsed by bare simdjson, on as many threads), how soon the replay's first
# line comes, peak memory as a share of the input, standard input through a pipe beside a file
# redirect, how soon the dashboard draws and answers q while catching up, its idle CPU on each
# screen after a replay, a huge text field (replayed and followed), and an agent session written
# at 500 MB/s.
#
#   bench/scale.sh                    # builds build-bench (Release) when needed, then measures
#   VW_BIN=path/to/vorda-watch bench/scale.sh
#   EVENTS=100000 FIELD_MB=5 AGENT_SECONDS=3 IDLE_SECONDS=3 ROUNDS=1 bench/scale.sh   # quick
#
# Other settings: AGENT_MBPS (500), BENCH_FILE (where the recording is kept), VW_FLOOR (the floor
# program, else built into build-bench), MEM_CAP_MB (a run whose memory passes it is stopped and
# its row missed; default half the available memory, at most 8 GiB). Progress goes to standard
# error, the table to standard output.
set -euo pipefail
export LC_ALL=C  # a '.' in $EPOCHREALTIME and in awk's numbers
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
events="${EVENTS:-1000000}"
field_mb="${FIELD_MB:-50}"
agent_mbps="${AGENT_MBPS:-500}"
agent_seconds="${AGENT_SECONDS:-10}"
idle_seconds="${IDLE_SECONDS:-10}"
rounds="${ROUNDS:-3}"
file="${BENCH_FILE:-${TMPDIR:-/tmp}/vorda-replay-bench-${events}.jsonl}"
geometry=200x60

# shellcheck source=bench/need_tools.sh
. "$here/bench/need_tools.sh"
need_tools jq=jq /usr/bin/time=time tmux=tmux python3=python3 pgrep=procps

# shellcheck source=bench/release_binary.sh
. "$here/bench/release_binary.sh"

# The floor (bench/floor.cpp): every line read with pread and parsed by simdjson, with as many
# threads as the replay may use.
floor_bin="${VW_FLOOR:-}"
if [ -z "$floor_bin" ]; then
  cmake -S "$here" -B "$here/build-bench" -DCMAKE_BUILD_TYPE=Release -DVW_TESTS=OFF -DVW_BENCH=ON >/dev/null
  cmake --build "$here/build-bench" --target floor -j"$(nproc)" >/dev/null
  floor_bin="$here/build-bench/floor"
fi
threads=$(nproc)

# The recording (bench/recording.py), kept between runs: the same bytes every time.
if [ ! -s "$file" ] || [ "$(wc -l <"$file")" -ne "$events" ]; then
  echo "generating $events events into $file" >&2
  python3 "$here/bench/recording.py" "$file" "$events"
fi
size=$(stat -c %s "$file")

cap_kb=$(( ${MEM_CAP_MB:-0} * 1024 ))
if [ "$cap_kb" -le 0 ]; then
  cap_kb=$(( $(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo) / 2 ))
  if [ "$cap_kb" -gt $(( 8 * 1024 * 1024 )) ]; then cap_kb=$(( 8 * 1024 * 1024 )); fi
fi

tmp="$(mktemp -d)"
shm=""
sock="vw-scale-$$"
pid="" tpid="" writer=""
cleanup() {
  local p
  for p in "$writer" "$pid" "$tpid"; do
    if [ -n "$p" ]; then kill -KILL "$p" 2>/dev/null || true; fi
  done
  tmux -L "$sock" kill-server 2>/dev/null || true
  rm -rf "$tmp"
  if [ -n "$shm" ]; then rm -rf "$shm"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# --- helpers -------------------------------------------------------------------------------------

say() { printf '%s\n' "$*" >&2; }
now_us() { now=${EPOCHREALTIME/./}; }           # sets now, in microseconds, without a fork
secs() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b - a) / 1e6 }'; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 }
  END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
maximum() { printf '%s\n' "$@" | sort -g | tail -n1; }
mib() { awk -v k="$1" 'BEGIN { printf "%.0f MiB", k / 1024 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
meets() { awk -v v="$1" -v g="$3" "BEGIN { exit !(v $2 g) }"; }  # meets VALUE OP GOAL

alive() {  # alive PID: running and not yet a zombie
  local line
  { read -r line <"/proc/$1/stat"; } 2>/dev/null || return 1
  line="${line##*) }"
  [ "${line%% *}" != Z ]
}
# Waiting without a fork: a process started for every look would take CPU from the one measured.
exec {never_ready}<> <(:)
nap() { read -r -t "$1" -u "$never_ready" _ || true; }  # nap SECONDS
written() {  # written PID: sets wrote to the bytes PID has written so far (0 once it has gone)
  local k v
  wrote=0
  while read -r k v; do
    if [ "$k" = "wchar:" ]; then wrote=$v; return 0; fi
  done 2>/dev/null <"/proc/$1/io" || true
}
proc_kb() {  # proc_kb PID FIELD: sets kb to VmRSS, VmHWM... of PID in KiB (0 once it has gone)
  local k v rest
  kb=0
  while read -r k v rest; do
    if [ "$k" = "$2:" ]; then kb=$v; return 0; fi
  done 2>/dev/null <"/proc/$1/status" || true
}
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }  # utime + stime

launch() {  # launch STDOUT CMD...: CMD under /usr/bin/time, in the background; sets tpid and pid
  local out="$1" i
  shift
  rm -f "$tmp/time"
  /usr/bin/time -f '%e %M' -o "$tmp/time" "$@" >"$out" 2>/dev/null &
  tpid=$!
  pid=""
  for i in $(seq 500); do
    pid=$(pgrep -P "$tpid" | head -n1 || true)
    if [ -n "$pid" ] || ! alive "$tpid"; then break; fi
    nap 0.01
    : "$i"
  done
}
settle() {  # settle: waits for the launched command; sets wall (s) and peak (KiB) from /usr/bin/time
  wait "$tpid" 2>/dev/null || true
  wall=0 peak=0
  if [ -s "$tmp/time" ]; then read -r wall peak < <(tail -n1 "$tmp/time"); fi
  tpid="" pid=""
}
guard() {  # guard START_US LIMIT_S: false, after stopping it, once the launched command passes the
           # memory cap (sets over) or the time limit; sets kb to its current RSS
  proc_kb "$pid" VmRSS
  if [ "$kb" -gt "$cap_kb" ]; then over=1; fi
  now_us
  if [ "$over" = 1 ] || [ $(( now - $1 )) -gt $(( $2 * 1000000 )) ]; then
    kill -KILL "$pid" 2>/dev/null || true
    return 1
  fi
}
timed() {  # timed CMD...: runs CMD in the foreground, output discarded; sets took (s)
  local start
  now_us; start=$now
  "$@" >/dev/null 2>&1 || true
  now_us; took=$(awk -v a="$start" -v b="$now" 'BEGIN { printf "%.4f", (b - a) / 1e6 }')
}
run_to_end() {  # run_to_end LIMIT_S CMD...: runs CMD, output discarded; sets wall, peak and over
  local start
  over=0
  now_us; start=$now
  launch /dev/null "${@:2}"
  while alive "$pid"; do
    guard "$start" "$1" || break
    nap 0.02
  done
  settle
}
stop_with() {  # stop_with SIGNAL LIMIT_S [START_US]: sends SIGNAL (none if empty) to pid; sets stop_s
               # to the time from START_US (now) to its end, or empty (then it is killed) past the limit
  local start
  stop_s=""
  now_us; start=${3:-$now}
  if [ -n "$1" ]; then kill "-$1" "$pid" 2>/dev/null || true; fi
  while alive "$pid"; do
    now_us
    if [ $(( now - start )) -gt $(( $2 * 1000000 )) ]; then
      kill -KILL "$pid" 2>/dev/null || true
      return 0
    fi
    nap 0.005
  done
  now_us
  stop_s=$(secs "$start" "$now")
}

tm() { tmux -L "$sock" -f /dev/null "$@"; }
pane_open() {  # pane_open NAME CMD...: a 200x60 pane that runs CMD once pane_go presses Enter
  local name="$1" cmd="" a
  shift
  for a in "$@"; do cmd+=" $(printf '%q' "$a")"; done
  tm new-session -d -s "$name" -x "${geometry%x*}" -y "${geometry#*x}" \
    "read -r _; exec env LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=xterm-256color$cmd 2>/dev/null"
  pid=$(tm display -p -t "$name" '#{pane_pid}')
}
pane_go() { now_us; go=$now; tm send-keys -t "$1" Enter; }  # sets go, when the program was let go
header() { tm capture-pane -p -t "$1" -S 0 -E 0 2>/dev/null || true; }
idle_share() {  # idle_share PID SECONDS: percent of a core that PID used over SECONDS
  local before after start
  before=$(cpu_ticks "$1" 2>/dev/null || echo 0); now_us; start=$now
  sleep "$2"
  after=$(cpu_ticks "$1" 2>/dev/null || echo 0); now_us
  awk -v b="$before" -v a="$after" -v hz="$(getconf CLK_TCK)" -v s="$start" -v e="$now" \
    'BEGIN { printf "%.2f", 100 * (a - b) / hz / ((e - s) / 1e6) }'
}

rows=()
row() {  # row WHAT VORDA-WATCH JQ RESULT GOAL MET
  rows+=("$(printf '%-44s %-26s %-9s %-15s %-16s %s' "$@")")
}
verdict() { if meets "$@"; then echo met; else echo MISSED; fi; }

# --- replay and catch-up beside jq ---------------------------------------------------------------

cat "$file" >/dev/null  # every tool reads the file from the page cache
say "warm-up replay (its output size is what the events catch-up must reach)"
"$bin" --replay "$file" --speed 0 --plain >"$tmp/replay.out" 2>/dev/null
expect=$(stat -c %s "$tmp/replay.out")
rm -f "$tmp/replay.out"

jq_s=() replay_s=() events_s=() replay_ratio=() events_ratio=() events_kb=() events_over=0
floor_s=() beside_s=() floor_ratio=() first_s=()
catch_limit=300
for r in $(seq "$rounds"); do
  say "round $r of $rounds: jq, the floor, replay, its first line, events catch-up"
  run_to_end "$catch_limit" jq -c . "$file"
  jq_s+=("$wall")
  run_to_end "$catch_limit" "$bin" --replay "$file" --speed 0 --plain
  replay_s+=("$wall")
  replay_ratio+=("$(ratio "${jq_s[-1]}" "$wall")")
  # The floor takes a tenth of a second: both are timed to the microsecond, side by side.
  timed "$floor_bin" "$file" "$threads"
  floor_s+=("$took")
  timed "$bin" --replay "$file" --speed 0 --plain
  beside_s+=("$took")
  floor_ratio+=("$(ratio "$took" "${floor_s[-1]}")")

  # The first line: from the start to the first byte the replay writes, read from a pipe; the
  # replay is then stopped.
  now_us; start=$now
  exec {first_fd}< <(exec "$bin" --replay "$file" --speed 0 --plain 2>/dev/null)
  first_pid=$!
  if read -r -N 1 -t "$catch_limit" -u "$first_fd" _; then
    now_us; first_s+=("$(secs "$start" "$now")")
  else
    first_s+=("$catch_limit")
  fi
  kill -KILL "$first_pid" 2>/dev/null || true
  exec {first_fd}<&-
  wait "$first_pid" 2>/dev/null || true

  # The follower never ends: it is done when its output is as long as the replay's.
  over=0 done_s=""
  : >"$tmp/events.out"
  now_us; start=$now
  launch "$tmp/events.out" "$bin" --events "$file" --plain
  while alive "$pid"; do
    written "$pid"
    if [ "$wrote" -ge "$expect" ]; then
      now_us; done_s=$(secs "$start" "$now"); break
    fi
    guard "$start" "$catch_limit" || break
    nap 0.005
  done
  stop_with INT 30
  settle
  if [ "$over" = 1 ]; then events_over=1; fi
  events_kb+=("$peak")
  if [ -n "$done_s" ]; then
    events_s+=("$done_s")
    events_ratio+=("$(ratio "${jq_s[-1]}" "$done_s")")
  else
    events_s+=("$catch_limit") events_ratio+=(0)
  fi
done
rm -f "$tmp/events.out"

mb=$(awk -v s="$size" 'BEGIN { printf "%.1f", s / 1e6 }')
jq_med=$(median "${jq_s[@]}")
v=$(median "${replay_s[@]}"); x=$(median "${replay_ratio[@]}")
row "replay --speed 0 --plain >/dev/null" \
  "$v s, $(awk -v m="$mb" -v s="$v" 'BEGIN { printf "%.0f", m / s }') MB/s" "$jq_med s" \
  "${x}x jq" ">= 10x jq" "$(verdict "$x" '>=' 10)"
v="$(median "${beside_s[@]}") s vs $(median "${floor_s[@]}") s"; x=$(median "${floor_ratio[@]}")
row "replay --plain beside the floor, $threads threads" "$v" "-" "${x}x floor" \
  "<= 2.5x floor" "$(verdict "$x" '<=' 2.5)"
v=$(median "${first_s[@]}")
row "replay --plain: first line" "$v s (worst $(maximum "${first_s[@]}"))" "-" "-" "<= 0.1 s" \
  "$(verdict "$v" '<=' 0.1)"
v=$(median "${events_s[@]}"); x=$(median "${events_ratio[@]}")
row "events --plain: every line out" "$v s" "$jq_med s" "${x}x jq" ">= 8x jq" \
  "$(verdict "$x" '>=' 8)"
k=$(maximum "${events_kb[@]}"); x=$(ratio "$((k * 1024))" "$size")
if [ "$events_over" = 1 ]; then
  row "events --plain catching up: peak memory" "> $(mib "$cap_kb") (stopped)" "-" "-" \
    "<= 1.5x file" MISSED
else
  row "events --plain catching up: peak memory" "$(mib "$k")" "-" "${x}x file" "<= 1.5x file" \
    "$(verdict "$x" '<=' 1.5)"
fi

# --- standard input: through a pipe beside a file redirect ---------------------------------------

# The same bytes on standard input, from `cat |` and from `< FILE`, alternating round after round;
# the ratio is the median of the rounds' ratios. A pipe holds 64 KiB: it must be read as it fills.
pipe_s=() redirect_s=() pipe_ratio=()
for r in $(seq "$rounds"); do
  say "round $r of $rounds: events - through a pipe, then from a file redirect"
  # shellcheck disable=SC2016  # $0 and $1 are the inner shell's
  run_to_end "$catch_limit" sh -c 'cat "$1" | exec "$0" --events - --plain' "$bin" "$file"
  pipe_s+=("$wall")
  # shellcheck disable=SC2016
  run_to_end "$catch_limit" sh -c 'exec "$0" --events - --plain < "$1"' "$bin" "$file"
  redirect_s+=("$wall")
  pipe_ratio+=("$(ratio "${pipe_s[-1]}" "$wall")")
done
v=$(median "${pipe_s[@]}"); x=$(median "${pipe_ratio[@]}")
row "events - --plain: cat | beside < FILE" "$v s vs $(median "${redirect_s[@]}") s" "-" \
  "${x}x redirect" "<= 2x redirect" "$(verdict "$x" '<=' 2)"

# --- screen dump ---------------------------------------------------------------------------------

say "screen dump"
run_to_end "$catch_limit" "$bin" --replay "$file" --dump-screens "$geometry"
x=$(ratio "$((peak * 1024))" "$size")
if [ "$over" = 1 ]; then
  row "replay --dump-screens $geometry: peak memory" "> $(mib "$cap_kb") (stopped)" "-" "-" \
    "<= 1.5x file" MISSED
else
  row "replay --dump-screens $geometry: peak memory" "$(mib "$peak")" "-" "${x}x file" \
    "<= 1.5x file" "$(verdict "$x" '<=' 1.5)"
fi

# --- the dashboard replaying at speed 0, then idle on each screen --------------------------------

say "dashboard replay at speed 0, then idle ${idle_seconds}s on each screen"
pane_open replay "$bin" --replay "$file" --speed 0
pane_go replay
over=0 ended=0
while alive "$pid"; do
  # The header's status reads "replayed" once every event is in; the Summary screen is up.
  if header replay | grep -q ' replayed'; then ended=1; break; fi
  guard "$go" "$catch_limit" || break
  sleep 0.05
done
if [ "$ended" = 1 ]; then
  proc_kb "$pid" VmHWM
  x=$(ratio "$((kb * 1024))" "$size")
  row "dashboard replay --speed 0: peak memory" "$(mib "$kb")" "-" "${x}x file" "<= 1.5x file" \
    "$(verdict "$x" '<=' 1.5)"
  for screen in Summary:- Overview:1 Calls:3 Agents:2; do
    if [ "${screen#*:}" != - ]; then tm send-keys -t replay "${screen#*:}"; fi
    sleep 1  # the switch's own frame is not idle time
    share=$(idle_share "$pid" "$idle_seconds")
    row "idle after the replay: ${screen%:*}" "$share% of a core" "-" "-" "< 0.2%" \
      "$(verdict "$share" '<' 0.2)"
  done
  tm send-keys -t replay q
  stop_with "" 30
else
  why="no end in ${catch_limit}s"
  if [ "$over" = 1 ]; then why="> $(mib "$cap_kb") (stopped)"; fi
  row "dashboard replay --speed 0: peak memory" "$why" "-" "-" "<= 1.5x file" MISSED
  row "idle after the replay" "not measured" "-" "-" "< 0.2%" MISSED
fi
tm kill-session -t replay 2>/dev/null || true
pid=""

# --- dashboard catching up: first frame; q pressed after 1 s -------------------------------------

# Following the file and replaying it at once. Two runs a round: a q pressed before the first
# frame would hide when that frame comes.
for mode in events replay; do
  if [ "$mode" = events ]; then args=(--events "$file"); else args=(--replay "$file" --speed 0); fi
  first_s=() quit_s=() never=0
  for r in $(seq "$rounds"); do
    say "dashboard --$mode, round $r of $rounds: first frame; q after 1 s"
    pane_open "frame$r" "$bin" "${args[@]}"
    pane_go "frame$r"
    first=""
    while alive "$pid"; do
      now_us
      if header "frame$r" | grep -q 'vorda watch'; then first=$(secs "$go" "$now"); break; fi
      if [ $(( now - go )) -gt $(( catch_limit * 1000000 )) ]; then break; fi
      sleep 0.005
    done
    if [ -z "$first" ]; then never=1; first=$catch_limit; fi
    first_s+=("$first")
    tm send-keys -t "frame$r" q
    stop_with "" 30
    tm kill-session -t "frame$r" 2>/dev/null || true

    pane_open "quit$r" "$bin" "${args[@]}"
    pane_go "quit$r"
    sleep 1
    now_us; pressed=$now
    tm send-keys -t "quit$r" q
    stop_with "" 60 "$pressed"
    quit_s+=("${stop_s:-60}")
    tm kill-session -t "quit$r" 2>/dev/null || true
    pid=""
  done
  v=$(median "${first_s[@]}")
  cell="$v s (worst $(maximum "${first_s[@]}"))"
  if [ "$never" = 1 ]; then cell="none in ${catch_limit} s"; fi
  row "dashboard --$mode: first frame" "$cell" "-" "-" "<= 0.3 s" "$(verdict "$v" '<=' 0.3)"
  v=$(median "${quit_s[@]}")
  row "dashboard --$mode: q at 1 s, to exit" "$v s (worst $(maximum "${quit_s[@]}"))" "-" "-" \
    "<= 0.2 s" "$(verdict "$v" '<=' 0.2)"
done

# --- one huge text field -------------------------------------------------------------------------

say "a ${field_mb} MB text field"
line=$(python3 "$here/bench/scale_inputs.py" field "$tmp/field.jsonl" "$field_mb")
run_to_end "$catch_limit" "$bin" --replay "$tmp/field.jsonl" --speed 0 --plain
x=$(ratio "$((peak * 1024))" "$line")
if [ "$over" = 1 ]; then
  row "${field_mb} MB field, replay --plain: peak" "> $(mib "$cap_kb") (stopped)" "-" "-" \
    "< 3x line" MISSED
else
  row "${field_mb} MB field, replay --plain: peak" "$(mib "$peak")" "-" "${x}x line" \
    "< 3x line" "$(verdict "$x" '<' 3)"
fi

# The same file followed: done when its output is as long as the replay's.
"$bin" --replay "$tmp/field.jsonl" --speed 0 --plain >"$tmp/field.out" 2>/dev/null
expect=$(stat -c %s "$tmp/field.out")
: >"$tmp/field.out"
over=0 done_s=""
now_us; start=$now
launch "$tmp/field.out" "$bin" --events "$tmp/field.jsonl" --plain
while alive "$pid"; do
  written "$pid"
  if [ "$wrote" -ge "$expect" ]; then done_s=1; break; fi
  guard "$start" "$catch_limit" || break
  nap 0.01
done
stop_with INT 30
settle
rm -f "$tmp/field.jsonl" "$tmp/field.out"
x=$(ratio "$((peak * 1024))" "$line")
if [ "$over" = 1 ]; then
  row "${field_mb} MB field, events --plain: peak" "> $(mib "$cap_kb") (stopped)" "-" "-" \
    "< 3x line" MISSED
elif [ -z "$done_s" ]; then
  row "${field_mb} MB field, events --plain: peak" "no line in ${catch_limit}s" "-" "-" "< 3x line" MISSED
else
  row "${field_mb} MB field, events --plain: peak" "$(mib "$peak")" "-" "${x}x line" \
    "< 3x line" "$(verdict "$x" '<' 3)"
fi

# --- an agent session appended at 500 MB/s -------------------------------------------------------

# The session goes to memory-backed storage when there is room: a disk may not take 500 MB/s.
need_kb=$(awk -v r="$agent_mbps" -v s="$agent_seconds" 'BEGIN { printf "%d", r * s * 1e6 / 1024 * 1.2 }')
adir="$tmp/agents"
if [ -d /dev/shm ] && [ -w /dev/shm ] &&
   [ "$(df -Pk /dev/shm | awk 'NR == 2 { print $4 }')" -gt "$need_kb" ]; then
  shm="$(mktemp -d -p /dev/shm)"
  adir="$shm/agents"
fi
mkdir -p "$adir"
say "an agent session appended at $agent_mbps MB/s for ${agent_seconds}s"
over=0
now_us; start=$now
launch /dev/null "$bin" --agents "$adir" --plain
python3 "$here/bench/scale_inputs.py" session "$adir/fixer" "$agent_mbps" "$agent_seconds" \
  "$tmp/written" &
writer=$!
stop_s=""
while alive "$pid" && [ ! -s "$tmp/written" ]; do
  guard "$start" $(( agent_seconds + 60 )) || break
  sleep 0.05
done
if [ "$over" = 0 ] && alive "$pid"; then stop_with INT 120; fi
settle
kill -TERM "$writer" 2>/dev/null || true
wait "$writer" 2>/dev/null || true
writer=""
read -r written took <"$tmp/written" || { written=0; took=0; }
if [ -n "$shm" ]; then rm -rf "$shm"; shm=""; fi
wrote="$(awk -v w="$written" -v t="$took" 'BEGIN { printf "%.1f GB at %.0f MB/s", w / 1e9, (t > 0 ? w / 1e6 / t : 0) }')"
x=$(ratio "$((peak * 1024))" "$written")
if [ "$over" = 1 ]; then
  row "agent session, $wrote: peak" "> $(mib "$cap_kb") (stopped)" "-" "-" "<= 0.1x written" MISSED
else
  # What the state keeps of these steps is a small share of their bytes: memory near the
  # bytes written is the backlog held.
  row "agent session, $wrote: peak" "$(mib "$peak")" "-" "${x}x written" "<= 0.1x written" \
    "$(verdict "$x" '<=' 0.1)"
fi
if [ -n "$stop_s" ]; then
  row "agent session: SIGINT to exit" "$stop_s s" "-" "-" "<= 0.5 s" "$(verdict "$stop_s" '<=' 0.5)"
elif [ "$over" = 1 ]; then
  row "agent session: SIGINT to exit" "not measured (stopped)" "-" "-" "<= 0.5 s" MISSED
else
  row "agent session: SIGINT to exit" "> 120 s" "-" "-" "<= 0.5 s" MISSED
fi

# --- the table -----------------------------------------------------------------------------------

printf 'recording: %d events, %s MB; %s rounds, %s; memory cap %s; %s\n\n' "$events" "$mb" \
  "$rounds" "$(jq --version)" "$(mib "$cap_kb")" "$bin"
printf '%-44s %-26s %-9s %-15s %-16s %s\n' "what" "vorda-watch" "jq" "result" "goal" ""
printf '%s\n' "${rows[@]}"
