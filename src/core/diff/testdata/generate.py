#!/usr/bin/env python3
"""Writes the reference fixtures the diff engine's tests compare against.

The expected values come from Python's difflib, whose results the engine
reproduces exactly. Run from anywhere:

    python3 src/core/diff/testdata/generate.py            # rewrites curated.json, random.json
    python3 src/core/diff/testdata/generate.py --out DIR --count 2000 --seed 7
                                                           # a large random set for bench/diff

Large outputs (HTML tables, and every text output of random cases) are stored
as FNV-1a 64 digests with their length; `--show NAME` prints a case's full
reference outputs for debugging a mismatch.
"""
import argparse
import difflib
import json
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# Table configurations: (label, tabsize, wrapcolumn, context, numlines, with headings)
TABLE_CONFIGS = [
    ("page", 8, 80, False, 5, True),      # the one-file diff page
    ("report", 8, 120, False, 5, True),   # the inline tables of a report
    ("context", 8, 0, True, 5, False),
    ("narrow", 4, 30, True, 2, True),
    ("plain", 8, 0, False, 5, False),
]
# Further configurations for the large generated sets only.
EXTRA_CONFIGS = [
    ("context0", 8, 0, True, 0, False),
    ("tab0", 0, 15, False, 5, False),
    ("wide", 3, 200, True, 1, True),
]


def fnv1a64(text):
    h = 0xCBF29CE484222325
    for byte in text.encode("utf-8"):
        h ^= byte
        h = (h * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return "%016x" % h


def digest(text):
    return {"fnv": fnv1a64(text), "size": len(text.encode("utf-8"))}


def line_counts(before, after):
    added = removed = hunks = 0
    diff = difflib.unified_diff(before.splitlines(), after.splitlines(), lineterm="", n=3)
    for line in diff:
        if line.startswith("@@"):
            hunks += 1
        elif line.startswith("+") and not line.startswith("+++"):
            added += 1
        elif line.startswith("-") and not line.startswith("---"):
            removed += 1
    return [added, removed, hunks, added + removed]


def matcher_record(sm, full):
    rec = {
        "ratio": sm.ratio(),
        "quick_ratio": sm.quick_ratio(),
        "real_quick_ratio": sm.real_quick_ratio(),
    }
    results = {
        "blocks": [list(m) for m in sm.get_matching_blocks()],
        "opcodes": [list(op) for op in sm.get_opcodes()],
        "grouped": [[list(op) for op in g] for g in sm.get_grouped_opcodes(3)],
    }
    if full:
        rec.update(results)
    else:
        # Compact JSON of [blocks, opcodes, grouped]; the test serialises its own the same way.
        rec.update(digest(json.dumps([results["blocks"], results["opcodes"], results["grouped"]],
                                     separators=(",", ":"))))
    return rec


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;") \
        .replace('"', "&quot;").replace("'", "&#x27;")


# Curated cases whose page and file tables are kept as readable text.
FULL_TEXT_TABLES = {"tabs", "html_specials", "non_ascii", "blank_lines", "long_lines"}


def table_records(case, full, extra=False):
    a_lines, b_lines = case["a"].splitlines(), case["b"].splitlines()
    path = case.get("path", "site/index.html")
    records = []
    configs = TABLE_CONFIGS + ([("file", 8, 80, False, 5, True)] if full else []) \
        + (EXTRA_CONFIGS if extra else [])
    for label, tabsize, wrap, context, numlines, headings in configs:
        prefix = difflib.HtmlDiff._default_prefix
        fromdesc = escape("20240101_120000  " + path) if headings else ""
        todesc = escape("20240102_130000  " + path) if headings else ""
        differ = difflib.HtmlDiff(tabsize=tabsize, wrapcolumn=wrap or None)
        make = differ.make_file if label == "file" else differ.make_table
        html = make(a_lines, b_lines, fromdesc, todesc, context=context, numlines=numlines)
        rec = {"label": label, "tabsize": tabsize, "wrapcolumn": wrap, "context": context,
               "numlines": numlines, "prefix": prefix, "fromdesc": fromdesc, "todesc": todesc,
               "file": label == "file"}
        rec.update(digest(html))
        if full and label in ("page", "file") and case["name"] in FULL_TEXT_TABLES:
            rec["text"] = html
        records.append(rec)
    return records


def text_output(lines, full):
    return {"lines": lines} if full else digest("\x00".join(lines))


def expectations(case, full, extra=False):
    a, b = case["a"], case["b"]
    a_keep, b_keep = a.splitlines(True), b.splitlines(True)
    rec = dict(case)
    rec["split_a"] = a_keep if full else digest("\x00".join(a_keep))
    rec["lines"] = matcher_record(difflib.SequenceMatcher(None, a_keep, b_keep), full)
    rec["chars"] = matcher_record(difflib.SequenceMatcher(None, a, b), full)
    rec["chars_junk"] = matcher_record(
        difflib.SequenceMatcher(difflib.IS_CHARACTER_JUNK, a, b), full)
    rec["unified"] = text_output(list(difflib.unified_diff(a_keep, b_keep, "a", "b")), full)
    rec["unified_bare"] = text_output(list(difflib.unified_diff(
        a.splitlines(), b.splitlines(), "before", "after", n=2, lineterm="")), full)
    rec["ndiff"] = text_output(list(difflib.ndiff(a.splitlines(), b.splitlines())), full)
    rec["counts"] = line_counts(a, b)
    rec["tables"] = table_records(case, full, extra)
    return rec


# ---------------------------------------------------------------- curated cases

def numbered(n, fmt="line {}"):
    return "".join(fmt.format(i) + "\n" for i in range(1, n + 1))


def curated_cases():
    ten = numbered(10)
    fifty = numbered(50)
    fifty_b = fifty.replace("line 2\n", "line two\n").replace("line 40\n", "line forty\n")
    popular_a = "".join(("}\n" if i % 7 == 0 else "\n" if i % 5 == 0 else "stmt(%d);\n" % i)
                        for i in range(260))
    popular_b = popular_a.replace("stmt(20);\n", "call(20);\n}\n").replace(
        "stmt(131);\nstmt(132);\n", "").replace("stmt(250);", "stmt(250) + 1;")
    # A replace block holding an identical (popular, so unmatched) line and no
    # similar pair: the pairing falls back to the identical lines.
    braces_a = "".join(("}\n" if i % 3 == 0 else "unique line number %d\n" % i) for i in range(240))
    braces_b = braces_a.replace("unique line number 98\n}\nunique line number 100\n",
                                "QQQ completely new\n}\nZZZ other text\n")
    long_a = "start " + " ".join("word%d" % i for i in range(60)) + " end\n"
    long_b = long_a.replace("word17", "WORD17").replace("word45 ", "").replace(
        "word55", "word55 inserted<&>")
    cases = [
        ("both_empty", "", ""),
        ("from_empty", "", "alpha\nbeta\n"),
        ("to_empty", "alpha\nbeta\n", ""),
        ("identical", "same\ntext\nhere\n", "same\ntext\nhere\n"),
        ("three_added_at_end", ten, ten + "new 1\nnew 2\nnew 3\n"),
        ("two_hunks", fifty, fifty_b),
        ("crlf_only", "a\nb\nc\n", "a\r\nb\r\nc\r\n"),
        ("plus_minus_lines", "keep\n--removed\nkeep2\n", "keep\n++added\nkeep2\n"),
        ("tabs", "\tindent\nx\ty\tz\nab\tc\n", "\tindent!\nx\ty z\nab\t\tc\n  \tmix\n"),
        ("long_lines", long_a + "short\n", long_b + "short\n"),
        ("long_single_line", "x" * 30 + "y" * 300 + "\n", "x" * 31 + "y" * 290 + "z\n"),
        ("non_ascii", "café au lait\n中文字符\nemoji 😀 here\nñ\n",
         "cafe au lait\n中文字\nemoji 😃 here\nñ\n"),
        ("html_specials", "<div class=\"a\">&amp; 'x'</div>\n<p>a < b > c</p>\n",
         "<div class=\"b\">&amp; 'y'</div>\n<p>a <= b > c</p>\n"),
        ("popular_lines", popular_a, popular_b),
        ("identical_line_in_replace", braces_a, braces_b),
        ("unicode_breaks", "one\u2028two\x85three\x0bfour\x0cfive\x1csix\n",
         "one\u2028two\x85THREE\x0bfour\rfive\x1dsix\x1e"),
        ("control_chars", "nul\x00here\nsoh\x01here\nunit\x1fsep\n",
         "nul\x00there\nsoh\x01there\nunit\x1fsep \n"),
        ("trailing_space", "a   \nb\xa0\nc\u3000\nd\t\n", "a  \nb\xa0x\nc\u3000y\nd\t\t\n"),
        ("blank_lines", "a\n\n\nb\nc\n\nd\n", "a\nb\n\n\n\nc\nd\n\n"),
        ("whitespace_only", "if (x) {\n  y = 1;\n}\n", "if (x)  {\n\ty = 1;\n }\n"),
        ("no_final_newline", "a\nb\nc", "a\nb\nc\n"),
        ("reordered_block", numbered(12, "item number {} of the list"),
         "".join("item number {} of the list\n".format(i) for i in [3, 1, 2, 6, 5, 4, 9, 7, 8, 12, 10, 11])),
        ("similar_lines_block", "alpha beta gamma\ndelta epsilon\nzeta eta theta\n",
         "alpha beta gamma!\nDelta epsilon\nzeta eta theta iota\nkappa\n"),
        ("far_changes_context", numbered(40).replace("line 3\n", "line three\n")
         .replace("line 35\n", ""), numbered(40).replace("line 20\n", "line 20\nextra\n")),
        ("only_additions_start", "c\nd\n", "a\nb\nc\nd\n"),
        ("replace_more_lines", "a\nb\n", "x\ny\nz\nw\n"),
        ("cr_only", "a\rb\rc", "a\rB\rc\r"),
    ]
    return [{"name": n, "a": a, "b": b} for n, a, b in cases]


# ----------------------------------------------------------------- random cases

VOCAB = ["the", "cat", "<b>", "&amp;", "x", "y", "foo()", "bar;", "é", "naïve", "日本",
         "\t", "if", "return", "{", "}", "a<b", "\"q\"", "'s'", "  ", "1", "2", "3", "🙂"]
COMMON = ["", "}", "{", "</div>", "<div>", "    return x;", "\t}", "# comment"]


def random_line(rng):
    roll = rng.random()
    if roll < 0.25:
        return rng.choice(COMMON)
    words = [rng.choice(VOCAB) for _ in range(rng.randint(1, 10))]
    if roll > 0.97:
        words *= rng.randint(4, 12)  # long line for wrapping
    indent = rng.choice(["", "", "    ", "\t", "  \t"])
    return indent + " ".join(words)


def tweak_line(rng, line):
    chars = list(line) or [" "]
    for _ in range(rng.randint(1, 3)):
        pos = rng.randrange(len(chars) + 1)
        op = rng.random()
        if op < 0.4:
            chars.insert(pos, rng.choice("xyz é\t<&"))
        elif op < 0.7 and pos < len(chars):
            del chars[pos]
        elif pos < len(chars):
            chars[pos] = rng.choice("XYZ🙂>")
    return "".join(chars)


def mutate(rng, lines):
    out = list(lines)
    for _ in range(rng.randint(0, 6)):
        pos = rng.randrange(len(out) + 1)
        op = rng.random()
        if op < 0.2:
            del out[pos:pos + rng.randint(1, 4)]
        elif op < 0.4:
            out[pos:pos] = [random_line(rng) for _ in range(rng.randint(1, 4))]
        elif op < 0.8:
            for k in range(pos, min(len(out), pos + rng.randint(1, 4))):
                out[k] = tweak_line(rng, out[k])
        elif pos < len(out):
            out[pos:pos + 2] = out[pos:pos + 2][::-1]
    return out


def join(rng, lines):
    end = "\r\n" if rng.random() < 0.1 else "\n"
    text = end.join(lines)
    return text + end if lines and rng.random() < 0.8 else text


def random_cases(count, seed, max_lines=40, popular_every=15):
    rng = random.Random(seed)
    cases = []
    for k in range(count):
        n = rng.randint(0, max_lines)
        if popular_every and k % popular_every == popular_every - 1:
            n = rng.randint(200, 320)  # long enough for the popular-element rule
        a_lines = [random_line(rng) for _ in range(n)]
        b_lines = mutate(rng, a_lines)
        cases.append({"name": "random_%d_%d" % (seed, k), "a": join(rng, a_lines),
                      "b": join(rng, b_lines)})
    return cases


def title_pairs():
    rng = random.Random(11)
    pairs = [("", ""), ("", "a"), ("eiffel tower", "eiffel tower"), ("eiffel tower", "tower eiffel"),
             ("le café", "le cafe"), ("aaaa", "aa"), ("日本の山", "日本山"), ("abcd", "dcba")]
    for _ in range(40):
        alphabet = rng.choice(["ab", "abc d", "abcdefghij ", "xyzé🙂"])
        la, lb = rng.randint(0, 400), rng.randint(0, 400)
        pairs.append(("".join(rng.choice(alphabet) for _ in range(la)),
                      "".join(rng.choice(alphabet) for _ in range(lb))))
    return [{"a": a, "b": b, "ratio": difflib.SequenceMatcher(None, a, b).ratio()}
            for a, b in pairs]


def write(path, payload):
    with open(path, "w", encoding="utf-8") as f:
        json.dump(payload, f, ensure_ascii=True, indent=None, separators=(",", ":"))
        f.write("\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", help="directory for a bulk random set instead of the fixtures")
    parser.add_argument("--count", type=int, default=1000)
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--max-lines", type=int, default=60)
    parser.add_argument("--show", help="print the full reference outputs of one named case")
    args = parser.parse_args()
    if args.show:
        pool = curated_cases() + random_cases(80, 2024)
        case = next(c for c in pool if c["name"] == args.show)
        json.dump(expectations(case, True), sys.stdout, ensure_ascii=False, indent=1)
        return
    if args.out:
        os.makedirs(args.out, exist_ok=True)
        cases = random_cases(args.count, args.seed, args.max_lines, popular_every=25)
        write(os.path.join(args.out, "bulk.json"), [expectations(c, False, True) for c in cases])
        return
    write(os.path.join(HERE, "curated.json"), [expectations(c, True) for c in curated_cases()])
    write(os.path.join(HERE, "random.json"), [expectations(c, False) for c in random_cases(80, 2024)])
    write(os.path.join(HERE, "titles.json"), title_pairs())


if __name__ == "__main__":
    main()
