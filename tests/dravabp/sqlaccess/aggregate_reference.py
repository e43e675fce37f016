"""Reference values of the aggregate SQL functions for the groups of table t
(g, x) of a database: variance and stdev from Python's statistics module, mode
by counting, and median and quartiles by brute force over the percentile
definition: the mean of the distinct values v with b + c >= p and n - b >= n - p,
where b values lie below v, c equal v, n is the count and p the point."""
import collections
import sqlite3
import statistics
import sys


def percentile(values, point, integer):
    n = len(values)
    picked = []
    for v in sorted(set(values)):
        below = sum(1 for w in values if w < v)
        same = sum(1 for w in values if w == v)
        if below + same >= point and n - below >= n - point:
            picked.append(v)
    if integer and len(picked) == 1:
        return picked[0]
    return sum(picked) / len(picked)


def mode(values):
    counts = collections.Counter(values)
    best = max(counts.values())
    winners = [v for v, c in counts.items() if c == best]
    return winners[0] if len(winners) == 1 else None


def show(value):
    if value is None:
        return "null"
    if isinstance(value, int):
        return "i:%d" % value
    return "r:%.17g" % value


def main():
    db = sqlite3.connect(sys.argv[1])
    groups = collections.OrderedDict()
    for g, x in db.execute("SELECT g, x FROM t ORDER BY g, rowid"):
        groups.setdefault(g, [])
        if x is not None:
            groups[g].append(x)
    for g, values in groups.items():
        n = len(values)
        variance = float(statistics.variance(values)) if n > 1 else 0.0
        stdev = float(statistics.stdev(values)) if n > 1 else 0.0
        row = [show(variance), show(stdev)]
        if n == 0:
            row += ["null"] * 4
        else:
            integer = isinstance(values[0], int)
            if not integer:
                values = [float(v) for v in values]
            row.append(show(mode(values)))
            for point in (n * 0.5, n * 0.25, (n * 3) * 0.25):
                row.append(show(percentile(values, point, integer)))
        print(g, " ".join(row))


main()
