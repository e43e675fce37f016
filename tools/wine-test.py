#!/usr/bin/env python3
"""Runs one Windows test program under wine for CTest, with one rerun rule.

    wine-test.py WINE PROGRAM [ARGS...]

Wine 8 now and then kills a process that exits while one of its threads is
still starting: the process dies by SIGSEGV inside wine's own signal
handling, after everything the program printed. tools/wine-exit-race.c shows
it without any of our code. Only that case is run once more: wine died by
SIGSEGV, and the program had printed GoogleTest's complete summary of a run
that passed. Any other failure, a crash before the summary or a summary
with a failed test among them, fails at once, as does a second crash.

The program's output goes to files, not pipes, so that a wine process left
behind holding them does not keep CTest waiting; they are copied to this
script's own streams once wine has exited.
"""
import re
import signal
import subprocess
import sys
import tempfile

# The closing lines of a GoogleTest run that passed.
RAN = re.compile(rb"^\[==========\] \d+ tests? from \d+ test (suites?|cases?) ran\.", re.M)
PASSED = re.compile(rb"^\[  PASSED  \] \d+ tests?\.", re.M)
FAILED = re.compile(rb"^\[  FAILED  \] ", re.M)


def run(command):
    """Runs command once; returns its exit status (negative: the signal)
    and its standard output, both streams copied to ours."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        status = subprocess.call(command, stdout=out, stderr=err)
        for stream, ours in ((out, sys.stdout.buffer), (err, sys.stderr.buffer)):
            stream.seek(0)
            ours.write(stream.read())
            ours.flush()
        out.seek(0)
        return status, out.read()


def exit_race(status, output):
    """Whether this is wine's crash at exit after a passed run's summary."""
    if status != -signal.SIGSEGV:
        return False
    ran = list(RAN.finditer(output))
    return bool(ran) and PASSED.search(output, ran[-1].end()) is not None and FAILED.search(output) is None


def exit_with(status):
    if status < 0:
        # Die by the same signal, so that CTest reports it as such.
        signal.signal(-status, signal.SIG_DFL)
        signal.raise_signal(-status)
    sys.exit(status)


def main():
    command = sys.argv[1:]
    if len(command) < 2:
        sys.exit("usage: wine-test.py WINE PROGRAM [ARGS...]")
    status, output = run(command)
    if exit_race(status, output):
        print("wine-test: wine died by SIGSEGV after the complete summary of a passed run "
              "(its exit race, tools/wine-exit-race.c); running the program once more", file=sys.stderr, flush=True)
        status, _ = run(command)
    exit_with(status)


if __name__ == "__main__":
    main()
