#!/usr/bin/env python3
"""The verdict of a run of tools/sqlite-suite.sh: reads the log of every test
file under RUNS/plain/<file>/log and RUNS/codec/<file>/log, prints the cases
run and passed per testfixture and every case that differs from what the
list of expected differences says, and exits 1 when there is one.

A listed case must fail with the codec; with the plain engine it must pass,
unless its reason is "engine". Every other case must pass with both. A test
file that stops before its summary (an error outside a test case) counts as
failing its case "stops-after:<the last case it started>". A case of the list
may be a glob pattern (fault-injection cases are numbered by the fault's
place, which moves)."""

import argparse
import fnmatch
import pathlib
import re
import sys

REASONS = {
    "raw-bytes": "reads or writes the file's bytes itself",
    "wal": "needs WAL",
    "mmap": "needs memory mapping",
    "memory-db": "needs an in-memory database",
    "page-size": "keeps a page size that the codec fixes",
    "own-connection": "opens a connection of its own in C (db backup), without the codec",
    "engine": "fails with the plain engine too",
}
MODES = ("plain", "codec")
SUMMARY = re.compile(r"^(\d+) errors out of (\d+) tests")
FAILURES = re.compile(r"^!Failures on these tests: (.*)$")
STARTED = re.compile(r"^(\S+?)\.\.\.")
EXPECTED = re.compile(r"^! (\S+) expected: ")
PASSED = re.compile(r" Ok$")


def read_log(path):
    """(cases run, cases passed, set of failed cases) of one test file."""
    try:
        lines = path.read_text(errors="replace").splitlines()
    except OSError:
        return 0, 0, {"stops-after:(no log)"}
    run, failed = None, set()
    for line in lines:
        m = SUMMARY.match(line)
        if m:
            run = int(m.group(2))
        m = FAILURES.match(line)
        if m:
            failed.update(m.group(1).split())
    if run is not None:
        return run, run - len(failed), failed
    # No summary: the cases started and what failed of them.
    started, passed, last = 0, 0, "(none)"
    for line in lines:
        m = STARTED.match(line)
        if m:
            started += 1
            last = m.group(1)
        if PASSED.search(line):
            passed += 1
        m = EXPECTED.match(line)
        if m:
            failed.add(m.group(1))
        elif line.startswith("Error: "):
            failed.add(last)
    failed.add(f"stops-after:{last}")
    return started, passed, failed


def read_expected(path):
    """{(file, case): reason} of the list; exits on a malformed line."""
    expected = {}
    for number, line in enumerate(path.read_text().splitlines(), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        fields = line.split(None, 3)
        if len(fields) < 4 or fields[2] not in REASONS:
            sys.exit(f"{path}:{number}: want '<file> <case> <reason> <why>', the reason one of {', '.join(REASONS)}")
        expected[(fields[0], fields[1])] = fields[2]
    return expected


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=pathlib.Path, required=True)
    parser.add_argument("--expected", type=pathlib.Path, required=True)
    parser.add_argument("--seconds", type=int, required=True)
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    expected = read_expected(args.expected)

    totals = {mode: [0, 0] for mode in MODES}
    failed = {mode: set() for mode in MODES}  # (file, case)
    for mode in MODES:
        for name in args.files:
            run, passed, cases = read_log(args.runs / mode / name / "log")
            totals[mode][0] += run
            totals[mode][1] += passed
            failed[mode].update((name, case) for case in cases)

    def matches(entry, mode):
        """The failures of mode that a list entry covers."""
        name, pattern = entry
        return [f for f in failed[mode] if f[0] == name and fnmatch.fnmatchcase(f[1], pattern)]

    covered = {mode: {} for mode in MODES}  # failure -> reason
    for entry, reason in expected.items():
        for mode in MODES:
            for f in matches(entry, mode):
                covered[mode][f] = reason
    problems = []
    for name, case in sorted(failed["codec"] - covered["codec"].keys()):
        hint = " (and with the plain engine)" if (name, case) in failed["plain"] else ""
        problems.append(f"{name} {case}: fails with the codec{hint}")
    for f in sorted(failed["plain"]):
        if covered["plain"].get(f) != "engine":
            problems.append(f"{f[0]} {f[1]}: fails with the plain engine")
    selected = set(args.files)
    for entry, reason in sorted(expected.items()):
        if entry[0] not in selected:
            continue
        if not matches(entry, "codec"):
            problems.append(f"{entry[0]} {entry[1]}: listed ({reason}) but passes with the codec")
        elif reason == "engine" and not matches(entry, "plain"):
            problems.append(f"{entry[0]} {entry[1]}: listed as the engine's but passes with the plain engine")

    print(f"sqlite-suite: {len(args.files)} test files in {args.seconds} s")
    for mode in MODES:
        run, passed = totals[mode]
        print(f"  {mode:5}  {run:6d} cases run, {passed:6d} passed, {run - passed:5d} failed")
    slowest = []
    for mode in MODES:
        for name in args.files:
            try:
                seconds = int((args.runs / mode / name / "seconds").read_text())
            except (OSError, ValueError):
                continue
            slowest.append((seconds, f"{name} ({mode})"))
    slowest.sort(reverse=True)
    if slowest:
        print("  slowest: " + ", ".join(f"{what} {seconds} s" for seconds, what in slowest[:3]))
    listed = sum(1 for (name, _) in expected if name in selected)
    print(f"  {listed} failures expected ({args.expected.name})")
    for problem in sorted(set(problems)):
        print(f"  unexpected: {problem}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
