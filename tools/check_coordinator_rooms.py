#!/usr/bin/env python3
"""Keeps the coordinator's rooms apart.

    tools/check_coordinator_rooms.py [--root FOLDER]

The coordinator library (kit/coordinator) is one facade over a shared core and feature controllers, each in a folder
of its own:
  - kit/coordinator/core/      the shared core (space context, edit gate, snapshot publisher, canvas history, the
                               value types and helpers that several parts, the facade or outside callers use);
  - kit/coordinator/<name>/    one feature controller per folder, with the files that only it uses;
  - kit/coordinator/*          the facade alone: session_coordinator.h, its sources, its field table, its part host,
                               its shared value types (FACADE_FILES lists them) and the canvas verbs that span the parts.
The script reads the quoted includes of every file under kit/coordinator and reports:
  - a file at the top level that is not one of the facade's own (it belongs in core/ or in the part that uses it);
  - a core file that includes the facade's headers or a controller;
  - a controller file that includes the facade's headers or another controller's files;
  - a shared value-type header of the facade that includes anything of the coordinator but the core, since every
    room may include it.
The facade includes everything; of its headers, the rooms may include only the shared value types. Exits 1 when it
reports anything, and prints the size of the facade's header.
"""

import argparse
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"(kit/coordinator/[^"]+)"', re.MULTILINE)
BASE = 'kit/coordinator'
CORE = 'core'
# The value types of the facade that the core and every controller may include.
SHARED_TYPES = {
    'session_coordinator_field_types.h',
    'session_coordinator_types.h',
}
# The files that stay at the top level: the facade, its field table and part host, its shared value types, the
# handle that gives views a space's parts, and the canvas verbs that read the whole space through it.
FACADE_FILES = SHARED_TYPES | {
    'CMakeLists.txt',
    'canvas_actions.cpp',
    'canvas_actions.h',
    'session_coordinator.cpp',
    'session_coordinator.h',
    'session_coordinator_agent.cpp',
    'session_coordinator_agent.h',
    'session_coordinator_attachment.cpp',
    'session_coordinator_audit.cpp',
    'session_coordinator_command.cpp',
    'session_coordinator_command.h',
    'session_coordinator_details.cpp',
    'session_coordinator_editing.cpp',
    'session_coordinator_field_types.cpp',
    'session_coordinator_fields.h',
    'session_coordinator_group_ai.cpp',
    'session_coordinator_group_ai.h',
    'session_coordinator_history.cpp',
    'session_coordinator_navigation.cpp',
    'session_coordinator_organize.cpp',
    'session_coordinator_organize.h',
    'session_coordinator_parking_preparation.cpp',
    'session_coordinator_part_host.h',
    'session_coordinator_rebuild.cpp',
    'session_coordinator_search.cpp',
    'session_coordinator_search.h',
    'session_coordinator_related_files.cpp',
    'session_coordinator_relocation.cpp',
    'session_coordinator_relocation.h',
    'session_coordinator_requests.cpp',
    'session_coordinator_selection.cpp',
    'session_coordinator_selection_move.cpp',
    'session_coordinator_tool_dock.cpp',
    'session_coordinator_transfers.cpp',
    'session_coordinator_understanding.cpp',
    'session_coordinator_view_requests.cpp',
    'session_coordinator_watching.cpp',
    'space_parts.cpp',
    'space_parts.h',
}


def room_of(path):
    """The room of a project path under kit/coordinator: 'core', a controller's folder name, or None (top level)."""
    parts = path.split('/')
    if len(parts) > 3 and parts[0] == 'kit' and parts[1] == 'coordinator':
        return parts[2]
    return None


def is_shared_type(path):
    return path.startswith(BASE + '/') and path[len(BASE) + 1:] in SHARED_TYPES


def check_top_level(path, includes):
    """A file at the top level: it must be one of the facade's; a shared value type includes only the core."""
    problems = []
    name = path[len(BASE) + 1:]
    if name not in FACADE_FILES:
        problems.append(f'{path}: sits at the top level but is not the facade\'s; move it into core/ or its part')
    if name in SHARED_TYPES:
        for included in includes:
            target = room_of(included)
            if target is None and not is_shared_type(included):
                problems.append(f'{path}: a shared value type includes the facade ({included})')
            elif target is not None and target != CORE:
                problems.append(f'{path}: a shared value type includes a controller ({included})')
    return problems


def check_room(path, room, includes):
    problems = []
    for included in includes:
        target = room_of(included)
        if target is None and not is_shared_type(included):
            problems.append(f'{path}: includes the facade ({included})')
        elif target is not None and target != room and target != CORE:
            what = 'a controller' if room == CORE else 'another controller'
            problems.append(f'{path}: includes {what} ({included})')
    return problems


def check(root):
    problems = []
    base = root / 'kit' / 'coordinator'
    for file in sorted(base.rglob('*')):
        if file.suffix not in ('.h', '.cpp') or not file.is_file():
            continue
        path = file.relative_to(root).as_posix()
        includes = INCLUDE.findall(file.read_text(errors='replace'))
        room = room_of(path)
        if room is None:
            problems += check_top_level(path, includes)
        else:
            problems += check_room(path, room, includes)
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
