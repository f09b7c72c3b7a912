#!/usr/bin/python3
"""Builds resources/text/strings/lingqi.tsv: the 125 oracles of the Lingqi
jing, strings 8000 + 25u + 5m + l for the counts u, m, l (0..4) of the upper,
middle and lower pieces that show their mark, each stored as
"<100u + 10m + l>=<oracle>" with the oracle's lines joined by CR LF.

Input: the Kanseki Repository digitisation (KR3g0028, traditional characters,
mandoku markup) in /work/shared/data/lingqijing-kanripo/ or the folder given
as the first argument.  Also writes tests/fixtures/lingqi_source.tsv (each
figure's source heading and poem, untouched) so the tests can check every
oracle against its entry without the source.  Output is deterministic.  Needs
Debian's opencc (t2s.json).
"""
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..'))
SRC = sys.argv[1] if len(sys.argv) > 1 else '/work/shared/data/lingqijing-kanripo'
OUT = os.path.join(ROOT, 'resources', 'text', 'strings', 'lingqi.tsv')
FIXTURE = os.path.join(ROOT, 'tests', 'fixtures', 'lingqi_source.tsv')

DIGIT = {'一': 1, '二': 2, '三': 3, '四': 4}
# Entity references of the digitisation for characters it could not encode.
# KR0666 stands in 婚_ throughout (婚姻); KR1131 in 無與為_ is read as 偶.
ENTITIES = {'&KR0666;': '姻', '&KR1131;': '偶'}
# Variant forms opencc keeps, written in their usual simplified form; the
# program's texts stay within GBK.
VARIANTS = {'隂': '阴', '㓙': '凶', '㐫': '凶', '觧': '解', '冝': '宜', '兊': '兑', '𡨕': '寂',
            '𠖇': '冥', '㣲': '微', '㝎': '定', '炁': '气', '䕶': '护', '䝉': '蒙', '㑹': '会',
            '嵗': '岁', '寕': '宁', '乗': '乘', '髙': '高', '逺': '远', '宻': '密', '隠': '隐',
            '蠺': '蚕', '鬬': '斗', '徳': '德', '恱': '悦', '滛': '淫', '懽': '欢', '陻': '堙',
            '䇿': '策', '鷄': '鸡', '氷': '冰', '纉': '缵', '㨗': '捷', '㓜': '幼', '㸔': '看',
            '𤣥': '玄', '㝠': '冥', '㦸': '戟', '㳺': '游', '𣺌': '渺', '\U0002F80F': '兔', '𤓰': '瓜',
            '㴞': '滔', '䕃': '荫', '䑓': '台', '㡬': '几', '㧞': '拔', '䧟': '陷', '䑕': '鼠', '䟽': '疏',
            '黒': '黑', '黙': '默', '妬': '妒'}
LABELS = ('象曰', '顔曰', '何曰', '陳曰', '劉曰')
HEAD = re.compile(r'^第[一二三四五六七八九十百零]+(.+?卦)\((.+?)/(.+?)\)((?:[一二三四]上)?(?:[一二三四]中)?(?:[一二三四]下)?)(.*)$')


def opencc_t2s(text):
    res = subprocess.run(['opencc', '-c', 't2s.json'], input=text.encode('utf-8'),
                         stdout=subprocess.PIPE, check=True)
    return res.stdout.decode('utf-8')


def source_lines():
    for name in ('KR3g0028_001.txt', 'KR3g0028_002.txt'):
        with open(os.path.join(SRC, name), encoding='utf-8') as f:
            for raw in f:
                if raw.startswith('#'):
                    continue
                line = re.sub(r'<pb:[^>]*>', '', raw).replace('¶', '').rstrip('\n')
                for k, v in ENTITIES.items():
                    line = line.replace(k, v)
                # the edition's title and end-of-volume lines
                if re.match('^[　 ]*(欽定四庫全書|靈棋經|靈棋卦斷)', line):
                    continue
                if line.strip('　 '):
                    yield line


def entries():
    """(heading line, [body lines]) in source order; continuation lines joined."""
    out = []
    for line in source_lines():
        if line.startswith('第') and '卦(' in line or line == '純隂鏝卦':
            out.append([line, []])
        elif not out:
            continue  # the volume's title lines
        elif line.startswith('　　') and out[-1][1] and line.lstrip('　')[:2] not in ('詩曰', '又曰'):
            # a poem's second couplet keeps its verse break
            sep = '　' if out[-1][1][-1][:2] in ('詩曰', '又曰') else ''
            out[-1][1][-1] += sep + line.strip('　')
        else:
            out[-1][1].append(line.strip('　'))
    return out


def counts(figure):
    u = m = l = 0
    for num, pos in re.findall(r'([一二三四])([上中下])', figure):
        if pos == '上':
            u = DIGIT[num]
        elif pos == '中':
            m = DIGIT[num]
        else:
            l = DIGIT[num]
    return u, m, l


def poem(line):
    # "詩曰　a　b" and its continuation "c　d" were joined by entries()
    verses = [v for v in re.split('[　 ]+', line[2:]) if v]
    return verses


def build(heading, body):
    if heading == '純隂鏝卦':
        code, lines = (0, 0, 0), ['純隂鏝卦', '十二棋皆覆無字']
    else:
        m = HEAD.match(heading)
        if not m:
            sys.exit('cannot read heading: ' + heading)
        name, note, place, figure, image = m.groups()
        code = counts(figure)
        num = heading[1:heading.index(name)]
        lines = ['第%s %s（%s，%s）' % (num, name, note, place), '%s　%s' % (figure, image)]
    poems = []  # (label, verses): the poem and any further one ("又曰")
    for b in body:
        if b.startswith('詩曰') or (poems and b.startswith('又曰')):
            poems.append((b[:2], poem(b)))
        elif b[:2] in LABELS:
            lines.append(b[:2] + '：' + b[2:])
        elif poems:
            sys.exit('text after the poem of %s: %s' % (heading, b))
        else:
            lines.append(b)
    if not poems:
        sys.exit('no poem in ' + heading)
    for label, verses in poems:
        if len(verses) < 2:
            sys.exit('poem of %s has %d verses' % (heading, len(verses)))
        text = ''.join(v + ('。' if i == len(verses) - 1 else '；' if i % 2 else '，') for i, v in enumerate(verses))
        lines.append(label + '：' + text)
    return code, lines, poems[0][1]


# opencc maps a lone 乾 to 干 (dry); here it names the trigram, so it is
# shielded from the conversion.
SHIELD = '\ue000'


def simplify(text):
    s = opencc_t2s(text.replace('乾', SHIELD)).replace(SHIELD, '乾')
    for k, v in VARIANTS.items():
        s = s.replace(k, v)
    return s


def main():
    es = entries()
    if len(es) != 125:
        sys.exit('expected 125 entries, found %d' % len(es))
    figures = {}
    for heading, body in es:
        code, lines, verses = build(heading, body)
        if code in figures:
            sys.exit('figure %s given twice (%s)' % (code, heading))
        figures[code] = (heading, lines, verses)
    # One conversion for all texts keeps the run fast.
    keys = sorted(figures)
    sep = '\n#####\n'
    joined = sep.join('\r\n'.join(figures[k][1]) for k in keys)
    simple = simplify(joined).split(sep)
    if len(simple) != len(keys):
        sys.exit('the conversion changed the number of texts')
    rows = ['# The 125 oracles of the Lingqi jing (灵棋经), strings 8000 + 25u + 5m + l.',
            '# Generated by datagen/lingqi/make_lingqi.py from the Kanseki Repository text',
            '# KR3g0028 (CC BY-SA 4.0); see SOURCES.md. Escapes: \\r \\n \\t \\\\.']
    fixture = ['# code<TAB>source heading<TAB>source poem (traditional, as in KR3g0028)']
    for k, text in zip(keys, simple):
        u, m, l = k
        bad = sorted({c for c in text if not gbk(c)})
        if bad:
            sys.exit('characters outside GBK in %s: %s' % (k, ' '.join('%s U+%04X' % (c, ord(c)) for c in bad)))
        rows.append('%d\t%d=%s' % (8000 + 25 * u + 5 * m + l, 100 * u + 10 * m + l,
                                     text.replace('\\', '\\\\').replace('\r', '\\r').replace('\n', '\\n')))
        fixture.append('%d\t%s\t%s' % (100 * u + 10 * m + l, figures[k][0], '　'.join(figures[k][2])))
    rows.sort(key=lambda r: (r.startswith('#') is False, int(r.split('\t')[0]) if not r.startswith('#') else 0))
    with open(OUT, 'w', encoding='utf-8', newline='\n') as f:
        f.write('\n'.join(rows) + '\n')
    with open(FIXTURE, 'w', encoding='utf-8', newline='\n') as f:
        f.write('\n'.join(fixture) + '\n')
    print('wrote %d oracles' % len(keys))


def gbk(c):
    try:
        c.encode('gbk')
        return True
    except UnicodeEncodeError:
        return False


if __name__ == '__main__':
    main()
