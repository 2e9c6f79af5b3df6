#!/usr/bin/env python3
"""Checks gcovr's JSON report of src/ against tools/quality/coverage-exclusions.

    tools/quality/coverage-check.py REPORT.json [EXCLUSIONS]

Every line of src/ that ran no time, and every branch that was never taken, must be listed in the
exclusions file with its reason; each one that is not is printed as a failure. An entry that
matches nothing untaken any more is printed too, so that the list never keeps a line that a test
has come to run. Exits 1 on either, 0 when every untaken line and branch is listed.

The branches that gcovr leaves out by its own rules (--exclude-throw-branches: the edges GCC adds
for an exception thrown out of a call; --exclude-unreachable-branches: branches on lines that
hold no code of their own, such as GCC's cleanup at a closing brace) never reach this check; nor
do the branches on a handler's own line ("} catch (...) {"), which GCC adds to test the type of
the exception caught against the handler's, and whose other way passes the exception on.
"""

import json
import os
import re
import sys

# A handler's line: GCC's branches there test the exception's type against the handler's.
CATCH = re.compile(r"^(\}\s*)?catch\s*\(")
HEADER = re.compile(r"^(\S+), (line|branch(?:es)? (\d+(?: \d+)*)): (.+)$")


def read_exclusions(path):
    """Entries of (file, text, kind, branch numbers, reason, where), kind "line" or "branch"."""
    entries = []
    pending = None
    with open(path, encoding="utf-8") as handle:
        for number, raw in enumerate(handle, 1):
            line = raw.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            where = f"{path}:{number}"
            if line[0].isspace():
                if pending is None:
                    sys.exit(f"{where}: a source line with no entry above it")
                entries.append(pending + (line.strip(),))
                pending = None
                continue
            if pending is not None:
                sys.exit(f"{pending[4]}: the entry has no source line under it")
            match = HEADER.match(line)
            if not match:
                sys.exit(f"{where}: not 'FILE, line: REASON' nor 'FILE, branches N...: REASON'")
            kind = "line" if match.group(2) == "line" else "branch"
            branches = frozenset(int(n) for n in (match.group(3) or "").split())
            pending = (match.group(1), kind, branches, match.group(4), where)
    if pending is not None:
        sys.exit(f"{pending[4]}: the entry has no source line under it")
    return [
        {"file": f, "kind": k, "branches": b, "reason": r, "where": w, "text": t, "used": False}
        for f, k, b, r, w, t in entries
    ]


def source_text(root, name, cache):
    if name not in cache:
        with open(os.path.join(root, name), encoding="utf-8") as handle:
            cache[name] = [line.strip() for line in handle]
    return cache[name]


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__.strip().splitlines()[2])
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    exclusions_path = sys.argv[2] if len(sys.argv) == 3 else os.path.join(
        here, "coverage-exclusions")
    entries = read_exclusions(exclusions_path)
    with open(sys.argv[1], encoding="utf-8") as handle:
        report = json.load(handle)

    cache = {}
    failures = []
    listed = 0
    for record in report["files"]:
        name = record["file"]
        texts = source_text(root, name, cache)
        for line in record["lines"]:
            if line.get("gcovr/noncode") or line.get("gcovr/excluded"):
                continue
            number = line["line_number"]
            text = texts[number - 1] if number <= len(texts) else ""
            mine = [e for e in entries if e["file"] == name and e["text"] == text]
            if line["count"] == 0:
                hit = [e for e in mine if e["kind"] == "line"]
                for entry in hit:
                    entry["used"] = True
                if hit:
                    listed += 1
                else:
                    failures.append(f"{name}:{number}: line never run: {text}")
            if line["count"] == 0 or CATCH.match(text):
                continue  # a line never run: its branches go with it
            untaken = [i for i, b in enumerate(line["branches"]) if b["count"] == 0]
            for index in untaken:
                hit = [e for e in mine if e["kind"] == "branch" and index in e["branches"]]
                for entry in hit:
                    entry["taken"] = entry.get("taken", frozenset()) | {index}
                if hit:
                    listed += 1
                else:
                    failures.append(f"{name}:{number}: branch {index} never taken: {text}")

    for entry in entries:
        if entry["kind"] == "branch":
            entry["used"] = entry.get("taken") == entry["branches"]
    stale = [e for e in entries if not e["used"]]
    for failure in failures:
        print(failure)
    for entry in stale:
        print(f"{entry['where']}: listed, but nothing untaken matches it any more "
              f"({entry['file']}: {entry['text']})")
    print(f"coverage: {listed} untaken lines and branches listed with a reason, "
          f"{len(failures)} not listed, {len(stale)} stale entries")
    return 1 if failures or stale else 0


if __name__ == "__main__":
    sys.exit(main())
