#!/usr/bin/python3
"""Writes the category sections of resources/dat/meihy.dat (the phrase book:
key tol = the number of phrases, keys 1..tol one phrase each) from
duanyu.txt beside this script, after the file's trigram sections, which are
kept as they stand. Rerunning replaces the category sections."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..'))
DAT = os.path.join(ROOT, 'resources', 'dat', 'meihy.dat')
CATEGORIES = ['天气', '求财', '求官', '学业', '婚姻', '词讼', '房屋', '病伤', '行人', '六神', '杂项']


def phrases():
    out, cur = {}, None
    with open(os.path.join(HERE, 'duanyu.txt'), encoding='utf-8') as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith('#'):
                continue
            if line.startswith('[') and line.endswith(']'):
                cur = line[1:-1]
                out[cur] = []
            elif cur is None:
                sys.exit('phrase before any category: ' + line)
            else:
                out[cur].append(line)
    if list(out) != CATEGORIES:
        sys.exit('categories must be, in order: ' + ' '.join(CATEGORIES))
    return out


def main():
    with open(DAT, encoding='utf-8') as f:
        lines = f.read().split('\n')
    kept, skipping = [], False
    for line in lines:
        if line.startswith('[') and line.endswith(']'):
            skipping = line[1:-1] in CATEGORIES
        if not skipping:
            kept.append(line)
    while kept and kept[-1] == '':
        kept.pop()
    for cat, items in phrases().items():
        kept += ['', '[%s]' % cat, 'tol=%d' % len(items)]
        kept += ['%d=%s' % (i, p) for i, p in enumerate(items, start=1)]
    with open(DAT, 'w', encoding='utf-8', newline='\n') as f:
        f.write('\n'.join(kept) + '\n')


if __name__ == '__main__':
    main()
