#!/usr/bin/env python3
"""Builds the table of historical Chinese eras (src/calendar/generated/era_table.cpp).

Input:
  /work/shared/data/era-names/authority_time_chinese.sql   DDBC Time Authority Database
      (Dharma Drum, CC BY-SA 3.0): eras from 221 BC to 1912 with their lunar months
  early_reigns.tsv     reigns before the Qin unification (hand-written, see its header)
  personal_names.tsv   rulers' personal names (hand-written, see its header)
Tools: Debian's opencc (t2s.json) for traditional -> simplified characters.

Run:  python3 datagen/eras/make_era_table.py [path/to/authority_time_chinese.sql]
The output is deterministic: rerunning it reproduces the committed file byte for byte.
"""
import collections
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..'))
SQL = sys.argv[1] if len(sys.argv) > 1 else '/work/shared/data/era-names/authority_time_chinese.sql'
OUT = os.path.join(ROOT, 'src', 'calendar', 'generated', 'era_table.cpp')

STEMS = '甲乙丙丁戊己庚辛壬癸'
BRANCHES = '子丑寅卯辰巳午未申酉戌亥'

# Width of the text fields of a row, in display columns (CJK 2, ASCII 1).
FIELD_WIDTH = {'dynasty': 10, 'title': 10, 'name': 30, 'era': 10}


# ---- reading the MySQL dump ----------------------------------------------------
def parse_values(s):
    rows, i, n = [], 0, len(s)
    while i < n:
        if s[i] != '(':
            i += 1
            continue
        i += 1
        row = []
        while True:
            if s[i] == "'":
                i += 1
                buf = []
                while s[i] != "'":
                    if s[i] == '\\':
                        i += 1
                        buf.append({'n': '\n', 'r': '\r', 't': '\t', '0': '\0'}.get(s[i], s[i]))
                    else:
                        buf.append(s[i])
                    i += 1
                i += 1
                row.append(''.join(buf))
            else:
                j = i
                while s[i] not in ',)':
                    i += 1
                v = s[j:i].strip()
                row.append(None if v == 'NULL' else int(v) if re.fullmatch(r'-?\d+', v) else v)
            if s[i] == ',':
                i += 1
                continue
            i += 1  # ')'
            break
        rows.append(row)
    return rows


def read_tables(path):
    with open(path, encoding='utf-8') as f:
        src = f.read()
    tables = collections.defaultdict(list)
    for m in re.finditer(r'^INSERT INTO `(\w+)` VALUES (.*);$', src, re.M):
        tables[m.group(1)].extend(parse_values(m.group(2)))
    return tables


# ---- traditional -> simplified ---------------------------------------------------
def gbk_ok(ch):
    try:
        ch.encode('gbk')
        return True
    except UnicodeEncodeError:
        return False


# Characters outside GBK with a common variant inside it (神䴥 is also written 神麚).
GBK_VARIANTS = {'䴥': '麚'}


def to_simplified(texts):
    """Converts many texts in one opencc run. 乾 of era names stays 乾 (opencc
    turns it into 干 without context), and a character that GBK cannot hold
    keeps its traditional form."""
    uniq = sorted(set(texts))
    joined = '\n'.join(uniq) + '\n'
    res = subprocess.run(['opencc', '-c', 't2s.json'], input=joined.encode('utf-8'),
                         capture_output=True, check=True).stdout.decode('utf-8')
    conv = res.split('\n')[:len(uniq)]
    out = {}
    for t, s in zip(uniq, conv):
        if len(s) != len(t):
            raise SystemExit(f'opencc changed the length of {t!r} -> {s!r}')
        chars = []
        for a, b in zip(t, s):
            if a == '乾':
                b = '乾'
            if not gbk_ok(b) and gbk_ok(a):
                b = a
            chars.append(b)
        out[t] = ''.join(GBK_VARIANTS.get(c, c) for c in chars)
    return out


# ---- years -------------------------------------------------------------------------
def jd_to_year(jd):
    z = jd
    if z >= 2299161:
        c = int((z - 1867216.25) // 36524.25)
        z += 1 + c - c // 4
    z += 1524
    y = int((z - 122.1) // 365.25)
    z -= int(365.25 * y)
    m = int(z // 30.601)
    return y - 4716 if m <= 13 else y - 4715


def cycle_index(gz):
    for i in range(60):
        if STEMS[i % 10] + BRANCHES[i % 12] == gz:
            return i
    raise ValueError(gz)


def year_of(ganzhi, first_jd):
    """The astronomical year of a lunar year: the one with the year's sexagenary
    name that lies nearest its first month (1984 is 甲子)."""
    approx = jd_to_year(first_jd + 180)
    g = cycle_index(ganzhi)
    cands = [y for y in range(approx - 2, approx + 3) if (y - 1984) % 60 == g]
    if len(cands) != 1:
        raise SystemExit(f'ambiguous year for {ganzhi} near {approx}')
    return cands[0]


# ---- ruler titles ---------------------------------------------------------------------
# How the dynasty is written in front of a ruler's title ("汉武帝", "晋元帝").
TITLE_PREFIX = {
    '西汉': '汉', '东汉': '汉', '曹魏': '魏', '孙吴': '吴', '西晋': '晋', '东晋': '晋',
    '刘宋': '宋', '南齐': '齐', '南梁': '梁', '北宋': '宋', '南宋': '宋', '胡夏': '夏',
    '蒙古': '元',
}
# Titles that are already a person's name or a complete title.
NO_PREFIX = {'王莽', '桓玄', '侯景', '翟辽', '翟钊', '段随', '李恂', '兰汗', '张大豫', '刘劭', '元钊',
             '孺子婴', '更始帝', '西楚霸王', '魏武悼天王', '武则天'}
TITLE_FIXES = {'始皇帝': '始皇', '则天皇后': '武则天', '民国纪元': '中华民国'}

# Continuation records whose title names two rulers: the one in brackets reigns in
# the year kept from the predecessor's era ("高祖（惠帝）" is 惠帝 in 高祖12年),
# except where the brackets name the ruler's earlier rank.
BRACKET_RULER_IS_OUTER = {'高祖（汉王）'}


def base_title(raw):
    m = re.fullmatch(r'(.+)（(.+)）', raw)
    if m:
        return m.group(1) if raw in BRACKET_RULER_IS_OUTER else m.group(2)
    return raw


def shown_title(dynasty, title):
    t = TITLE_FIXES.get(title, title)
    m = re.fullmatch(r'(太祖|世宗|成宗)(..王)', t)
    if dynasty == '吴越' and m:
        t = m.group(2)
    if t in NO_PREFIX or t.startswith('慕容') or dynasty == '民国':
        return t
    full = TITLE_PREFIX.get(dynasty, dynasty) + t
    return full if width(full) <= FIELD_WIDTH['title'] else t


def width(s):
    return sum(1 if ord(c) < 0x80 else 2 for c in s)


# ---- hand-written inputs -------------------------------------------------------------
def read_tsv(name):
    with open(os.path.join(HERE, name), encoding='utf-8') as f:
        return [line.rstrip('\n').split('\t') for line in f if line.strip() and not line.startswith('#')]


# ---- building the rows -------------------------------------------------------------------
class Row:
    def __init__(self, first, years, offset, dynasty, title, name, era, order):
        self.first, self.years, self.offset = first, years, offset
        self.dynasty, self.title, self.name, self.era = dynasty, title, name, era
        self.order = order

    @property
    def base(self):
        return self.first - self.offset

    @property
    def last(self):
        return self.first + self.years - 1

    def key(self):
        return (self.dynasty, self.title, self.name, self.era, self.base)


def era_rows(tables):
    dyn_name = {r[0]: r[1] for r in tables['t_dynasty_names'] if r[2] == 0}
    emp_name = {r[0]: r[1] for r in tables['t_emperor_names'] if r[2] == 0}
    emp_dyn = {r[0]: r[1] for r in tables['t_emperor']}
    era_emp = {r[0]: r[1] for r in tables['t_era']}
    era_name = {r[0]: r[1] for r in tables['t_era_names'] if r[2] == 0}
    months = collections.defaultdict(list)
    for m in tables['t_month']:
        months[m[5]].append(m)

    texts = list(dyn_name.values()) + list(emp_name.values()) + list(era_name.values())
    simp = to_simplified(texts)

    names = {tuple(r[:2] + r[3:]): r[2] for r in read_tsv('personal_names.tsv')}

    # Era-specific corrections of the database:
    #  729 (秦二世): its year 37 is 始皇37年, already a year of 始皇帝.
    #  809 (后唐庄宗, 天祐): kept 天祐 until 同光 in 923 (天祐20年); the database
    #      has only the months of 908.
    #  669 (民国): the database has only the last months of 辛亥; the era runs
    #      from 1912 until the present era begins in 1949.
    drop_years = {729: lambda y: y >= 4}
    extend_to = {809: 20}

    raw = []  # (era id, dynasty, ruler title, era name or pseudo name, first, years, offset)
    for eid in sorted(era_emp):
        if eid == 669 or eid not in era_name:  # 民国 below; an unnamed record repeats another
            continue
        ms = [m for m in months[eid] if m[10] == 'S'] or months[eid]  # proleptic only when nothing else
        if eid in drop_years:
            ms = [m for m in ms if not drop_years[eid](m[1])]
        if not ms:
            continue
        emp = era_emp[eid]
        dynasty = simp[dyn_name[emp_dyn[emp]]]
        title = base_title(simp[emp_name[emp]])
        years = sorted(set(m[1] for m in ms))
        if eid in extend_to:
            years = list(range(years[0], extend_to[eid] + 1))
        runs = []
        for y in years:
            if runs and y == runs[-1][1] + 1:
                runs[-1][1] = y
            else:
                runs.append([y, y])
        for y0, y1 in runs:
            m0 = min((m for m in ms if m[1] == y0), key=lambda m: m[6])
            first = year_of(m0[8], m0[6])
            raw.append((eid, dynasty, title, simp[era_name[eid]], first, y1 - y0 + 1, y0 - 1))

    # Reigns without an era name count the ruler's own years; 中元 and 后元 are
    # the second and third counts of 文帝 and 景帝 (and 武帝's last).
    def pseudo_era(title, pseudo):
        t = TITLE_FIXES.get(title, title)
        if pseudo in ('（无年号）', '（失年号）'):
            return t
        if pseudo == '（中元）':
            return t + '中元'
        if pseudo == '（后元）':
            return t + '后元'
        raise SystemExit(f'unknown pseudo era {pseudo}')

    main_pseudo = {}
    for eid, dynasty, title, era, first, years, offset in raw:
        if eid < 1200 and era.startswith('（'):
            main_pseudo[(dynasty, era, first - offset)] = pseudo_era(title, era)

    rows = []
    for eid, dynasty, title, era, first, years, offset in raw:
        if era.startswith('（'):
            # A successor who kept a count without era name continues his
            # predecessor's count, so the count is named after the predecessor.
            pseudo = era
            era = main_pseudo.get((dynasty, pseudo, first - offset)) if eid >= 1200 else None
            if era is None:
                era = pseudo_era(title, pseudo)
        rows.append(Row(first, years, offset, dynasty, shown_title(dynasty, title),
                        names.get((dynasty, title, era), names.get((dynasty, title), '')), era, len(rows)))

    rows.append(Row(1912, 38, 0, '民国', '中华民国', '', '民国', len(rows)))
    return rows


def early_rows(start_order):
    rows = []
    for first_bc, last_bc, offset, dynasty, title, name, era in read_tsv('early_reigns.tsv'):
        first = 1 - int(first_bc)
        rows.append(Row(first, int(first_bc) - int(last_bc) + 1, int(offset), dynasty, title, name, era,
                        start_order + len(rows)))
    return rows


def merge(rows):
    """Joins rows of one ruler and one count that touch or overlap (a count split
    over two records of the database, or begun before the database starts)."""
    groups = collections.OrderedDict()
    for r in rows:
        groups.setdefault(r.key(), []).append(r)
    out = []
    for group in groups.values():
        group.sort(key=lambda r: r.first)
        cur = group[0]
        for r in group[1:]:
            if r.first <= cur.last + 1:
                # Same base year, so the earlier row's offset holds for both.
                cur.years = max(cur.last, r.last) - cur.first + 1
                cur.order = min(cur.order, r.order)
            else:
                out.append(cur)
                cur = r
        out.append(cur)
    return out


def ordered(rows):
    """Grouped by dynasty (dynasties in the order they begin), each dynasty's rows
    by first year, so that a year of several regimes lists them in that order."""
    start = {}
    for r in rows:
        start[r.dynasty] = min(start.get(r.dynasty, r.first), r.first)
    return sorted(rows, key=lambda r: (start[r.dynasty], r.dynasty, r.first, r.order))


def c_string(s):
    return '"' + s.replace('\\', '\\\\').replace('"', '\\"') + '"'


def main():
    tables = read_tables(SQL)
    rows = era_rows(tables)
    rows = merge(early_rows(10000) + rows)
    rows = ordered(rows)
    rows.append(Row(1949, 9999, 1948, '当代', '中国', '', '公历纪元', 0))

    over = []
    for r in rows:
        for field, attr in (('dynasty', 'dynasty'), ('title', 'title'), ('name', 'name'), ('era', 'era')):
            v = getattr(r, attr)
            if width(v) > FIELD_WIDTH[field]:
                over.append(f'{field} {v} ({r.first})')
            v.encode('gbk')
        assert r.years > 0 and r.offset >= 0 and -4712 <= r.first <= 9999
    for o in over:
        print('wider than the record field:', o, file=sys.stderr)

    lines = [
        '// Generated by datagen/eras/make_era_table.py; do not edit.',
        '//',
        '// Historical Chinese eras. Derived from the DDBC Time Authority Database,',
        '// Dharma Drum, CC BY-SA 3.0 (eras 221 BC - 1912), with the reigns before the',
        '// Qin unification after the Xia-Shang-Zhou Chronology Project and the usual',
        '// table of Chinese historical years, and rulers\' personal names from the',
        '// standard histories. This table is licensed CC BY-SA 3.0; see',
        '// era_table_SOURCE.md next to this file.',
        '#include "calendar/EraNames.h"',
        '',
        'namespace {',
        'constexpr EraRow kRows[] = {',
    ]
    for r in rows:
        lines.append('    {%d, %d, %d, %s, %s, %s, %s},' % (
            r.first, r.years, r.offset, c_string(r.dynasty), c_string(r.title), c_string(r.name),
            c_string(r.era)))
    lines += [
        '};',
        '}  // namespace',
        '',
        'std::span<const EraRow> obb_class::Rows() { return kRows; }',
        '',
    ]
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, 'w', encoding='utf-8', newline='\n') as f:
        f.write('\n'.join(lines))
    print(f'{len(rows)} rows -> {os.path.relpath(OUT, ROOT)}')


if __name__ == '__main__':
    main()
