#!/usr/bin/env python3
"""The benchmarks' recording: python3 bench/recording.py FILE EVENTS writes EVENTS lines to FILE.

Calls of a dozen functions (start, attempts with some rejections, end; some cached, some failed)
interleaved with agent runs (start, replies, tool starts, steps, end), on a clock that only moves
forward. Seeded, so every run measures the same bytes.
"""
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
