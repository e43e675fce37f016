#!/usr/bin/env python3
"""Second, independent evaluation of the assessment of a recording.

Reads one fixture file (JSON; or {"fixtures": [...]} for several) and prints the expected results and text as
JSON. The fixture holds the clock ("now", seconds since 1970 UTC), the fixed
offset of local time from UTC ("tz_offset", seconds east, no daylight saving),
optional settings [day start, day end, surge reference, index reference] and
the measurements as [year-2000, month, day, hour, minute, second, systolic,
diastolic, mean, pulse, code].

Single-precision steps are emulated by rounding every result to binary32
(exact for + - * /, since binary64 has more than twice the digits). Powers
are formed by repeated multiplication, as the library does, so that both
sides evaluate the curve with the same roundings.
"""
import json
import struct
import sys


def f32(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]


def f32_div(a, b):
    if b == 0.0:
        if a == 0.0 or a != a:
            return float('nan')
        neg = (a < 0) != (str(b).startswith('-'))
        return float('-inf') if neg else float('inf')
    return f32(a / b)


def days_from_civil(y, m, d):
    # days since 1970-01-01 of a proleptic Gregorian date
    y -= m <= 2
    era = (y if y >= 0 else y - 399) // 400
    yoe = y - era * 400
    doy = (153 * (m + (-3 if m > 2 else 9)) + 2) // 5 + d - 1
    doe = yoe * 365 + yoe // 4 - yoe // 100 + doy
    return era * 146097 + doe - 719468


def civil_from_seconds(secs):
    days, rest = divmod(secs, 86400)
    z = days + 719468
    era = (z if z >= 0 else z - 146096) // 146097
    doe = z - era * 146097
    yoe = (doe - doe // 1460 + doe // 36524 - doe // 146096) // 365
    y = yoe + era * 400
    doy = doe - (365 * yoe + yoe // 4 - yoe // 100)
    mp = (5 * doy + 2) // 153
    d = doy - (153 * mp + 2) // 5 + 1
    m = mp + 3 if mp < 10 else mp - 9
    return (y + (m <= 2), m, d, rest // 3600, rest % 3600 // 60, rest % 60)


class Clock:
    def __init__(self, now, offset):
        self.now = now
        self.offset = offset

    def local_fields(self, secs):
        return civil_from_seconds(secs + self.offset)

    def minute_of_day(self, secs):
        secs = max(secs, 0)
        _, _, _, h, mi, _ = self.local_fields(secs)
        return h * 60 + mi

    def seconds_of_fields(self, y, mo, d, h, mi, s):
        # mktime-like: out-of-range day, hour, minute and second carry over
        total = days_from_civil(y, mo, 1) + d - 1
        secs = total * 86400 + h * 3600 + mi * 60 + s - self.offset
        return secs if secs > 0 else 0

    def repair(self, t):
        ny, nmo, nd, nh, nmi, ns = self.local_fields(self.now)
        y = ny - 2000
        t = list(t)
        changed = 0
        rules = [(0, lambda v: v < y - 10 or v > y, y),
                 (1, lambda v: v < 1 or v > 12, nmo),
                 (2, lambda v: v < 1 or v > 31, nd),
                 (3, lambda v: v > 24, nh),
                 (5, lambda v: v > 60, ns),
                 (4, lambda v: v > 60, nmi)]
        for idx, bad, value in rules:
            if bad(t[idx]):
                t[idx] = value
                changed = 1
        return t, changed


def in_day(m, s, e):
    return 1 if (s <= m < e) or (e >= 1440 and m + 1440 < e) else 0


def least_squares_slope(xs, ys):
    n = len(xs)
    n = (n + 32768) % 65536 - 32768  # count as a signed 16-bit value
    sx = sy = sxy = sxx = 0.0
    for i in range(max(n, 0)):
        sx = f32(sx + f32(float(xs[i])))
        sy = f32(sy + f32(float(ys[i])))
        sxy = f32(sxy + f32(float(xs[i] * ys[i])))
        sxx = f32(sxx + f32(float(xs[i] * xs[i])))
    big_n = f32(float(n))
    top = f32(f32(sx * sy) - f32(big_n * sxy))
    bottom = f32(f32(sx * sx) - f32(big_n * sxx))
    return f32_div(top, bottom)


def choose(n, k):
    r = 1.0
    for i in range(k):
        r *= float(n - i) / float(k - i)
    return r


def power(b, e):
    r = 1.0
    for _ in range(e):
        r *= b
    return r


def bezier(xs, ys, samples):
    n = len(xs)
    if samples < n or n < 2:
        return [0.0] * samples, [0.0] * samples
    deg = n - 1
    coef = [choose(deg, i) for i in range(n)]
    outx, outy = [], []
    for j in range(samples):
        t = float(j) / float(samples - 1)
        u = 1.0 - t
        ax = ay = 0.0
        for i in range(n):
            b = coef[i] * power(t, i) * power(u, deg - i)
            ax += b * xs[i]
            ay += b * ys[i]
        outx.append(ax)
        outy.append(ay)
    return outx, outy


def evaluate(fx):
    clock = Clock(fx['now'], fx.get('tz_offset', 0))
    ds, de, sref, iref = fx.get('settings') or [420, 1320, 35, 0.55]
    iref = f32(iref)
    res = dict(index=0.0, found=0, rise_time=0, rise_start=0, rise_end=0, minutes=0,
               size=0.0, surge=0, msys=0, mdia=0)

    recs = []
    last_valid_time = 0
    for raw in fx['records']:
        t, changed = clock.repair(raw[0:6])
        when = clock.seconds_of_fields(2000 + t[0], *t[1:6])
        sbp, dbp, mbp, _pr, code = raw[6:11]
        bad = (code & 0x7F) != 0 or sbp < 20 or dbp < 10 or mbp < 15
        gap = 0
        if not bad:
            if last_valid_time > 0:
                gap = (when - last_valid_time) & 0xFFFF
            last_valid_time = when
        recs.append(dict(t=when, sbp=sbp, dbp=dbp, mbp=mbp, ok=not bad, gap=gap,
                         day=in_day(clock.minute_of_day(when), ds, de), fixed=changed))

    # morning surge
    wake = next((k for k in range(1, len(recs)) if recs[k]['day'] and not recs[k - 1]['day']), None)
    if wake is not None:
        taken = [recs[wake]] if recs[wake]['ok'] else []
        elapsed = 0
        for r in recs[wake + 1:]:
            if not r['day']:
                break
            if not r['ok']:
                continue
            taken.append(r)
            elapsed += r['gap']
            if elapsed >= 7200:
                break
        if taken:
            def tdiv(a, b):
                q = abs(a) // b
                return q if a >= 0 else -q
            msys = tdiv(sum(r['sbp'] for r in taken), len(taken))
            res['msys'] = msys
            res['mdia'] = tdiv(sum(r['dbp'] for r in taken), len(taken))
            lowest = recs[wake]['sbp'] if recs[wake]['ok'] else 300
            w = wake - 1
            k = wake - 1
            while k >= 0 and not recs[k]['day']:
                if recs[k]['ok'] and recs[k]['sbp'] < lowest:
                    lowest, w = recs[k]['sbp'], k
                k -= 1
            e, f = min(w + 1, wake - 1), max(w - 1, 0)
            if recs[e]['ok'] and recs[w]['ok'] and recs[f]['ok']:
                night = (recs[e]['sbp'] + recs[w]['sbp'] + recs[f]['sbp']) // 3
            elif recs[w]['ok']:
                night = recs[w]['sbp']
            else:
                night = 0
            if night > 0:
                res['surge'] = msys - night

    good = [r for r in recs if r['ok']]
    index = 0.0
    if len(good) > 2:
        index = f32(1.0 - least_squares_slope([r['sbp'] for r in good], [r['dbp'] for r in good]))
        res['index'] = index

    # fastest rise of the mean pressure
    if len(good) > 2:
        pts = []
        i = 0
        while i < len(good):
            slot = good[i]['t'] // 1800
            j = i
            while j < len(good) and good[j]['t'] // 1800 == slot:
                j += 1
            run = good[i:j]
            pts.append([float(good[i]['t']), sum(float(r['mbp']) for r in run) / len(run)])
            i = j
        pts.append([float(good[-1]['t']), float(good[-1]['mbp'])])
        if len(pts) >= 3:
            base = pts[0][0]
            xs = [p[0] - base for p in pts]
            ys = [p[1] for p in pts]
            ys[0] = (ys[0] + ys[1]) / 2
            X, Y = bezier(xs, ys, 240)
            span_hours = int(X[239] - X[0]) // 3600 if X[239] - X[0] >= 0 else -(int(X[0] - X[239]) // 3600)
            step = 240 // span_hours + 1 if span_hours > 1 else 1
            D = [0.0] * 240
            for i in range(step, 240):
                D[i] = Y[i] - Y[i - step]
            secs = lambda i: int(base + X[i])
            minute = lambda i: clock.minute_of_day(secs(i))
            best, top = -1, 0.0
            for i in range(step, 240):
                m = minute(i)
                if m <= ds and m + 1440 > de and D[i] > top:
                    best, top = i, D[i]
            if best >= 0:
                start = None
                for k in range(best, 0, -1):
                    if in_day(minute(k), ds, de):
                        break
                    if (D[k] > 0 and D[k - 1] <= 0) or D[k - 1] > D[k]:
                        start = k
                        res['rise_start'] = secs(k)
                        break
                i = best + 1
                while i < 240 and D[i] > top:
                    best, top = i, D[i]
                    i += 1
                res['rise_time'] = secs(best)
                res['size'] = top
                for j in range(best + 1, 239):
                    if (D[j] > 0 and D[j + 1] <= 0) or D[j + 1] > D[j]:
                        res['rise_end'] = secs(j)
                        if start is not None:
                            res['minutes'] = int(X[j] - X[start]) // 60
                            res['found'] = 1
                        break

    lines = ['血压晨峰：%d mmHg (参考值：<%d mmHg)。' % (res['surge'], sref)]
    _, _, _, rh, rmi, _ = clock.local_fields(max(res['rise_time'], 0))
    if res['found'] == 1:
        lines.append('清晨血压升高最快时间发生在：%.2d:%.2d，血压最大升高值：%.1f mmHg，持续时间：%.2d:%.2d。'
                     % (rh, rmi, res['size'], res['minutes'] // 60, res['minutes'] % 60))
    elif res['rise_time'] > 0 and res['size'] > 0:
        lines.append('清晨血压升高最快时间发生在：%.2d:%.2d，血压最大升高值：%.1f mmHg。' % (rh, rmi, res['size']))
    if index > 0:
        line = '动脉硬化指数（%.2f，参考值：<%.2f）' % (index, iref)
        line += '偏高，提示可能存在动脉硬化。' if index >= iref else '正常。'
        lines.append(line)
    text = ''.join('%d. %s\r\n' % (n + 1, l) for n, l in enumerate(lines))
    res['index'] = repr(res['index'])  # keeps a NaN readable by the test
    res['size'] = repr(res['size'])
    res['utf8'] = text.encode('utf-8').hex()
    res['gbk'] = text.encode('gbk').hex()
    res['repaired'] = [r['fixed'] for r in recs]
    res['gaps'] = [r['gap'] for r in recs]
    res['days'] = [r['day'] for r in recs]
    res['valid'] = [1 if r['ok'] else 0 for r in recs]
    return res


def main():
    with open(sys.argv[1], encoding='utf-8') as fh:
        fx = json.load(fh)
    if 'fixtures' in fx:
        json.dump([evaluate(one) for one in fx['fixtures']], sys.stdout)
    else:
        json.dump(evaluate(fx), sys.stdout)


if __name__ == '__main__':
    main()
