#!/usr/bin/env python3
# Checks that every relative link of the Markdown pages (README, CONTRIBUTING,
# docs/) names a file that exists and, after "#", one of its headings.
import os
import re
import sys

os.chdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

def slug(h):
    h = h.strip().lower()
    h = re.sub(r'[^\w\- ]', '', h)
    return h.replace(' ', '-')
bad = 0
files = ['README.md', 'CONTRIBUTING.md'] + ['docs/' + f for f in os.listdir('docs') if f.endswith('.md')]
for f in files:
    if not os.path.exists(f): continue
    txt = open(f, encoding='utf-8').read()
    for m in re.finditer(r'\]\(([^)\s]+)\)', txt):
        link = m.group(1)
        if link.startswith('http'): continue
        path, _, anchor = link.partition('#')
        target = os.path.normpath(os.path.join(os.path.dirname(f), path)) if path else f
        if not os.path.exists(target):
            print(f'{f} : lien vers un fichier absent : {link}'); bad += 1; continue
        if anchor:
            heads = [slug(l.lstrip('#')) for l in open(target, encoding='utf-8') if l.startswith('#')]
            if anchor not in heads:
                print(f'{f} : lien vers un titre absent : {link}'); bad += 1
if not bad:
    print(f'Liens de la documentation : tous résolus ({len(files)} pages).')
sys.exit(1 if bad else 0)
