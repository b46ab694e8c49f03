#!/usr/bin/env python3
"""The one table that ends `make bench`: each row's ratio, its goal and
whether it is met.

Usage: bench-summary.py GOALS RESULTS_DIR

RESULTS_DIR holds, per benchmark executable, NAME.log (its output), NAME.json
(Google Benchmark's JSON report), NAME.rc (its exit status) and NAME.rss (its
peak resident KiB). A row is a "ratio <row> ours/peer = <x>" line of a log;
when a row is printed twice, the last line stands. A "figure" goal line lists
a counter of each JSON benchmark it matches, with no goal: for rows that have
no fair peer.
"""
import fnmatch
import json
import os
import re
import sys

RATIO = re.compile(r"^ratio (\S+)\s+ours/peer = ([0-9.eE+-]+|inf|nan)\s*$")
COLOUR = re.compile(r"\x1b\[[0-9;]*m")


def read_goals(path):
    """(pattern, goal, what) rows, (row, over, goal, what) per-byte rows and
    (pattern, counter, what) figure rows."""
    ratios, per_byte, figures = [], [], []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            words = line.split()
            if words[0] == "per_byte":
                per_byte.append((words[1], words[2], float(words[3]), " ".join(words[4:])))
            elif words[0] == "figure":
                figures.append((words[1], words[2], " ".join(words[3:])))
            else:
                ratios.append((words[0], float(words[1]), " ".join(words[2:])))
    return ratios, per_byte, figures


def read_results(folder):
    """Rows by name (last wins), JSON benchmarks by name, runs by executable."""
    rows, benchmarks, runs = {}, {}, {}
    for name in sorted(os.listdir(folder)):
        stem, ext = os.path.splitext(name)
        path = os.path.join(folder, name)
        if ext == ".log":
            with open(path, encoding="utf-8", errors="replace") as f:
                for line in f:
                    m = RATIO.match(COLOUR.sub("", line).strip())
                    if m:
                        rows[m.group(1)] = (float(m.group(2)), stem)
        elif ext == ".json":
            try:
                with open(path, encoding="utf-8") as f:
                    report = json.load(f)
            except (OSError, ValueError):
                continue
            for b in report.get("benchmarks", []):
                if b.get("run_type") == "iteration" and not b.get("error_occurred"):
                    benchmarks[b["name"]] = b
        elif ext in (".rc", ".rss"):
            with open(path, encoding="utf-8") as f:
                text = f.read().strip()
            runs.setdefault(stem, {})[ext[1:]] = text.splitlines()[-1] if text else ""
    return rows, benchmarks, runs


def find_benchmark(benchmarks, row):
    """The benchmark named `row`, also with its options after a "/"."""
    if row in benchmarks:
        return benchmarks[row]
    return next((b for name, b in sorted(benchmarks.items()) if name.startswith(row + "/")), None)


def per_byte_ratio(benchmarks, row, over):
    """Our time per byte of `row` over that of `over`, or None."""
    a, b = find_benchmark(benchmarks, row), find_benchmark(benchmarks, over)
    if not a or not b or not a.get("bytes_per_second") or not b.get("bytes_per_second"):
        return None
    return b["bytes_per_second"] / a["bytes_per_second"]


def main():
    goals, per_byte, figures = read_goals(sys.argv[1])
    rows, benchmarks, runs = read_results(sys.argv[2])

    table = []  # (row, ratio or None, goal or None, what)
    matched = set()
    for pattern, goal, what in goals:
        hits = [r for r in rows if fnmatch.fnmatchcase(r, pattern) and r not in matched]
        if not hits:
            table.append((pattern, None, goal, what))
        for r in sorted(hits):
            matched.add(r)
            table.append((r, rows[r][0], goal, what))
    for row, over, goal, what in per_byte:
        table.append((row.replace("/ours", "") + " per byte / " + over.replace("/ours", ""),
                      per_byte_ratio(benchmarks, row, over), goal, what))
    for pattern, counter, what in figures:
        hits = sorted(n for n, b in benchmarks.items()
                      if fnmatch.fnmatchcase(n, pattern) and counter in b)
        if not hits:
            table.append((pattern + " " + counter, None, None, what))
        for name in hits:
            table.append((name + " " + counter, float(benchmarks[name][counter]), None, what))
    for r in sorted(set(rows) - matched):
        table.append((r, rows[r][0], None, ""))

    width = max(len(r) for r, *_ in table) if table else 10
    print()
    print("== summary: ours/peer time, the goal it must not exceed, met or not")
    print(f"{'row':<{width}}  {'ratio':>8}  {'goal':>5}  {'met':<7} what")
    met = missed = 0
    for row, ratio, goal, what in table:
        if ratio is None:
            verdict, shown = "not run", "-"
        elif goal is None:
            verdict, shown = "-", f"{ratio:.3f}"
        elif ratio <= goal:
            verdict, shown, met = "met", f"{ratio:.3f}", met + 1
        else:
            verdict, shown, missed = "NOT MET", f"{ratio:.3f}", missed + 1
        print(f"{row:<{width}}  {shown:>8}  {'-' if goal is None else f'{goal:g}':>5}"
              f"  {verdict:<7} {what}")
    print(f"goals met: {met}, not met: {missed}")

    failed = [(name, run.get("rc")) for name, run in sorted(runs.items()) if run.get("rc") != "0"]
    peak = max(((int(run["rss"]), name) for name, run in runs.items()
                if run.get("rss", "").isdigit()), default=None)
    if peak:
        print(f"largest resident memory: {peak[0] / 1024 / 1024:.2f} GiB ({peak[1]})")
    for name, rc in failed:
        print(f"benchmark {name} ended with status {rc}: see its .log")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
