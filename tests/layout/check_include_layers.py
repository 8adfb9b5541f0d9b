#!/usr/bin/env python3
"""Fails when an include runs from a lower folder of app/ to a higher one.

The order is read from the "Layers" block of the root ARCHITECTURE.md: one
line per layer, top first, folders of one layer side by side. A folder may
include its own files and those of the layers below it; never a layer above,
and never another folder of its own layer (side by side means independent).
Files directly in app/ (the entry point) may include anything. The native
host stands apart: it includes nothing of app/.

Usage: check_include_layers.py [repository root]
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*["<]([A-Za-z0-9_]+)/([^">]+)[">]')
SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.cc')


def read_layers(architecture_path):
    """[[folder, ...], ...] top layer first, from the fenced block after the Layers heading."""
    with open(architecture_path, encoding='utf-8') as f:
        lines = f.read().splitlines()
    in_section = in_block = False
    layers = []
    for line in lines:
        if line.startswith('#'):
            if in_block:
                break
            in_section = line.lstrip('#').strip().lower() == 'layers'
            continue
        if not in_section:
            continue
        if line.strip().startswith('```'):
            if in_block:
                break
            in_block = True
            continue
        if in_block and line.strip():
            layers.append(line.split())
    return layers


def source_files(folder):
    for directory, _, names in os.walk(folder):
        for name in sorted(names):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(directory, name)


def includes(path):
    with open(path, encoding='utf-8', errors='replace') as f:
        for number, line in enumerate(f, 1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1), match.group(1) + '/' + match.group(2)


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', '..'))
    app = os.path.join(root, 'app')
    architecture = os.path.join(root, 'ARCHITECTURE.md')
    problems = []

    layers = read_layers(architecture) if os.path.isfile(architecture) else []
    if not layers:
        print(f'{architecture}: no "Layers" section with a fenced block of folder names')
        return 1
    level = {}
    for index, layer in enumerate(layers):
        for folder in layer:
            if folder in level:
                problems.append(f'ARCHITECTURE.md: {folder} is placed on two layers')
            level[folder] = index

    folders = sorted(name for name in os.listdir(app) if os.path.isdir(os.path.join(app, name)))
    for folder in folders:
        has_sources = any(True for _ in source_files(os.path.join(app, folder)))
        if has_sources and folder not in level:
            problems.append(f'app/{folder} holds sources but has no layer in ARCHITECTURE.md')
    for folder in level:
        if folder not in folders:
            problems.append(f'ARCHITECTURE.md places {folder}, which is not a folder of app/')

    checked = 0
    for folder in folders:
        if folder not in level:
            continue
        for path in source_files(os.path.join(app, folder)):
            for number, target, included in includes(path):
                if target == folder or target not in level:
                    continue
                checked += 1
                where = f'{os.path.relpath(path, root)}:{number} includes "{included}"'
                if level[target] < level[folder]:
                    problems.append(f'{where}: {target} sits above {folder}')
                elif level[target] == level[folder]:
                    problems.append(f'{where}: {target} sits beside {folder} on one layer')

    host = os.path.join(root, 'tandrel-native-host')
    if os.path.isdir(host):
        for path in source_files(host):
            for number, target, included in includes(path):
                if target in level:
                    problems.append(
                        f'{os.path.relpath(path, root)}:{number} includes "{included}": the native host stands apart')

    for problem in problems:
        print(problem)
    if problems:
        print(f'{len(problems)} layering problem(s); the order is in ARCHITECTURE.md, section "Layers"')
        return 1
    print(f'{checked} includes across folders, all running downward')
    return 0


if __name__ == '__main__':
    sys.exit(main())
