#!/usr/bin/python3
"""Generate the correction digits of the lunar calendar's low-precision era.

Between JD 1947154 (619) and 1960 the day of each new moon and solar term is
found with a short formula; its result is off by a day now and then against
the calendar that was actually in use. This script compares the formula with
published month tables and writes one digit per mean lunation (new moons) and
per twenty-fourth of a tropical year (terms):

    0  the formula's day stands
    1  the calendar's day is one later
    2  the calendar's day is one earlier

Sources (see datagen/lunar/SOURCE.md):
  * DDBC Time Authority Database (CC BY-SA 3.0): the first day of every month
    of the dynasties in the orthodox line, 619 to 1912-02;
  * Debian's python3-lunardate: the month starts from 1912 to 1960.

The term digits: no published table of the days of the Qing terms is at hand,
so a term digit is set only where a month table forces it: where the formula's
principal terms put the leap month elsewhere than the table, the fewest terms
moved by a day that restore the table's leap month are kept. Everything else
is 0 and the formula stands.

Run with the system Python (python3-lunardate installed):
    /usr/bin/python3 datagen/lunar/gen_corrections.py
It rewrites src/calendar/generated/correction_digits.cpp and the test fixture
tests/fixtures/lunar_history_619_1912.csv byte for byte.
"""
import datetime
import math
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..'))
SQL = os.environ.get('HEX_ERA_SQL', '/work/shared/data/era-names/authority_time_chinese.sql')
OUT = os.path.join(ROOT, 'src', 'calendar', 'generated', 'correction_digits.cpp')
HISTORY = os.path.join(ROOT, 'tests', 'fixtures', 'lunar_history_619_1912.csv')

PI = 3.14159265
J2000 = 2451545
NEWMOON_FROM = 1947168.0 - 14      # first JD of the new-moon digits
TERM_FROM = 2322147.76 - 7         # first JD of the term digits
MODERN_FROM = 2436935.0            # 1960-01-01: the full ephemeris from here on
LUNATION = 29.5306
TROPICAL = 365.2422

# The orthodox line of calendars from the Tang on; where two of them give a
# month at nearly the same day, the one listed first wins (the Southern Song
# until its end, the Ming until 1644).
ORTHODOX = ['唐', '武周', '後梁', '後唐', '後晉', '後漢', '後周', '北宋', '南宋', '元', '明', '清']
DDBC_UNTIL = 2419403               # 1912-02-18: after this, lunardate


def floor(x):
    return math.floor(x)


# ---- the short formulas, in the same operation order as the C++ ------------

def new_moon_low(W):
    v = 7771.37714500204
    t = (W + 1.08472) / v
    t -= (-0.0000331 * t * t + 0.10976 * math.cos(0.785 + 8328.6914 * t) + 0.02224 * math.cos(0.187 + 7214.0629 * t)
          - 0.03342 * math.cos(4.669 + 628.3076 * t)) / v + (32 * (t + 1.8) * (t + 1.8) - 20) / 86400 / 36525
    return t * 36525 + 1.0 / 3


def term_low(W):
    v = 628.3319653318
    t = (W - 4.895062166) / v
    t -= (53 * t * t + 334116 * math.cos(4.67 + 628.307585 * t) + 2061 * math.cos(2.678 + 628.3076 * t) * t) / v / 10000000
    L = (48950621.66 + 6283319653.318 * t + 53 * t * t + 334166 * math.cos(4.669257 + 628.307585 * t)
         + 3489 * math.cos(4.6261 + 1256.61517 * t) + 2060.6 * math.cos(2.67823 + 628.307585 * t) * t
         - 994 - 834 * math.sin(2.1824 - 33.75705 * t))
    t -= (L / 10000000 - W) / 628.332 + (32 * (t + 1.8) * (t + 1.8) - 20) / 86400 / 36525
    return t * 36525 + 1.0 / 3


def new_moon_day(idx):
    """Uncorrected day number of the new moon whose digit index is idx."""
    J = NEWMOON_FROM + (idx + 0.5) * LUNATION
    k = floor((J + 14 - 2451551) / LUNATION)
    return floor(new_moon_low(k * (2 * PI)) + 0.5)


def term_day(idx):
    """Uncorrected day number and term number (0 = 春分) of digit index idx."""
    J = TERM_FROM + (idx + 0.5) * TROPICAL / 24
    m = floor((J + 7 - 2451259) / TROPICAL * 24)
    return floor(term_low(m * PI / 12) + 0.5), m


# ---- month tables -------------------------------------------------------------

def sql_rows(table):
    prefix = 'INSERT INTO `%s` VALUES ' % table
    rows = []
    with open(SQL, encoding='utf-8') as f:
        for line in f:
            if not line.startswith(prefix):
                continue
            body = line[len(prefix):].rstrip().rstrip(';')
            for m in re.finditer(r"\(((?:[^()']|'(?:[^'\\]|\\.)*')*)\)", body):
                vals = []
                for v in re.finditer(r"'((?:[^'\\]|\\.)*)'|(-?[0-9.]+|NULL)", m.group(1)):
                    vals.append(v.group(1) if v.group(1) is not None else v.group(2))
                rows.append(vals)
    return rows


def ddbc_months():
    """[(first day JD, leap flag)] of the orthodox line, 619..1912-02."""
    era = {r[0]: r[1] for r in sql_rows('t_era')}
    emperor = {r[0]: r[1] for r in sql_rows('t_emperor')}
    dynasty = {r[0]: r[1] for r in sql_rows('t_dynasty_names') if r[2] == '0'}
    best = {}
    for r in sql_rows('t_month'):
        # id, year, month, month_name, leap_month, era_id, first, last, ganzhi, start_from, status, eclipse
        if r[10] != 'S':
            continue
        name = dynasty[emperor[era[r[5]]]]
        if name not in ORTHODOX:
            continue
        first = int(r[6]) - int(r[9]) + 1    # a month split between two eras
        rank = ORTHODOX.index(name)
        leap = r[4] != '0'
        if first not in best or rank < best[first][0]:
            best[first] = (rank, leap, int(r[2]))
    # Two starts a day or two apart are one month told by two calendars (or
    # a slip of the table): keep the preferred calendar's.
    starts = sorted(best)
    out = []
    for s in starts:
        if s >= DDBC_UNTIL:
            break
        if out and s - out[-1][0] < 15:
            if best[s][0] < best[out[-1][0]][0]:
                out[-1] = (s, best[s][1], best[s][2])
            continue
        out.append((s, best[s][1], best[s][2]))
    return out


def lunardate_months(first_jd, last_jd):
    import lunardate
    out = []
    day = datetime.date(1900, 1, 31)
    end = datetime.date(1961, 3, 1)
    while day <= end:
        ld = lunardate.LunarDate.fromSolarDate(day.year, day.month, day.day)
        if ld.day == 1:
            jd = day.toordinal() + 1721425
            if first_jd <= jd <= last_jd:
                out.append((jd, bool(ld.isLeapMonth), ld.month))
        day += datetime.timedelta(days=1)
    return out


# ---- digits -------------------------------------------------------------------

def new_moon_digits(table_starts):
    n = floor((MODERN_FROM - NEWMOON_FROM) / LUNATION) + 1
    import bisect
    diffs = []
    for idx in range(n):
        low = new_moon_day(idx) + J2000
        i = bisect.bisect_left(table_starts, low - 3)
        near = [s for s in table_starts[i:i + 3] if abs(s - low) <= 3]
        # None: the month is missing from the table.
        diffs.append(min(near, key=lambda s: abs(s - low)) - low if near else None)
    # A table month two or more days from the formula is no slip of a day:
    # the table is off there, and a digit could only give months of 28 or 31
    # days. The whole stretch of disagreeing months around it keeps the
    # formula.
    far = []
    distrust = [False] * n
    for idx, d in enumerate(diffs):
        if d is None or abs(d) < 2:
            continue
        far.append((idx, new_moon_day(idx) + J2000, d))
        a = idx
        while a > 0 and diffs[a - 1]:
            a -= 1
        b = idx
        while b + 1 < n and diffs[b + 1]:
            b += 1
        for k in range(a, b + 1):
            distrust[k] = True
    digits = []
    for idx, d in enumerate(diffs):
        if d is None or distrust[idx] or d == 0:
            digits.append('0')
        else:
            digits.append('1' if d == 1 else '2')
    return ''.join(digits), far, sum(distrust)


def term_digits(months):
    """Term digits forced by the leap months of the table.

    Each lunar year from one winter solstice to the next is laid out as the
    calendar does it (months from the table, terms from the formula); where
    the first month without a principal term is not the table's leap month,
    the smallest set of principal terms moved by a day (one, else two) that
    restores the table's leap month in this year and its neighbours is kept.
    """
    import bisect
    n = floor((MODERN_FROM - TERM_FROM) / (TROPICAL / 24)) + 1
    digits = ['0'] * n
    starts = [m[0] for m in months]
    leaps = {m[0] for m in months if m[1]}

    def term_at(idx):
        d = term_day(idx)[0] + J2000
        c = digits[idx]
        return d + (1 if c == '1' else -1 if c == '2' else 0)

    # Digit indexes of the winter solstices (term 18 counted from 春分).
    solstices = [i for i in range(n) if term_day(i)[1] % 24 == 18 and i + 24 < n]

    def year_state(s0):
        """(computed leap index, table leap index) of the year opening at s0,
        or None when the table does not cover it."""
        terms = [term_at(s0 + i) for i in range(25)]
        k = bisect.bisect_right(starts, terms[0]) - 1
        if k < 0 or k + 15 > len(starts):
            return None
        nm = starts[k:k + 15]
        if any(not 29 <= b - a <= 30 for a, b in zip(nm, nm[1:])):
            return None
        table = 0
        for i in range(1, 14):
            if nm[i] in leaps:
                table = i
        computed = 0
        if nm[13] <= terms[24]:
            computed = 13
            for i in range(1, 13):
                if nm[i + 1] <= terms[2 * i]:
                    computed = i
                    break
        return computed, table

    def year_ok(j):
        st = year_state(solstices[j]) if 0 <= j < len(solstices) else None
        return st is None or st[0] == st[1]

    fixed, unresolved = [], []
    for j, s0 in enumerate(solstices):
        if year_ok(j):
            continue
        principal = [s0 + i for i in range(0, 25, 2)]
        choices = [(i, c) for i in principal if digits[i] == '0' for c in '12']
        done = None
        for size in (1, 2):
            combos = [[a] for a in choices] if size == 1 else \
                [[a, b] for x, a in enumerate(choices) for b in choices[x + 1:] if a[0] != b[0]]
            for combo in combos:
                for i, c in combo:
                    digits[i] = c
                if year_ok(j - 1) and year_ok(j) and year_ok(j + 1):
                    done = combo
                    break
                for i, c in combo:
                    digits[i] = '0'
            if done:
                break
        if done:
            fixed.append((s0, done))
        else:
            unresolved.append(s0)
    return ''.join(digits), fixed, unresolved


def write_history_fixture(months):
    """One line per lunar year of the table from its first month: the Julian
    day of the first day, the month lengths (0 = 29 days, 1 = 30) and the
    position of the leap month (1-based, 0 = none). Years whose months are
    not numbered 1..12 in order (the reforms that moved the first month) and
    years the table leaves incomplete are left out."""
    lines = ['jd,lengths,leap']
    skipped = 0
    i = 0
    while i < len(months) and not (months[i][2] == 1 and not months[i][1]):
        i += 1
    while i < len(months):
        j = i + 1
        while j < len(months) and not (months[j][2] == 1 and not months[j][1]):
            j += 1
        if j >= len(months) or months[j][0] > DDBC_UNTIL:
            break
        year = months[i:j]
        lengths = [b[0] - a[0] for a, b in zip(year, months[i + 1:j + 1])]
        want, leap, ok = 1, 0, True
        for pos, (_, is_leap, number) in enumerate(year):
            if is_leap:
                ok = ok and leap == 0 and number == want - 1
                leap = pos + 1
            else:
                ok = ok and number == want
                want += 1
        ok = ok and want == 13 and all(x in (29, 30) for x in lengths)
        if ok:
            lines.append('%d,%s,%d' % (year[0][0], ''.join('1' if x == 30 else '0' for x in lengths), leap))
        else:
            skipped += 1
        i = j
    with open(HISTORY, 'w', encoding='utf-8', newline='\n') as f:
        f.write('\n'.join(lines) + '\n')
    return len(lines) - 1, skipped


def jd_text(jd):
    return str(datetime.date.fromordinal(int(jd) - 1721425))


def cpp_string(name, text):
    lines = ['const char %s[] =' % name]
    for i in range(0, len(text), 100):
        lines.append('    "%s"' % text[i:i + 100])
    lines[-1] += ';'
    return '\n'.join(lines)


def main():
    ddbc = ddbc_months()
    modern = lunardate_months(DDBC_UNTIL, int(MODERN_FROM) + 60)
    months = ddbc + modern
    starts = [m[0] for m in months]
    nm, far, distrusted = new_moon_digits(starts)
    td, fixed, unresolved = term_digits(months)
    for idx, low, diff in far:
        print('new moon %d (%s): table %+d days' % (idx, jd_text(low), diff), file=sys.stderr)
    print('%d new moons around those keep the formula' % distrusted, file=sys.stderr)
    for s0, combo in fixed:
        for i, c in combo:
            print('term %d (%s) set to %s for the leap month of the year from %s'
                  % (i, jd_text(term_day(i)[0] + J2000), c, jd_text(term_day(s0)[0] + J2000)), file=sys.stderr)
    for s0 in unresolved:
        print('leap month of the year from %s not reached by term corrections'
              % jd_text(term_day(s0)[0] + J2000), file=sys.stderr)
    print('new-moon digits: %d (%d corrected), term digits: %d (%d corrected)' %
          (len(nm), len(nm) - nm.count('0'), len(td), len(td) - td.count('0')), file=sys.stderr)

    kept, skipped = write_history_fixture([m for m in ddbc if m[0] >= NEWMOON_FROM])
    print('history fixture: %d years, %d left out' % (kept, skipped), file=sys.stderr)

    text = '\n'.join([
        '// Generated by datagen/lunar/gen_corrections.py from published month tables',
        '// (DDBC Time Authority Database, CC BY-SA 3.0; python3-lunardate); do not edit.',
        '// 0 = the short formula stands, 1 = one day later, 2 = one day earlier.',
        '#include <string_view>',
        '',
        '#include "calendar/Lunar.h"',
        '',
        'namespace {',
        '// One digit per mean lunation from JD 1947154.',
        cpp_string('kNewMoonDigits', nm),
        '',
        '// One digit per twenty-fourth of a tropical year from JD 2322140.76.',
        cpp_string('kTermDigits', td),
        '}  // namespace',
        '',
        'std::string_view NewMoonCorrectionDigits() { return {kNewMoonDigits, sizeof(kNewMoonDigits) - 1}; }',
        'std::string_view TermCorrectionDigits() { return {kTermDigits, sizeof(kTermDigits) - 1}; }',
        '',
    ])
    with open(OUT, 'w', encoding='utf-8', newline='\n') as f:
        f.write(text)


if __name__ == '__main__':
    main()
