#!/usr/bin/env python3
"""A stand-in for an agent that keeps session records, for trying `vorda-watch --agents` out.

It does no real work. It makes its folder in an agents directory, writes agent.json with its
name, holds .lock with its process id while it runs, and appends one session record line about
every second: a "start" line, steps (now and then a refused one), and a "finish" line at the end.

    python3 examples/demo_agent.py [DIR]       # DIR: $VORDA_AGENTS_DIR, else ./.vorda_agents
    vorda-watch --agents [DIR]                 # in another terminal

Stop it with Ctrl-C, or kill it: its run then ends without a "finish" line, and vorda-watch
declares it "stopped without finishing" once it sees that the process is gone.
"""

import argparse
import datetime
import json
import os
import random
import signal
import sys
import time

TOOLS = [
    ("read", lambda r: {"path": r.choice(["app/models.py", "app/views.py", "tests/test_api.py"])},
     lambda r: f"{r.randint(40, 400)} lines"),
    ("search", lambda r: {"pattern": r.choice(["TODO", "def save", "import json"]), "path": "app"},
     lambda r: f"{r.randint(0, 9)} matches"),
    ("shell", lambda r: {"command": "python -m pytest -q"},
     lambda r: r.choice(["12 passed", "11 passed, 1 failed"])),
    ("edit", lambda r: {"path": "app/views.py", "line": r.randint(1, 200)},
     lambda r: "1 line changed"),
]


def now_text():
    return datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("dir", nargs="?",
                        default=os.environ.get("VORDA_AGENTS_DIR") or ".vorda_agents",
                        help="the agents directory (default: $VORDA_AGENTS_DIR, else ./.vorda_agents)")
    parser.add_argument("--name", default="demo-agent", help="the agent's name (default: demo-agent)")
    parser.add_argument("--folder", default="demo", help="the agent's folder in DIR (default: demo)")
    parser.add_argument("--steps", type=int, default=30,
                        help="steps before it finishes; 0 runs until stopped (default: 30)")
    parser.add_argument("--interval", type=float, default=1.0,
                        help="seconds between lines (default: 1)")
    args = parser.parse_args()

    agent_dir = os.path.join(args.dir, args.folder)
    sessions = os.path.join(agent_dir, "sessions")
    os.makedirs(sessions, exist_ok=True)
    with open(os.path.join(agent_dir, "agent.json"), "w", encoding="utf-8") as f:
        json.dump({"name": args.name}, f)

    lock = os.path.join(agent_dir, ".lock")
    with open(lock, "w", encoding="ascii") as f:
        f.write(f"{os.getpid()}\n")

    stamp = datetime.datetime.now(datetime.timezone.utc).strftime("%Y%m%dT%H%M%S")
    record = os.path.join(sessions, f"{stamp}-{os.getpid()}.jsonl")
    rng = random.Random(os.getpid())

    def write(line):
        line["time"] = now_text()
        with open(record, "a", encoding="utf-8") as f:
            f.write(json.dumps(line) + "\n")

    def release_lock():
        try:
            with open(lock, encoding="ascii") as f:
                mine = f.read().strip() == str(os.getpid())
            if mine:
                os.remove(lock)
        except OSError:
            pass

    # SIGTERM ends the run the way Ctrl-C does: no "finish" line, lock released.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    print(f"agent {args.name!r} (pid {os.getpid()}) writing {record}", file=sys.stderr)
    try:
        write({"event": "start", "task": "demo.tidy_module", "returns": "Report",
               "inputs": {"module": "app/views.py", "careful": True}})
        step = 0
        while args.steps <= 0 or step < args.steps:
            time.sleep(args.interval)
            step += 1
            tool, make_args, make_result = rng.choice(TOOLS)
            line = {"event": "step", "n": step, "tool": tool, "args": make_args(rng)}
            if tool == "shell" and rng.random() < 0.25:
                line["args"] = {"command": "rm -rf /tmp/cache"}
                line["result"] = "refused: the command is not on the allow list"
                line["denied"] = True
            else:
                line["result"] = make_result(rng)
            write(line)
        time.sleep(args.interval)
        write({"event": "finish", "n": step + 1, "value": f"tidied after {step} steps",
               "files_changed": ["app/views.py"]})
    except KeyboardInterrupt:
        print("stopped", file=sys.stderr)
    finally:
        release_lock()


if __name__ == "__main__":
    main()
