#!/usr/bin/python3
"""Builds resources/text/strings/classic.tsv: the Zhouyi statement, Tuan and
Xiang commentaries of every hexagram, and each line statement with its small
Xiang commentary, numbered 100 + 7n + k with n in palace order.

Input: the Kanseki Repository digitisation (KR1a0001, traditional characters,
mandoku markup) in /work/shared/data/zhouyi-kanripo/ or the folder given as
the first argument.  Output is deterministic: rerunning gives the same file
byte for byte.  Needs Debian's opencc (t2s.json).

Entry layout:
  k = 0: "<name>：<statement>y彖曰：<tuan>y象曰：<great image>"
  k = 1..6: "<line label>：<line statement>y象曰：<small image>"
The extra 用九 / 用六 texts of 乾 and 坤 are not stored; the program adds them.
"""
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..'))
SRC = sys.argv[1] if len(sys.argv) > 1 else '/work/shared/data/zhouyi-kanripo'
OUT = os.path.join(ROOT, 'resources', 'text', 'strings', 'classic.tsv')
CONSTANTS = os.path.join(ROOT, 'src', 'common', 'Constants.h')

TRIGRAM_IMAGE = {'乾': '天', '兑': '泽', '离': '火', '震': '雷',
                 '巽': '风', '坎': '水', '艮': '山', '坤': '地'}

LINE_LABEL = re.compile(r'^(初[九六]|[九六][二三四五]|上[九六]|用[九六])[、：，](.*)$')

# Editorial punctuation: the base edition runs these phrases together; the
# program's reading pauses them as the received punctuated texts do.
PUNCTUATION_FIXES = {
    ('乾', 0): ('元亨，利贞。', '元亨利贞。'),
    ('乾', 1): ('潜龙勿用。', '潜龙，勿用。'),
}


def palace_names():
    """The 64 long and short names in palace order, read from the program's own table."""
    text = open(CONSTANTS, encoding='utf-8').read()

    def table(name):
        m = re.search(name + r'\s*=\s*\{(.*?)\};', text, re.S)
        if not m:
            sys.exit('cannot find %s in %s' % (name, CONSTANTS))
        return re.findall(r'"([^"]+)"', m.group(1))

    longs, shorts = table('kHexagramNames'), table('kHexagramShortNames')
    if len(longs) != 64 or len(shorts) != 64:
        sys.exit('hexagram name tables must have 64 entries')
    return longs, shorts


# opencc maps a lone 乾 to 干 (dry); in this text it is always the hexagram
# name, its doubled form 乾乾 or 乾 (dried meat), so it is shielded from the
# conversion.  Characters whose simplified form lies outside GBK (rare
# analogical simplifications such as 餗 -> U+2B5E7) are shielded too: the
# program's texts stay within GBK, as the printed simplified editions do.
FIXED_SHIELD = '乾'

# Variant forms opencc keeps but the common editions and the program's
# names write in their usual form.
VARIANTS = {'遯': '遁', '勑': '敕', '闚': '窥', '蔾': '藜', '衹': '祗'}


def in_gbk(text):
    try:
        text.encode('gbk')
        return True
    except UnicodeEncodeError:
        return False


def opencc_t2s(text):
    res = subprocess.run(['opencc', '-c', 't2s.json'], input=text.encode('utf-8'),
                         stdout=subprocess.PIPE, check=True)
    return res.stdout.decode('utf-8')


def t2s(text):
    chars = sorted(set(c for c in text if c != '\n'))
    single = opencc_t2s('\n'.join(chars)).split('\n')
    shield = set(FIXED_SHIELD)
    for c, conv in zip(chars, single):
        if not in_gbk(conv):
            if not in_gbk(c):
                sys.exit('character %r has no GBK form' % c)
            shield.add(c)
    marks = {c: chr(0xE000 + i) for i, c in enumerate(sorted(shield))}
    for c, mark in marks.items():
        text = text.replace(c, mark)
    out = opencc_t2s(text)
    for c, mark in marks.items():
        out = out.replace(mark, c)
    for old, new in VARIANTS.items():
        out = out.replace(old, new)
    return out


def paragraphs(path):
    lines = [l for l in open(path, encoding='utf-8').read().split('\n')
             if not l.startswith('#')]
    text = re.sub(r'<pb:[^>]*>', '', '\n'.join(lines))
    paras = [p.replace('¶', '').replace('\n', '').strip()
             for p in re.split(r'\n\s*\n', text)]
    return [p for p in paras if p]


def tidy(s):
    """Modern full-width punctuation without the edition's quotation marks."""
    s = s.replace(' ', '').replace('\u3000', '')
    for ch in '「」『』（）《》':
        s = s.replace(ch, '')
    s = s.replace('、', '，')
    s = re.sub(r'，+', '，', s)
    s = re.sub(r'，([。；！？：])', r'\1', s)
    s = re.sub(r'^，', '', s)
    return s


def parse(path):
    """Returns (short name, lower trigram, upper trigram, blocks) of one file."""
    paras = paragraphs(path)
    name = lower = upper = None
    blocks = []   # (kind, text) with kind S statement, T tuan, X xiang, L line, W wenyan
    for p in paras:
        if p.startswith('**'):
            m = re.search(r'《(.+?)第', p)
            name = m.group(1)
            continue
        if lower is None and re.match(r'^[\u4DC0-\u4DFF]', p):
            # the hexagram symbol line, e.g. "䷀乾下乾上" (a few carry a stray symbol first)
            m = re.search(r'(.)下(.)上', p)
            if not m:
                sys.exit('%s: no trigram pair in %r' % (path, p))
            lower, upper = m.group(1), m.group(2)
            continue
        if p.startswith('《彖》曰：'):
            blocks.append(['T', p[len('《彖》曰：'):]])
        elif p.startswith('《象》曰：'):
            blocks.append(['X', p[len('《象》曰：'):]])
        elif p.startswith('《文言》'):
            blocks.append(['W', p])
        elif LINE_LABEL.match(p):
            blocks.append(['L', p])
        elif not blocks and p.startswith('《'):
            blocks.append(['S', p])
        elif blocks:
            # a page break inside a paragraph: continue the previous block
            blocks[-1][1] += p
        else:
            sys.exit('%s: unexpected paragraph %r' % (path, p[:20]))
    return name, lower, upper, blocks


def split_qian_xiang(text):
    """乾 keeps its great image and all small images in one block: one sentence each."""
    parts = [s + '。' for s in text.split('。') if s]
    if len(parts) != 8:
        sys.exit('乾: expected 8 image sentences, got %d' % len(parts))
    return parts[0], parts[1:7]


def build(path):
    name, lower, upper, blocks = parse(path)
    kinds = ''.join(k for k, _ in blocks if k != 'W')
    stmt = [t for k, t in blocks if k == 'S']
    tuan = [t for k, t in blocks if k == 'T']
    if len(stmt) != 1 or len(tuan) != 1:
        sys.exit('%s: statement/tuan count' % path)
    lines = []
    if kinds.startswith('SLLLLLLLTX'):                # 乾: lines first, one image block
        great, small = split_qian_xiang([t for k, t in blocks if k == 'X'][0])
        line_texts = [t for k, t in blocks if k == 'L'][:6]
        lines = list(zip(line_texts, small))
    else:
        if not kinds.startswith('STX' + 'LX' * 6):
            sys.exit('%s: unexpected layout %s' % (path, kinds))
        great = blocks[2][1]
        for i in range(6):
            lines.append((blocks[3 + 2 * i][1], blocks[4 + 2 * i][1]))
    m = re.match(r'^《(.+?)》[，、：]?(.*)$', stmt[0])
    statement_name, statement = m.group(1), m.group(2)
    head = '%s：%s' % (statement_name, statement)
    entries = [head + 'y彖曰：' + tuan[0] + 'y象曰：' + great]
    for ltext, xiang in lines:
        lm = LINE_LABEL.match(ltext)
        entries.append('%s：%s' % (lm.group(1), lm.group(2)) + 'y象曰：' + xiang)
    return name, lower, upper, entries


def main():
    longs, shorts = palace_names()
    raw = []
    for kw in range(1, 65):
        raw.append(build(os.path.join(SRC, 'KR1a0001_%03d.txt' % kw)))
    # One opencc call for everything keeps the run fast and deterministic.
    sep = '\n'
    flat = []
    for name, lower, upper, entries in raw:
        flat += [name, lower, upper] + entries
    conv = t2s(sep.join(flat)).split(sep)
    if len(conv) != len(flat):
        sys.exit('opencc changed the number of lines')
    by_palace = {}
    pos = 0
    for _ in raw:
        name, lower, upper = conv[pos:pos + 3]
        entries = [tidy(e) for e in conv[pos + 3:pos + 10]]
        pos += 10
        short = name[1:] if name == '习坎' else name
        if short not in shorts:
            sys.exit('unknown hexagram name %s' % name)
        n = shorts.index(short)
        # the trigram pair must agree with the palace-order long name
        long_name = longs[n]
        expect = (upper + '为' + TRIGRAM_IMAGE[upper]) if upper == lower \
            else TRIGRAM_IMAGE[upper] + TRIGRAM_IMAGE[lower] + short
        if long_name != expect:
            sys.exit('%s: trigrams %s/%s do not give %s' % (name, lower, upper, long_name))
        if n in by_palace:
            sys.exit('duplicate hexagram %s' % name)
        by_palace[n] = entries
    for (short, k), (old, new) in PUNCTUATION_FIXES.items():
        n = shorts.index(short)
        if old not in by_palace[n][k]:
            sys.exit('punctuation fix for %s %d no longer applies' % (short, k))
        by_palace[n][k] = by_palace[n][k].replace(old, new, 1)
    out = ['# Zhouyi statements, Tuan and Xiang commentaries, line statements and small Xiang.',
           '# Generated by datagen/classic/make_classic.py from the Kanseki Repository text',
           '# KR1a0001 (CC BY-SA 4.0); see resources/text/SOURCES.md. Do not edit by hand.',
           '# id = 100 + 7n + k, n in palace order; k = 0 statement, k = 1..6 lines 1..6.']
    for n in range(64):
        for k, e in enumerate(by_palace[n]):
            if '\t' in e or '\n' in e or '\r' in e or '\\' in e:
                sys.exit('control character in %d' % (100 + 7 * n + k))
            out.append('%d\t%s' % (100 + 7 * n + k, e))
    data = '\n'.join(out) + '\n'
    with open(OUT + '.tmp', 'w', encoding='utf-8', newline='\n') as f:
        f.write(data)
    os.replace(OUT + '.tmp', OUT)
    print('wrote %s (%d entries)' % (OUT, 64 * 7))


if __name__ == '__main__':
    main()
