#!/usr/bin/env python3
"""Draws and scores labelled samples of the local service's findings on real projects.

    precision.py draw --seed S --count N --root DIR [--rule RULE] [--severity SEV]
                      [--exclude SAMPLE.tsv] [--language L] RESULTS OUT.tsv
        RESULTS is the output of `kavelo scan --json DIR`; N findings are drawn at
        random (Python's random.Random(S)) from all of them (of RULE, of severity SEV,
        not in SAMPLE.tsv) and written to OUT.tsv with empty labels, paths relative
        to DIR.
    precision.py show --root DIR SAMPLE.tsv
        prints each drawn finding with the source lines around it, for labelling.
    precision.py score SAMPLE.tsv...
        prints, per sample, how many findings of each rule were labelled right,
        debatable and wrong, and the precision (right only, and right or debatable);
        then, for the samples that name their language, per round and language: the
        share of wrong findings among those drawn at random, and the share of
        high-severity findings labelled right.

A sample file is tab-separated: lines starting with '#' say where and when it was
drawn (and, from round 7 on, "# language L", and "# draw high" for a draw of
high-severity findings only); then one finding a line: rule, severity, path, line,
end_line, message, label (right, debatable or wrong) and a one-line reason.
"""
import argparse
import collections
import json
import os
import random
import sys

LABELS = ("right", "debatable", "wrong")
COLUMNS = ("rule", "severity", "path", "line", "end_line", "message", "label", "reason")


def read_results(path):
    # The document is the last line: warnings printed regardless of --json come first.
    with open(path, encoding="utf-8") as f:
        lines = [line for line in f.read().split("\n") if line.startswith("[")]
    if not lines:
        sys.exit(f"precision: no JSON document in {path}")
    return json.loads(lines[-1])


def draw(args):
    results = read_results(args.results)
    excluded = set()
    if args.exclude:
        excluded = {(r["rule"], r["severity"], r["path"], r["line"], r["end_line"], r["message"])
                    for r in read_sample(args.exclude)}
    findings = []
    for result in results:
        rel = os.path.relpath(result["file_path"], args.root)
        for f in result.get("findings") or []:
            if args.rule and f["finding_type"] != args.rule:
                continue
            if args.severity and f["severity"] != args.severity:
                continue
            row = (f["finding_type"], f["severity"], rel, f["start_line"], f["end_line"],
                   f["message"].replace("\t", " "))
            if tuple(str(v) for v in row) in excluded:
                continue
            findings.append(row)
    findings.sort()  # the draw depends on the seed only, not on the order of the scan
    rng = random.Random(args.seed)
    chosen = rng.sample(findings, min(args.count, len(findings)))
    with open(args.out, "w", encoding="utf-8") as out:
        rule = f", rule {args.rule} only" if args.rule else ""
        out.write(f"# project {args.project}, root {args.project_root}{rule}\n")
        if args.language:
            out.write(f"# language {args.language}\n")
        if args.severity:
            out.write(f"# draw {args.severity}: {args.severity}-severity findings only, none of "
                      f"{os.path.basename(args.exclude) if args.exclude else 'another draw'}\n")
        out.write(f"# drawn {args.date} with seed {args.seed}: {len(chosen)} of {len(findings)} findings\n")
        out.write("#" + "\t".join(COLUMNS) + "\n")
        for f in chosen:
            out.write("\t".join(str(v) for v in f) + "\t\t\n")


def read_sample(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if line.startswith("#") or not line.strip():
                continue
            cells = line.rstrip("\n").split("\t")
            if len(cells) != len(COLUMNS):
                sys.exit(f"precision: {path}:{number}: {len(cells)} columns, want {len(COLUMNS)}")
            rows.append(dict(zip(COLUMNS, cells)))
    return rows


def show(args):
    for i, row in enumerate(read_sample(args.sample), 1):
        path = os.path.join(args.root, row["path"])
        first, last = int(row["line"]), int(row["end_line"])
        print(f"=== {i} {row['rule']} {row['severity']} {row['path']}:{first}-{last}: {row['message']}")
        with open(path, encoding="utf-8", errors="replace") as f:
            lines = f.read().split("\n")
        if row["rule"] == "long_function":
            print(f"       (lines holding code, by a rough count: {rough_code_lines(lines[first - 1:last])})")
        if last - first > 12:  # a long function: its head and its tail
            spans = [(first - 2, first + 8), (last - 3, last)]
        else:
            spans = [(first - 3, last + 2)]
        for a, b in spans:
            for n in range(max(1, a), min(len(lines), b) + 1):
                text = lines[n - 1]
                if len(text) > 240:
                    text = text[:240] + f" …[{len(text)} chars]"
                print(f"{n:6}{'>' if first <= n <= last else ' '} {text}")
            print("   ...")


def rough_code_lines(lines):
    # For the labeller only: blank lines, comment lines and docstring lines left out.
    count, in_doc, quote = 0, False, ""
    for line in lines:
        text = line.strip()
        if in_doc:
            if quote in text:
                in_doc = False
            continue
        if not text or text.startswith(("#", "//", "/*", "*")):
            continue
        for q in ('"""', "'''"):
            if text.startswith((q, "r" + q)) and text.count(q) == 1 and count > 0 and prev_opens(lines, line):
                in_doc, quote = True, q
        if in_doc:
            continue
        if text.startswith(('"""', "'''")) and text.count(text[:3]) == 2 and prev_opens(lines, line):
            continue
        count += 1
    return count


def prev_opens(lines, line):
    # A docstring follows a line ending in ':' (def or class head).
    i = lines.index(line)
    while i > 0:
        i -= 1
        if lines[i].strip():
            return lines[i].rstrip().endswith(":")
    return False


def score(args):
    overall = []
    for path in args.samples:
        rows = read_sample(path)
        unlabelled = [r for r in rows if r["label"] not in LABELS]
        if unlabelled:
            sys.exit(f"precision: {path}: {len(unlabelled)} findings without a label")
        with open(path, encoding="utf-8") as f:
            head = [line[2:].strip() for line in f if line.startswith("# ")]
        by_rule = collections.defaultdict(collections.Counter)
        for r in rows:
            by_rule[r["rule"]][r["label"]] += 1
        total = collections.Counter(r["label"] for r in rows)
        print(f"{os.path.basename(path)}: {'; '.join(head)}")
        print(f"  {'rule':24} {'right':>6} {'debat.':>6} {'wrong':>6}   right  right+debat.")
        for rule in sorted(by_rule):
            print("  " + line_of(rule, by_rule[rule]))
        print("  " + line_of("all", total))
        print()
        overall.append((os.path.basename(path), total))
    by_language(args.samples)
    return 0


def head_value(path, key):
    # The value of a "# KEY VALUE" line of the sample's head, or None.
    with open(path, encoding="utf-8") as f:
        for line in f:
            if not line.startswith("#"):
                break
            if line.startswith(f"# {key} "):
                return line[len(key) + 3:].split(":")[0].strip()
    return None


def round_of(path):
    # werkzeug-7.tsv and werkzeug-7-high.tsv are round 7.
    name = os.path.basename(path)[:-len(".tsv")]
    if name.endswith("-high"):
        name = name[:-len("-high")]
    return name.rsplit("-", 1)[-1]


# What the gate `--fail-on high` and the findings as a whole are judged by.
WRONG_TARGET = 2.0
HIGH_RIGHT_TARGET = 80.0


def by_language(paths):
    # Per round and language: the wrong share over the findings drawn at random (a
    # draw of high findings only would tilt it), the right share over every high
    # finding drawn (the random draw's and the high draw's together are one random
    # sample of the project's high findings).
    table = collections.defaultdict(lambda: {"random": collections.Counter(), "high": collections.Counter(),
                                             "projects": set()})
    for path in paths:
        language = head_value(path, "language")
        if language is None:
            continue
        cell = table[(round_of(path), language)]
        cell["projects"].add(head_value(path, "project").split(",")[0])
        rows = read_sample(path)
        if head_value(path, "draw") is None:
            cell["random"].update(r["label"] for r in rows)
        cell["high"].update(r["label"] for r in rows if r["severity"] == "high")
    if not table:
        return
    print(f"Per language (targets: wrong <= {WRONG_TARGET:.0f} % of the findings drawn at random, "
          f"right >= {HIGH_RIGHT_TARGET:.0f} % of the high-severity ones)")
    print(f"  {'round':5} {'language':11} {'projects':30} {'wrong':>16} {'high right':>16}")
    # One more row a round: its languages together.
    for rnd in sorted({r for r, _ in table}):
        pooled = {"random": collections.Counter(), "high": collections.Counter(), "projects": set()}
        for (r, _), cell in table.items():
            if r == rnd:
                pooled["random"].update(cell["random"])
                pooled["high"].update(cell["high"])
        table[(rnd, "~all")] = pooled
    for (rnd, language), cell in sorted(table.items()):
        drawn, high = cell["random"], cell["high"]
        n, h = sum(drawn.values()), sum(high.values())
        wrong = f"{drawn['wrong']} of {n} {share(drawn['wrong'], n)}"
        right = f"{high['right']} of {h} {share(high['right'], h)}"
        flags = []
        if n and 100 * drawn["wrong"] / n > WRONG_TARGET:
            flags.append("wrong above target")
        if h and 100 * high["right"] / h < HIGH_RIGHT_TARGET:
            flags.append("high right below target")
        print(f"  {rnd:5} {language.lstrip('~'):11} {' '.join(sorted(cell['projects'])):30} {wrong:>16} {right:>16}"
              f"{'  (' + ', '.join(flags) + ')' if flags else ''}")
    print()


def share(part, whole):
    return f"{100 * part / whole:3.0f} %" if whole else "  - "


def line_of(name, counts):
    n = sum(counts.values())
    if n == 0:
        return f"{name:24} no findings to judge"
    right, debatable, wrong = counts["right"], counts["debatable"], counts["wrong"]
    return (f"{name:24} {right:6} {debatable:6} {wrong:6}  {100 * right / n:5.0f} %  "
            f"{100 * (right + debatable) / n:5.0f} %")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    d = sub.add_parser("draw")
    d.add_argument("--seed", type=int, required=True)
    d.add_argument("--count", type=int, default=40)
    d.add_argument("--root", required=True)
    d.add_argument("--rule", help="draw from this rule's findings only")
    d.add_argument("--severity", help="draw from findings of this severity only")
    d.add_argument("--exclude", help="leave out the findings of this sample")
    d.add_argument("--language", help="the project's language, written to the sample's head")
    d.add_argument("--project", required=True)
    d.add_argument("--project-root", required=True, help="how the root is named in the sample's head")
    d.add_argument("--date", required=True)
    d.add_argument("results")
    d.add_argument("out")
    s = sub.add_parser("show")
    s.add_argument("--root", required=True)
    s.add_argument("sample")
    c = sub.add_parser("score")
    c.add_argument("samples", nargs="+")
    args = parser.parse_args()
    {"draw": draw, "show": show, "score": score}[args.command](args)


if __name__ == "__main__":
    main()
