#!/usr/bin/env python3
"""Keeps the coordinator's rooms apart.

    tools/check_coordinator_rooms.py [--root FOLDER]

The coordinator library (kit/coordinator) is one facade over a shared core and feature controllers, each in a folder
of its own:
  - kit/coordinator/core/      the shared core (space context, edit gate, snapshot publisher, canvas history, ...);
  - kit/coordinator/<name>/    one feature controller per folder;
  - kit/coordinator/*          the facade (session_coordinator.h and its sources) and the value types all share.
The script reads the quoted includes of every file under kit/coordinator and reports:
  - a core file that includes the facade's header or a controller;
  - a controller file that includes the facade's header or another controller's files.
The facade includes everything; value-type headers at the top level are free to include. Exits 1 when it reports
anything, and prints the size of the facade's header.
"""

import argparse
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"(kit/coordinator/[^"]+)"', re.MULTILINE)
FACADE_HEADERS = {'kit/coordinator/session_coordinator.h', 'kit/coordinator/session_coordinator_fields.h'}
CORE = 'core'


def room_of(path):
    """The room of a project path under kit/coordinator: 'core', a controller's folder name, or None (top level)."""
    parts = path.split('/')
    if len(parts) > 3 and parts[0] == 'kit' and parts[1] == 'coordinator':
        return parts[2]
    return None


def check(root):
    problems = []
    base = root / 'kit' / 'coordinator'
    for file in sorted(base.rglob('*')):
        if file.suffix not in ('.h', '.cpp') or not file.is_file():
            continue
        path = file.relative_to(root).as_posix()
        room = room_of(path)
        if room is None:
            continue
        for included in INCLUDE.findall(file.read_text(errors='replace')):
            target = room_of(included)
            if included in FACADE_HEADERS:
                problems.append(f'{path}: includes the facade ({included})')
            elif target is not None and target != room and target != CORE:
                what = 'a controller' if room == CORE else 'another controller'
                problems.append(f'{path}: includes {what} ({included})')
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--root', default=pathlib.Path(__file__).resolve().parents[1], type=pathlib.Path)
    args = parser.parse_args()
    problems = check(args.root)
    for problem in problems:
        print(problem)
    header = args.root / 'kit' / 'coordinator' / 'session_coordinator.h'
    if header.exists():
        print(f'facade header: {len(header.read_text().splitlines())} lines')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
