#!/usr/bin/env python3
"""Diff engine benchmark, Python side: makes the inputs, times Python's difflib
on them, and compares its figures with the C++ engine's (see README.md).

    bench.py inputs DIR          write the workloads to DIR/inputs.json
    bench.py run DIR             time difflib on them; prints one line per workload
    bench.py compare PY CPP      join two such outputs into a table with speed-ups
"""
import difflib
import json
import os
import random
import sys
import time

WORDS = ["const", "let", "value", "return", "if", "else", "for", "item", "items", "push",
         "<div>", "</div>", "class=\"row\"", "{", "}", "=", "+", "(", ")", ";", "data",
         "user", "name", "title", "page", "index", "map", "filter", "é", "ü", "日本"]


def code_line(rng):
    if rng.random() < 0.15:
        return rng.choice(["", "}", "{", "  }", "</div>"])
    return "  " * rng.randint(0, 4) + " ".join(rng.choice(WORDS) for _ in range(rng.randint(2, 12)))


def edit(rng, lines, edits):
    out = list(lines)
    for _ in range(edits):
        pos = rng.randrange(len(out))
        roll = rng.random()
        if roll < 0.4:
            out[pos] = out[pos] + " changed"
        elif roll < 0.6:
            out.insert(pos, code_line(rng))
        elif roll < 0.8:
            del out[pos]
        else:
            out[pos] = code_line(rng)
    return out


def text(lines):
    return "\n".join(lines) + "\n"


def pair(rng, n, edits):
    a = [code_line(rng) for _ in range(n)]
    return [text(a), text(edit(rng, a, edits))]


def title(rng):
    return " ".join(rng.choice(WORDS) for _ in range(rng.randint(2, 6))).lower()


def make_inputs(out_dir):
    rng = random.Random(42)
    inputs = {
        "counts_large": [pair(rng, 5000, 60)],
        "counts_snapshot": [pair(rng, rng.randint(50, 300), rng.randint(1, 8)) for _ in range(200)],
        "ratio_titles": [[title(rng), title(rng)] for _ in range(5000)],
        "ratio_long": [[" ".join(rng.choice(WORDS) for _ in range(400)),
                        " ".join(rng.choice(WORDS) for _ in range(400))] for _ in range(20)],
        "table_page": [pair(rng, 1500, 30)],
        "table_report": [pair(rng, rng.randint(50, 300), rng.randint(1, 8)) for _ in range(30)],
    }
    os.makedirs(out_dir, exist_ok=True)
    with open(os.path.join(out_dir, "inputs.json"), "w", encoding="utf-8") as f:
        json.dump(inputs, f)


def line_counts(before, after):
    added = removed = hunks = 0
    for line in difflib.unified_diff(before.splitlines(), after.splitlines(), lineterm="", n=3):
        if line.startswith("@@"):
            hunks += 1
        elif line.startswith("+") and not line.startswith("+++"):
            added += 1
        elif line.startswith("-") and not line.startswith("---"):
            removed += 1
    return added + removed + hunks


def ratio(a, b):
    return difflib.SequenceMatcher(None, a, b).ratio()


def tables(pairs, wrap):
    # The anchor counter is process-wide; restart it so every run writes the
    # same bytes as the engine's fresh HtmlDiff (counter from 0).
    difflib.HtmlDiff._default_prefix = 0
    differ = difflib.HtmlDiff(wrapcolumn=wrap)
    return sum(len(differ.make_table(a.splitlines(), b.splitlines(), "before", "after")
                   .encode("utf-8")) for a, b in pairs)


WORKLOADS = {
    "counts_large": lambda pairs: sum(line_counts(a, b) for a, b in pairs),
    "counts_snapshot": lambda pairs: sum(line_counts(a, b) for a, b in pairs),
    "ratio_titles": lambda pairs: round(sum(ratio(a, b) for a, b in pairs), 9),
    "ratio_long": lambda pairs: round(sum(ratio(a, b) for a, b in pairs), 9),
    "table_page": lambda pairs: tables(pairs, 80),
    "table_report": lambda pairs: tables(pairs, 120),
}


def run(in_dir):
    with open(os.path.join(in_dir, "inputs.json"), encoding="utf-8") as f:
        inputs = json.load(f)
    # The fastest of several runs: the least disturbed by other load on the machine.
    for name, work in WORKLOADS.items():
        best, total, reps = float("inf"), 0.0, 0
        while total < 3.0 and reps < 30 or reps < 3:
            start = time.perf_counter()
            result = work(inputs[name])
            elapsed = time.perf_counter() - start
            best, total, reps = min(best, elapsed), total + elapsed, reps + 1
        print("%s %.3f %s" % (name, best * 1000, result))


def compare(py_path, cpp_path):
    def read(path):
        with open(path) as f:
            return {p[0]: (float(p[1]), p[2]) for p in (line.split() for line in f if line.strip())}
    py, cpp = read(py_path), read(cpp_path)
    print("| workload | Python difflib (ms/run) | ORVEX engine (ms/run) | speed-up | same result |")
    print("|---|---:|---:|---:|---|")
    for name in WORKLOADS:
        (pms, pres), (cms, cres) = py[name], cpp[name]
        print("| %s | %.1f | %.2f | %.0fx | %s |" % (name, pms, cms, pms / cms,
                                                   "yes" if pres == cres else "NO (%s vs %s)" % (pres, cres)))


if __name__ == "__main__":
    command = sys.argv[1] if len(sys.argv) > 1 else ""
    if command == "inputs":
        make_inputs(sys.argv[2])
    elif command == "run":
        run(sys.argv[2])
    elif command == "compare":
        compare(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
