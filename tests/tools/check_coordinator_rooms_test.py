#!/usr/bin/env python3
"""Cases of tools/check_coordinator_rooms.py on small trees of a facade, a core, two controllers and stray files."""

import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / 'tools'))
import check_coordinator_rooms  # noqa: E402


class CheckCoordinatorRoomsTest(unittest.TestCase):
    def run_check(self, files):
        """`files`: project path -> the project paths it includes."""
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            for path, includes in files.items():
                (root / path).parent.mkdir(parents=True, exist_ok=True)
                (root / path).write_text(''.join(f'#include "{name}"\n' for name in includes) + '#include <QObject>\n')
            return check_coordinator_rooms.check(root)

    FACADE = 'kit/coordinator/session_coordinator.h'
    TYPES = 'kit/coordinator/session_coordinator_types.h'
    CORE = 'kit/coordinator/core/publisher.h'
    WATCH = 'kit/coordinator/watching/watching.h'
    EDIT = 'kit/coordinator/editing/editing.h'
    FIELD_TYPES = 'kit/coordinator/session_coordinator_field_types.h'
    STRAY = 'kit/coordinator/group_reflow.h'

    # Each case: the file under test, what it includes, and the problems expected (each matched by its start).
    CASES = [
        ('the facade includes every room', FACADE, [CORE, WATCH, EDIT], []),
        ('a controller uses the core, its own files and the shared types', WATCH,
         [CORE, TYPES, 'kit/coordinator/watching/watch_flow.h', 'kit/base/clock.h'], []),
        ('a controller includes another controller', WATCH, [EDIT], [f'{WATCH}: includes another controller']),
        ('a controller includes the facade', EDIT, [FACADE], [f'{EDIT}: includes the facade']),
        ('a controller includes the facade table', EDIT, ['kit/coordinator/session_coordinator_fields.h'],
         [f'{EDIT}: includes the facade']),
        ('the core includes a controller', CORE, [WATCH], [f'{CORE}: includes a controller']),
        ('the core includes the facade', CORE, [FACADE], [f'{CORE}: includes the facade']),
        ('the core uses the shared types', CORE, [TYPES], []),
        ('a file at the top level that is not the facade\'s', STRAY, [], [f'{STRAY}: sits at the top level']),
        ('a controller includes a file at the top level', WATCH, [STRAY],
         [f'{STRAY}: sits at the top level', f'{WATCH}: includes the facade']),
        ('a controller includes the facade\'s part host', WATCH, ['kit/coordinator/session_coordinator_part_host.h'],
         [f'{WATCH}: includes the facade']),
        ('the canvas verbs span the parts', 'kit/coordinator/canvas_actions.cpp', [FACADE, WATCH, EDIT], []),
        ('the shared types use the core and one another', FIELD_TYPES, [CORE, TYPES], []),
        ('the shared types include a controller', FIELD_TYPES, [WATCH],
         [f'{FIELD_TYPES}: a shared value type includes a controller']),
        ('the shared types include the facade', FIELD_TYPES, [FACADE],
         [f'{FIELD_TYPES}: a shared value type includes the facade']),
    ]

    def test_cases(self):
        for name, path, includes, expected in self.CASES:
            with self.subTest(name):
                files = {path: includes}
                for included in includes:
                    files.setdefault(included, [])
                problems = self.run_check(files)
                self.assertEqual(len(problems), len(expected), problems)
                for problem, start in zip(problems, expected):
                    self.assertTrue(problem.startswith(start), problem)


if __name__ == '__main__':
    unittest.main()
