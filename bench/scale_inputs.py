#!/usr/bin/env python3
"""Inputs of bench/scale.sh that are not the shared recording.

  scale_inputs.py field FILE MB
      writes a two-line recording, a call.start and a call.end whose value is a text of MB
      megabytes, and prints the byte size of the call.end line.
  scale_inputs.py session AGENT_DIR MBPS SECONDS WRITTEN
      becomes a live agent run in AGENT_DIR (its .lock names this process), appends step lines to
      a session record at MBPS megabytes a second for SECONDS, writes the byte count to WRITTEN,
      then stays alive, writing nothing, until it is terminated: the run must look live to the
      follower for as long as it is measured.
"""
import json
import os
import signal
import sys
import time

WORDS = ("the order arrived broken and the customer wants a refund before the weekend while the "
         "delivery service says the parcel was handed over on time").split()


def text(size, seed=0):
    """About `size` bytes of words, deterministic and cheap to build for large sizes."""
    piece = " ".join(WORDS[(seed + i) % len(WORDS)] for i in range(4000))
    reps, rest = divmod(size, len(piece) + 1)
    return " ".join([piece] * reps + [piece[:max(rest - 1, 0)]]).rstrip()


def field(path, mb):
    dump = json.JSONEncoder(ensure_ascii=False, separators=(",", ":")).encode
    t = 1700000000.0
    start = dump({"v": 1, "event": "call.start", "pid": 4120, "id": 1, "t": t,
                  "function": "summarise", "backend": "local", "model": "small-1",
                  "inputs": {"text": "'a short question'"}})
    end = dump({"v": 1, "event": "call.end", "pid": 4120, "id": 1, "t": t + 2.5, "ok": True,
                "cached": False, "attempts": 1, "seconds": 2.5,
                "value": repr(text(int(mb * 1e6) - 2)), "error": None})
    with open(path, "w", encoding="utf-8") as out:
        out.write(start + "\n" + end + "\n")
    print(len(end.encode("utf-8")) + 1)


def session(agent_dir, mbps, seconds, written_path):
    # Steps of an agent that edits files: each line carries a file's new content in its args
    # (about 8 KiB), but what the state keeps of a step is small (tool, path, a short result), so
    # memory that follows the bytes written is backlog, not state.
    sessions = os.path.join(agent_dir, "sessions")
    os.makedirs(sessions, exist_ok=True)
    with open(os.path.join(agent_dir, "agent.json"), "w") as f:
        json.dump({"name": "fixer"}, f)
    with open(os.path.join(agent_dir, ".lock"), "w") as f:
        f.write("%d\n" % os.getpid())
    dump = json.JSONEncoder(separators=(",", ":")).encode
    t0 = 1740830400  # 2025-03-01T12:00:00Z

    def stamp(s):
        return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(t0 + s))

    body = text(8000)
    block = []
    for i in range(512):
        block.append(dump({"event": "step", "time": stamp(1 + i // 64), "tool": "edit",
                           "args": {"path": "src/%s.py" % WORDS[i % len(WORDS)],
                                    "content": body[i:] + body[:i]},
                           "result": "ok", "n": 0}) + "\n")
    chunk = "".join(block).encode()
    start = dump({"event": "start", "time": stamp(0), "task": "main.<locals>.repair",
                  "returns": "Report", "inputs": {"goal": "'fix the cart'"}}) + "\n"

    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(1))
    fd = os.open(os.path.join(sessions, "run-1.jsonl"), os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o644)
    written = os.write(fd, start.encode())
    rate = mbps * 1e6
    began = time.monotonic()
    while not stop:
        now = time.monotonic() - began
        if now >= seconds:
            break
        ahead = written / rate - now
        if ahead > 0:
            time.sleep(min(ahead, 0.01))
            continue
        written += os.write(fd, chunk)
    os.close(fd)
    took = time.monotonic() - began
    with open(written_path, "w") as f:
        f.write("%d %.3f\n" % (written, took))
    while not stop:
        time.sleep(0.1)


if __name__ == "__main__":
    what = sys.argv[1] if len(sys.argv) > 1 else ""
    if what == "field" and len(sys.argv) == 4:
        field(sys.argv[2], float(sys.argv[3]))
    elif what == "session" and len(sys.argv) == 6:
        session(sys.argv[2], float(sys.argv[3]), float(sys.argv[4]), sys.argv[5])
    else:
        sys.exit(__doc__)
