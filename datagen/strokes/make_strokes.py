#!/usr/bin/env python3
"""Builds the stroke-count table (src/casting/generated/stroke_table.cpp).

Input (Debian package unicode-data, Unicode 15.0):
  /usr/share/unicode/Unihan_IRGSources.txt.bz2          kTotalStrokes, kRSUnicode
  /usr/share/unicode/Unihan_RadicalStrokeCounts.txt.bz2 kRSKangXi
  /usr/share/unicode/Unihan_Variants.txt.bz2            kTraditionalVariant
  /usr/share/unicode/CJKRadicals.txt                    the 214 radicals' unified ideographs
  overrides.tsv (next to this script)                   hand-checked exceptions

Which characters: every two-byte GBK code (lead 0x81-0xFE, trail 0x40-0xFE without 0x7F)
that decodes (Python's gbk codec) to an ideograph with a Unihan stroke count.

The two counts of a character:
  simplified   kTotalStrokes (its first value, the one Unihan gives for zh-Hans);
  traditional  the Kangxi count used in name numerology, counted on the character's
               traditional form (kTraditionalVariant: its first listed form, unless the
               character is listed as its own traditional form; 张 -> 張, 说 -> 說): the
               strokes of the Kangxi radical in its full form plus the residual strokes
               of kRSKangXi; so a character under 氵 counts the radical as 水 (4), under
               艹 as 艸 (6), and a simplified radical is counted in full (龙 -> 龍 212.0 -> 16).
               Without kRSKangXi the first radical/residual pair of kRSUnicode is used, the
               radical read in its full form (a trailing ' dropped). A radical's full-form
               strokes are the kTotalStrokes (last value, zh-Hant) of its unified ideograph
               in CJKRadicals.txt.
  overrides.tsv replaces single counts where the rule gives a value that the program's
  documented behaviour contradicts.

Run:  python3 datagen/strokes/make_strokes.py
The output is deterministic: rerunning it reproduces the committed file byte for byte.
"""
import bz2
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..'))
UNI = sys.argv[1] if len(sys.argv) > 1 else '/usr/share/unicode'
OUT = os.path.join(ROOT, 'src', 'casting', 'generated', 'stroke_table.cpp')

DENSE_FIRST, DENSE_LAST = 0x4E00, 0x9FA5


def unihan(name, fields):
    out = {f: {} for f in fields}
    with bz2.open(os.path.join(UNI, name), 'rt', encoding='utf-8') as f:
        for line in f:
            if line.startswith('#') or not line.strip():
                continue
            cp, field, value = line.rstrip('\n').split('\t', 2)
            if field in out:
                out[field][int(cp[2:], 16)] = value.split()
    return out


def main():
    irg = unihan('Unihan_IRGSources.txt.bz2', ['kTotalStrokes', 'kRSUnicode'])
    rs = unihan('Unihan_RadicalStrokeCounts.txt.bz2', ['kRSKangXi'])
    variants = unihan('Unihan_Variants.txt.bz2', ['kTraditionalVariant'])['kTraditionalVariant']
    total, rsu, kangxi = irg['kTotalStrokes'], irg['kRSUnicode'], rs['kRSKangXi']

    radical = {}
    with open(os.path.join(UNI, 'CJKRadicals.txt'), encoding='utf-8') as f:
        for line in f:
            line = line.split('#')[0].strip()
            if not line:
                continue
            num, _, ideograph = [x.strip() for x in line.split(';')]
            if num.isdigit():
                radical[int(num)] = int(total[int(ideograph, 16)][-1])
    assert len(radical) == 214, len(radical)

    def traditional_form(cp):
        forms = [int(v[2:], 16) for v in variants.get(cp, [])]
        forms = [f for f in forms if f in kangxi or f in rsu]
        return cp if not forms or cp in forms else forms[0]

    def traditional(cp):
        cp = traditional_form(cp)
        rs_value = (kangxi.get(cp) or rsu.get(cp))[0]
        rad, residual = rs_value.split('.')
        n = radical[int(rad.rstrip("'"))] + int(residual)
        return n if n > 0 else int(total[cp][-1])

    overrides = {}
    with open(os.path.join(HERE, 'overrides.tsv'), encoding='utf-8') as f:
        for line in f:
            if line.startswith('#') or not line.strip():
                continue
            ch, trad, simp = line.rstrip('\n').split('\t')[:3]
            overrides[ord(ch)] = (int(trad), int(simp))

    table = {}
    for lead in range(0x81, 0xFF):
        for trail in range(0x40, 0xFF):
            if trail == 0x7F:
                continue
            try:
                ch = bytes([lead, trail]).decode('gbk')
            except UnicodeDecodeError:
                continue
            cp = ord(ch)
            if len(ch) != 1 or cp not in total:
                continue
            table[cp] = (traditional(cp), int(total[cp][0]))
    for cp, counts in overrides.items():
        assert cp in table, hex(cp)
        table[cp] = counts

    for cp in range(DENSE_FIRST, DENSE_LAST + 1):
        assert cp in table, hex(cp)
    assert all(1 <= t <= 78 and 1 <= s <= 78 for t, s in table.values())

    def enc(n):
        c = chr(ord('0') + n)
        # '?' is escaped so that no "??x" in the literal reads as a trigraph.
        return {'\\': '\\\\', '?': '\\?'}.get(c, c)

    dense = [enc(table[cp][0]) + enc(table[cp][1]) for cp in range(DENSE_FIRST, DENSE_LAST + 1)]
    sparse = sorted(cp for cp in table if not DENSE_FIRST <= cp <= DENSE_LAST)
    differ = sum(1 for t, s in table.values() if t != s)

    lines = [
        '// Generated by datagen/strokes/make_strokes.py from Unicode 15.0 Unihan data; do not edit.',
        '// Stroke counts of every GBK ideograph: traditional (Kangxi radical in full form plus',
        '// residual strokes) and simplified (kTotalStrokes). See stroke_table_SOURCE.md.',
        f'// {len(table)} characters, {differ} with different counts.',
        '#include "casting/StrokeLength.h"',
        '',
        'namespace stroke_data {',
        '',
        f'const char32_t kDenseFirst = 0x{DENSE_FIRST:04X};',
        f'const char32_t kDenseLast = 0x{DENSE_LAST:04X};',
        '// Two characters per code point from kDenseFirst on: traditional, simplified, each',
        "// the count plus '0'.",
        'const char kDense[] =',
    ]
    step = 48  # code points per source line
    for i in range(0, len(dense), step):
        lines.append('    "' + ''.join(dense[i:i + step]) + '"')
    lines[-1] += ';'
    lines.append('')
    lines.append('const StrokeEntry kSparse[] = {')
    for cp in sparse:
        t, s = table[cp]
        lines.append(f'    {{0x{cp:04X}, {t}, {s}}},')
    lines.append('};')
    lines.append('const std::size_t kSparseCount = sizeof(kSparse) / sizeof(kSparse[0]);')
    lines.append(f'const std::size_t kCharacterCount = {len(table)};')
    lines.append('')
    lines.append('}  // namespace stroke_data')
    text = '\n'.join(lines) + '\n'
    with open(OUT, 'w', encoding='utf-8', newline='\n') as f:
        f.write(text)
    print(f'{OUT}: {len(table)} characters, {differ} differ, {len(sparse)} outside the dense block')


if __name__ == '__main__':
    main()
