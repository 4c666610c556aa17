#!/usr/bin/env python3
"""Instructions per script tick (and per draw callback), counted by callgrind.

Times move with the machine; instruction counts do not. Each benchmark runs
once under callgrind with collection switched on only inside the function that
the game pays for (the script tick, or the HUD add-on's draw callback), and
the inclusive cost of the timed loop's calls is divided by their number. The
same benchmarks then run natively once for their times, and one table shows
both against the budgets.

    bench/instructions.py BENCH_BINARY
"""
import json
import os
import re
import subprocess
import sys
import tempfile

TICK = "runScriptTick()"

# (benchmark, what it measures, function counted, budget in instructions or None)
ROWS = [
    ("BM_TickMenuClosed", "menu closed", TICK, None),
    ("BM_TickFreeCameraFlying", "flying camera, menu closed", TICK, 10_000),
    ("BM_TickSequencePlayingWithShake", "sequence playing with shake", TICK, None),
    ("BM_TickWorldStepsAllOn", "world steps all on", TICK, None),
    ("BM_TickMenuOpen20Rows", "menu open, 20 rows", TICK, 25_000),
    ("BM_TickSequenceMarkers100Keyframes/0", "markers and path, 100 keyframes", TICK, 200_000),
    ("BM_TickSequenceMarkers100Keyframes/1", "the same, playing", TICK, 200_000),
    ("BM_TickThreeClipsReplayingExact/0", "three clips replaying", TICK, None),
    ("BM_TickThreeClipsReplayingExact/1", "three clips with their paths", TICK, "2x/0"),
    ("BM_DrawCallbackEmpty", "empty draw callback", "*emptyDraw*", None),
    # ReShade's own private-data read, which every draw callback makes: the
    # fair floor for the add-on's callback.
    ("BM_DrawCallbackPrivateDataReadOnly", "private-data read alone", "*readMarkOnly*", None),
    ("BM_DrawCallbackUnmarkedList", "HUD draw callback, other list", "*hudOnDraw*", "2xread"),
    ("BM_DrawCallbackHudListCounted", "HUD draw callback, HUD list", "*hudOnDraw*", "2xread"),
    ("BM_DrawCallbackHudListCancelled", "HUD draw callback, HUD hidden", "*hudOnDraw*", "2xread"),
]


def pattern_regex(pattern):
    return re.compile("^" + ".*".join(re.escape(p) for p in pattern.split("*")) + "$")


def per_call(out_file, function):
    """Inclusive instructions per call of `function`, from the caller that
    calls it most often (the timed loop; set-up ticks are left out)."""
    match = pattern_regex(function)
    names = {}  # callgrind compresses names: "(id) name" once, then "(id)"
    best_calls, best_cost = 0, 0
    caller_calls = caller_cost = 0
    caller = None
    pending = False
    with open(out_file) as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("fn="):
                m = re.match(r"fn=\((\d+)\)(?: (.*))?", line)
                if m and m.group(2):
                    names[m.group(1)] = m.group(2)
                if caller_calls > best_calls:
                    best_calls, best_cost = caller_calls, caller_cost
                caller, caller_calls, caller_cost = line, 0, 0
                pending = False
            elif line.startswith("cfn="):
                m = re.match(r"cfn=\((\d+)\)(?: (.*))?", line)
                if m.group(2):
                    names[m.group(1)] = m.group(2)
                pending = bool(match.match(names.get(m.group(1), "")))
            elif line.startswith("calls=") and pending:
                calls = int(line.split("=")[1].split()[0])
                cost_line = next(f).split()
                caller_calls += calls
                caller_cost += int(cost_line[1])
                pending = False
    if caller_calls > best_calls:
        best_calls, best_cost = caller_calls, caller_cost
    return (best_cost / best_calls) if best_calls else None


def count(binary, bench, function):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "callgrind.out")
        subprocess.run(
            ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out,
             "--toggle-collect=" + function, binary,
             "--benchmark_filter=^" + re.escape(bench) + "$", "--benchmark_min_time=0.01"],
            check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return per_call(out, function)


def times(binary):
    names = "|".join(re.escape(r[0]) for r in ROWS)
    done = subprocess.run([binary, "--benchmark_filter=^(" + names + ")$",
                           "--benchmark_format=json"],
                          check=True, capture_output=True, text=True)
    return {b["name"]: (b["cpu_time"], b["time_unit"])
            for b in json.loads(done.stdout)["benchmarks"]}


def fmt_k(n):
    return "-" if n is None else ("%.1f k" % (n / 1000) if n >= 1000 else "%.0f" % n)


def fmt_time(value, unit):
    ns = value * {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[unit]
    return "%.2f ns" % ns if ns < 1000 else "%.2f us" % (ns / 1000)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    binary = sys.argv[1]
    counted = {}
    for bench, _, function, _ in ROWS:
        print("counting %s ..." % bench, file=sys.stderr)
        counted[bench] = count(binary, bench, function)
    timed = times(binary)
    failed = False
    print("%-34s %14s %12s %14s  %s" % ("", "instructions", "time", "budget", ""))
    for bench, label, _, budget in ROWS:
        n = counted[bench]
        if budget == "2x/0":
            base = counted[bench.replace("/1", "/0")]
            limit = 2 * base if base else None
            shown = "<= 2x paths off"
        elif budget == "2xread":
            base = counted["BM_DrawCallbackPrivateDataReadOnly"]
            limit = 2 * base if base else None
            shown = "<= 2x the read"
        else:
            limit = budget
            shown = "<= " + fmt_k(budget) if budget else ""
        verdict = ""
        if limit is not None and n is not None:
            verdict = "ok" if n <= limit else "OVER"
            failed |= n > limit
        t = timed.get(bench)
        t_text = fmt_time(*t) if t else "-"
        print("%-34s %14s %12s %14s  %s" % (label, fmt_k(n), t_text, shown, verdict))
    print("(instructions per tick, or per call for the draw callbacks; time is CPU per iteration)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
