#!/usr/bin/env python3
"""A stand-in for a program that uses the vorda library, for trying vorda-watch out.

It does no real work: it sleeps where a model would answer and appends the event lines the
library would write to the file named by VORDA_EVENTS (when that is set). It covers several
functions, calls in parallel threads, rejected attempts and retries, cache hits, a failed call,
one agent run with model replies, tool starts and steps (one of them denied), and it prints
some output of its own on both streams.

    vorda-watch examples/demo_app.py          # about 15 seconds
    vorda-watch examples/demo_app.py --fast   # about one second, for tests

DEMO_SLOWER=1.5 makes the model's answers half as slow again, to try --compare and --fail-if on a
run that got slower.
"""

import json
import os
import random
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

FAST = "--fast" in sys.argv[1:]
# Every pause is scaled so that the fast mode keeps the same shape in a fraction of the time.
SCALE = 0.07 if FAST else 1.0
# How much slower the model answers than usual (1: as usual).
SLOWER = float(os.environ.get("DEMO_SLOWER", "1"))

_events_path = os.environ.get("VORDA_EVENTS")
_write_lock = threading.Lock()
_id_lock = threading.Lock()
_next_id = 0
_rng = random.Random(7)
_rng_lock = threading.Lock()


def rand(lo, hi):
    with _rng_lock:
        return _rng.uniform(lo, hi)


def pause(seconds):
    time.sleep(seconds * SCALE)


def new_id():
    global _next_id
    with _id_lock:
        _next_id += 1
        return _next_id


def emit(event, ident, **fields):
    """Appends one event line, whole, as the library does."""
    if not _events_path:
        return
    record = {"v": 1, "event": event, "pid": os.getpid(), "id": ident, "t": time.time()}
    record.update(fields)
    line = json.dumps(record, ensure_ascii=False) + "\n"
    with _write_lock:
        with open(_events_path, "a", encoding="utf-8") as f:
            f.write(line)


class VordaError(Exception):
    pass


_cache = {}
_cache_lock = threading.Lock()


def vorda_call(function, inputs, answer, rejections=(), fail=False, model="small-1"):
    """One vorda call: attempts (some rejected), then a value, a cache hit or an error."""
    ident = new_id()
    start = time.time()
    preview = {k: repr(v)[:60] for k, v in inputs.items()}
    emit("call.start", ident, function=function, backend="local", model=model, inputs=preview)
    cache_key = (function, tuple(sorted(preview.items())))
    with _cache_lock:
        hit = cache_key in _cache
    if hit:
        pause(0.01)
        emit("call.end", ident, ok=True, cached=True, attempts=0, seconds=time.time() - start,
             value=_cache[cache_key], error=None)
        return _cache[cache_key]
    attempts = 0
    for problem in rejections:
        attempts += 1
        t0 = time.time()
        pause(rand(0.3, 0.9))
        emit("call.attempt", ident, n=attempts, seconds=time.time() - t0, ok=False,
             problem=problem, reply="{\"label\": \"maybe\"}")
    if fail:
        emit("call.end", ident, ok=False, cached=False, attempts=attempts,
             seconds=time.time() - start, value=None,
             error="gave up after %d attempts: reply was not valid JSON" % attempts)
        raise VordaError("gave up")
    attempts += 1
    t0 = time.time()
    pause(rand(0.4, 1.2) * SLOWER)
    emit("call.attempt", ident, n=attempts, seconds=time.time() - t0, ok=True, problem=None,
         reply=json.dumps(answer))
    value = repr(answer)
    emit("call.end", ident, ok=True, cached=False, attempts=attempts,
         seconds=time.time() - start, value=value, error=None)
    with _cache_lock:
        _cache[cache_key] = value
    return value


TICKETS = [
    "My order #1042 arrived broken, I want a refund",
    "How do I change the e-mail address on my account?",
    "The app crashes when I open the basket on Android",
    "Can I pay by bank transfer?",
    "Delivery was two weeks late and nobody answered",
    "Great service, thanks!",
]


def classify(ticket):
    label = ["refund", "account", "bug", "billing", "complaint", "praise"][TICKETS.index(ticket)]
    rejections = ["reply did not match the schema: missing field 'label'"] if label == "bug" else ()
    vorda_call("classify_ticket", {"ticket": ticket}, {"label": label}, rejections)
    return label


def summarise(text):
    def score(summary):
        return vorda_call("main.<locals>.score", {"summary": summary}, {"score": 4})

    result = vorda_call("summarise", {"text": text, "max_words": 20},
                        "Customers mostly ask about refunds and delivery.", model="large-2")
    score(result)
    return result


def run_agent():
    ident = new_id()
    start = time.time()
    emit("agent.start", ident, agent="fixer", task="main.<locals>.repair_tests",
         returns="Report", session="sess-0001", inputs={"repo": "'./shop'", "goal": "'green tests'"})
    plan = [
        ("read", "tests/test_cart.py", "12 tests, 2 failing: test_total, test_discount", False),
        ("read", "src/cart.py", "def total(self):\n    return sum(i.price for i in self.items)", False),
        ("edit", "src/cart.py", "applied 1 change: quantities now count in total()", False),
        ("shell", "rm -rf build/", "not allowed: commands that delete files need approval", True),
        ("shell", "pytest -q tests/test_cart.py", "12 passed in 0.41s", False),
    ]
    for n, (tool, target, result, denied) in enumerate(plan, start=1):
        t0 = time.time()
        pause(rand(0.5, 1.1))
        emit("agent.reply", ident, n=n, seconds=time.time() - t0)
        emit("agent.tool", ident, n=n, tool=tool, target=target)
        t1 = time.time()
        pause(rand(0.2, 0.6))
        emit("agent.step", ident, n=n, tool=tool, target=target, result=result,
             seconds=time.time() - t1, denied=denied)
    emit("agent.end", ident, ok=True, steps=len(plan), seconds=time.time() - start,
         files_changed=["src/cart.py"], value="Report(fixed=2, failing=0)", error=None)


def main():
    print("demo: triaging %d support tickets" % len(TICKETS), flush=True)
    with ThreadPoolExecutor(max_workers=3) as pool:
        labels = list(pool.map(classify, TICKETS))
    print("demo: labels:", ", ".join(labels), flush=True)

    # The same question twice: the second answer comes from the cache.
    for _ in range(2):
        vorda_call("extract_entities", {"text": TICKETS[0]}, {"order": 1042, "issue": "broken"})
    print("demo: summary:", summarise(" / ".join(TICKETS)), flush=True)

    try:
        vorda_call("translate", {"text": TICKETS[2], "to": "de"}, None,
                   rejections=["reply was not valid JSON", "reply was not valid JSON",
                               "reply was not valid JSON"],
                   fail=True)
    except VordaError as e:
        print("demo: translation failed:", e, file=sys.stderr, flush=True)

    print("demo: asking an agent to fix the failing tests", flush=True)
    agent = threading.Thread(target=run_agent)
    agent.start()
    # Calls keep going while the agent works.
    with ThreadPoolExecutor(max_workers=2) as pool:
        list(pool.map(classify, TICKETS[:4]))
    agent.join()
    print("demo: done", flush=True)


if __name__ == "__main__":
    main()
