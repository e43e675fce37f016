#!/usr/bin/python3
"""Designs the mains notch tables of the ECG filter chain and writes them as
HolterSource/NotchTables.h.

Each table is a symmetric FIR of odd length in Q15 with a zero at the mains
frequency of the stream its delay line sees. At 500 and 512 Hz a line sees
every 5th sample (50 Hz) or every 4th (60 Hz), so the table is designed for
a fifth or a quarter of the rate. Lengths and phase counts are fixed by the
filter chain, since the chain delay depends on them.

The tables of 125, 250 and 500 Hz are fixed in part: their first four
values, the centre value with both neighbours, and the sum of all values
are given (TELLING below). Only the other values are designed, so that the
table keeps those exactly: the sum stays the given one (a gain at 0 Hz a
little off unity), and the pass band is fitted to that gain. The tables of
128, 256 and 512 Hz are wholly ours, their coefficients summing to exactly
32768.

The design is a weighted least-squares fit to a flat response with a deep,
narrow stop band around the mains frequency, under the exact constraints
of the gain at 0 Hz and H(mains) = 0 (and H'(mains) = 0 below the line's
Nyquist frequency, for a notch a little wider than one point), solved with
numpy/scipy. The result is rounded to Q15. In a wholly designed table the
centre coefficient takes up the rounding of the sum; in a fixed one the
designed values take it up, one unit at a time where it deepens the notch
most, and then pairs of them move by one unit in opposite directions
(keeping the sum) while that brings the response at mains closer to zero.

usage: design_notch.py [output header]
"""
import sys

import numpy as np
from scipy import linalg

# (rate, mains, taps, phases): the lengths and phase counts of the chain.
TABLES = [
    (125, 50, 55, 1), (125, 60, 55, 1),
    (128, 50, 55, 1), (128, 60, 55, 1),
    (250, 50, 101, 1), (250, 60, 121, 1),
    (256, 50, 101, 1), (256, 60, 121, 1),
    (500, 50, 51, 5), (500, 60, 51, 4),
    (512, 50, 51, 5), (512, 60, 51, 4),
]

# (rate, mains): (first four values, centre value with both neighbours, sum).
TELLING = {
    (125, 50): ((-37, 168, -295, 311), (1536, 30866, 1536), 32780),
    (125, 60): ((-165, 248, -332, 414), (1918, 30831, 1918), 32645),
    (250, 50): ((-259, -85, 239, 254), (-272, 31887, -272), 32537),
    (250, 60): ((176, -124, -213, 110), (-46, 32032, -46), 32794),
    (500, 50): ((221, -261, 301, -341), (907, 31859, 907), 32971),
    (500, 60): ((187, -210, 189, -129), (3017, 29702, 3017), 32934),
}

TRANSITION_HZ = 12.0   # pass band ends this far below mains, resumes this far above
STOP_HALF_HZ = 0.6     # half width of the weighted stop band
STOP_WEIGHT = 200.0


# Below, a table of 2m + 1 taps is held as its half q[0..m], q[j] being the
# coefficient j taps from the centre: H(f) = q[0] + 2 sum q[j] cos(2 pi f j / fs).
def basis(f, fs, k):
    row = 2.0 * np.cos(2.0 * np.pi * np.outer(np.atleast_1d(f), k) / fs)
    row[:, 0] = 1.0
    return row


def slope_row(f, fs, k):
    slope = -2.0 * 2.0 * np.pi * k / fs * np.sin(2.0 * np.pi * f * k / fs)
    slope[0] = 0.0
    return slope


def fit(fs, f0, m, gain, fixed):
    """Least-squares half table with the values of fixed ({j: value}) kept,
    gain at 0 Hz and a zero at f0."""
    nyq = fs / 2.0
    grid = np.linspace(0.0, nyq, 4000)
    desired = np.full_like(grid, gain)
    weight = np.zeros_like(grid)
    weight[grid <= f0 - TRANSITION_HZ] = 1.0
    weight[grid >= f0 + TRANSITION_HZ] = 1.0
    stop = np.abs(grid - f0) <= STOP_HALF_HZ
    weight[stop] = STOP_WEIGHT
    desired[stop] = 0.0
    k = np.arange(m + 1)
    free = [j for j in k if j not in fixed]
    known = np.zeros(m + 1)
    for j, value in fixed.items():
        known[j] = value / 32768.0

    a_all = basis(grid, fs, k)
    a = a_all[:, free] * np.sqrt(weight)[:, None]
    b = (desired - a_all @ known) * np.sqrt(weight)
    rows = [basis(0.0, fs, k)[0], basis(f0, fs, k)[0]]
    values = [gain, 0.0]
    if f0 < nyq * 0.995:
        rows.append(slope_row(f0, fs, k))
        values.append(0.0)
    c = np.array([row[free] for row in rows])
    v = np.array([value - row @ known for row, value in zip(rows, values)])
    n = len(free)
    kkt = np.zeros((n + len(v), n + len(v)))
    kkt[:n, :n] = 2.0 * a.T @ a
    kkt[:n, n:] = c.T
    kkt[n:, :n] = c
    rhs = np.concatenate([2.0 * a.T @ b, v])
    half = known.copy()
    half[free] = linalg.solve(kkt, rhs)[:n]
    return half, free


def design(fs, f0, taps):
    """A wholly designed table summing to 32768."""
    m = taps // 2
    half, _ = fit(fs, f0, m, 1.0, {})
    q = np.round(half * 32768.0).astype(np.int64)
    q[0] += 32768 - (q[0] + 2 * q[1:].sum())
    return np.concatenate([q[:0:-1], q])


def design_around(fs, f0, taps, first, centre, total):
    """A table with the given first four values, centre and neighbours, and
    sum; the others designed."""
    m = taps // 2
    fixed = {0: centre[1], 1: centre[0]}
    for i, value in enumerate(first):
        fixed[m - i] = value
    half, free = fit(fs, f0, m, total / 32768.0, fixed)
    q = np.round(half * 32768.0).astype(np.int64)
    for j, value in fixed.items():
        q[j] = value
    at_mains = basis(f0, fs, np.arange(m + 1))[0]

    def residue(table):
        return abs(float(at_mains @ table))

    # The sum, two units per step of a designed value (both halves).
    left = total - int(q[0] + 2 * q[1:].sum())
    assert left % 2 == 0, (fs, f0, total)
    while left != 0:
        unit = 1 if left > 0 else -1
        best = min(free, key=lambda j: abs(at_mains @ q + unit * at_mains[j]))
        q[best] += unit
        left -= 2 * unit
    while True:
        now = residue(q)
        move = None
        for i in free:
            for j in free:
                if i != j:
                    after = abs(at_mains @ q + at_mains[i] - at_mains[j])
                    if after < now - 1e-12:
                        now, move = after, (i, j)
        if move is None:
            break
        q[move[0]] += 1
        q[move[1]] -= 1
    table = np.concatenate([q[:0:-1], q])
    assert table.sum() == total
    assert tuple(table[:4]) == tuple(first) and tuple(table[m - 1:m + 2]) == tuple(centre)
    return table


def response_db(coeffs, fs, f):
    n = np.arange(len(coeffs))
    h = np.abs(np.sum(coeffs * np.exp(-2j * np.pi * f * n / fs))) / 32768.0
    return 20.0 * np.log10(max(h, 1e-12))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "HolterSource/NotchTables.h"
    lines = [
        "// Generated by tools/notchdesign/design_notch.py; do not edit.",
        "// Q15 mains notch tables of the ECG filter chain: symmetric, odd length,",
        "// a zero at the mains frequency of the stream each delay line sees (a",
        "// fifth or a quarter of the rate at 500 and 512 Hz). The tables of 125,",
        "// 250 and 500 Hz keep their given first four values, centre with both",
        "// neighbours and sum; those of 128, 256 and 512 Hz sum to 32768.",
        "#ifndef HOLTERSOURCE_NOTCHTABLES_H",
        "#define HOLTERSOURCE_NOTCHTABLES_H",
        "",
        "#include <cstdint>",
        "",
        "namespace pexolin {",
        "",
    ]
    for rate, f0, taps, phases in TABLES:
        fs = rate / phases
        telling = TELLING.get((rate, f0))
        if telling:
            coeffs = design_around(fs, f0, taps, *telling)
        else:
            coeffs = design(fs, f0, taps)
            assert coeffs.sum() == 32768
        assert len(coeffs) == taps
        assert np.array_equal(coeffs, coeffs[::-1])
        mains = response_db(coeffs, fs, f0)
        passband = [response_db(coeffs, fs, f) for f in (5.0, 10.0, 20.0)]
        assert mains <= -40.0, (rate, f0, mains)
        assert all(abs(p) <= 0.2 for p in passband), (rate, f0, passband)
        print(f"{rate} Hz, {f0} Hz: {taps} taps x {phases}: mains {mains:.1f} dB, "
              f"5/10/20 Hz {passband[0]:+.3f} {passband[1]:+.3f} {passband[2]:+.3f} dB")
        lines.append(f"// {rate} Hz, {f0} Hz mains ({taps} taps, line rate {fs:g} Hz, sum "
                     f"{int(coeffs.sum())}): {mains:.0f} dB at mains")
        lines.append(f"const int32_t kNotch{rate}Hz{f0}[{taps}] = {{")
        for start in range(0, taps, 10):
            row = ", ".join(str(int(v)) for v in coeffs[start:start + 10])
            lines.append(f"    {row},")
        lines.append("};")
        lines.append("")
    lines += ["}  // namespace pexolin", "", "#endif", ""]
    with open(out, "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
