#!/usr/bin/env python3
"""Cases of tools/check_library_links.py on small trees of three libraries: low <- mid <- top."""

import json
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / 'tools'))
import check_library_links  # noqa: E402


class CheckLibraryLinksTest(unittest.TestCase):
    def run_check(self, files, links):
        """`files`: path -> the project paths it includes; `links`: library -> (public, private)."""
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            for path, includes in files.items():
                (root / path).parent.mkdir(parents=True, exist_ok=True)
                text = ''.join(f'#include "{name}"\n' for name in includes) + '#include <QString>\n'
                (root / path).write_text(text)
            manifest = {}
            for name, (public, private) in links.items():
                folder_name = name.replace('kit_', 'kit/').replace('app_', 'app/')
                owned = [path for path in files if path.startswith(folder_name + '/')]
                manifest[name] = {'files': owned, 'public': public, 'private': private}
            (root / 'links.json').write_text(json.dumps(manifest))
            return check_library_links.check(root, check_library_links.load(root / 'links.json'))

    # Every case: top's files (and mid's, where they differ), the links of top and mid, and the problems expected,
    # each matched by its start.
    CASES = [
        ('used through a PUBLIC link of a link is enough',
         {'kit/top/top.cpp': ['kit/top/top.h', 'kit/mid/mid.h', 'kit/low/low.h'], 'kit/top/top.h': [],
          'kit/mid/mid.h': ['kit/low/low.h']},
         ([], ['kit_mid']), (['kit_low'], []), []),
        ('used only through a PRIVATE link of a link',
         {'kit/top/top.cpp': ['kit/mid/mid.h', 'kit/low/low.h'], 'kit/top/top.h': []},
         ([], ['kit_mid']), ([], ['kit_low']), ['kit_top: uses kit_low without linking it']),
        ('linked but never included',
         {'kit/top/top.cpp': ['kit/low/low.h'], 'kit/top/top.h': []},
         ([], ['kit_mid', 'kit_low']), ([], ['kit_low']), ['kit_top: links kit_mid, but none of its files']),
        ('a header includes a PRIVATE link',
         {'kit/top/top.cpp': [], 'kit/top/top.h': ['kit/mid/mid.h']},
         ([], ['kit_mid']), ([], ['kit_low']), ['kit_top: a header includes kit_mid, linked PRIVATE']),
        ('a header includes what only a PRIVATE link brings',
         {'kit/top/top.cpp': ['kit/mid/mid.h'], 'kit/top/top.h': ['kit/low/low.h'],
          'kit/mid/mid.h': ['kit/low/low.h']},
         ([], ['kit_mid']), (['kit_low'], []),
         ['kit_top: a header includes kit_low, linked through a PRIVATE link only']),
        ('a PUBLIC link no header needs',
         {'kit/top/top.cpp': ['kit/mid/mid.h'], 'kit/top/top.h': []},
         (['kit_mid'], []), ([], ['kit_low']), ['kit_top: links kit_mid PUBLIC, but none of its headers']),
        ('a file of no library',
         {'kit/top/top.cpp': ['kit/mid/mid.h', 'kit/stray/stray.h'], 'kit/top/top.h': []},
         ([], ['kit_mid']), ([], ['kit_low']), ['kit_top: kit/top/top.cpp includes kit/stray/stray.h']),
        ('includes next to the file and of files that do not exist',
         {'kit/top/top.cpp': ['top.h', 'kit/top/top.moc', 'kit/mid/mid.h'], 'kit/top/top.h': []},
         ([], ['kit_mid']), ([], ['kit_low']), []),
    ]

    def test_cases(self):
        for name, top_files, top_links, mid_links, expected in self.CASES:
            with self.subTest(name):
                files = {'kit/low/low.h': [], 'kit/low/low.cpp': ['kit/low/low.h'],
                         'kit/mid/mid.h': [], 'kit/mid/mid.cpp': ['kit/mid/mid.h', 'kit/low/low.h'],
                         'kit/stray/stray.h': []}
                files.update(top_files)
                links = {'kit_low': ([], []), 'kit_mid': mid_links, 'kit_top': top_links}
                problems = self.run_check(files, links)
                self.assertEqual(len(problems), len(expected), problems)
                for problem, start in zip(problems, expected):
                    self.assertTrue(problem.startswith(start), f'{problem!r} does not start with {start!r}')

    def test_links_that_reach_up(self):
        files = {'kit/low/low.h': ['kit/mid/mid.h'], 'kit/low/low.cpp': ['app/top/top.h'],
                 'kit/mid/mid.h': ['kit/low/low.h'], 'kit/mid/mid.cpp': [],
                 'app/top/top.h': [], 'app/top/top.cpp': []}
        links = {'kit_low': (['kit_mid'], ['app_top']), 'kit_mid': (['kit_low'], []), 'app_top': ([], [])}
        self.assertEqual(self.run_check(files, links), [
            'kit_low: links app_top of the application',
            'kit_low: links go round in a circle: kit_low -> kit_mid -> kit_low',
        ])

    def test_libraries_kept_apart(self):
        files = {'kit/low/low.h': [], 'kit/low/low.cpp': ['kit/low/low.h'],
                 'kit/mid/mid.h': ['kit/low/low.h'], 'kit/mid/mid.cpp': [],
                 'kit/top/top.h': ['kit/mid/mid.h'], 'kit/top/top.cpp': []}
        links = {'kit_low': ([], []), 'kit_mid': (['kit_low'], []), 'kit_top': (['kit_mid'], [])}
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            for path, includes in files.items():
                (root / path).parent.mkdir(parents=True, exist_ok=True)
                (root / path).write_text(''.join(f'#include "{name}"\n' for name in includes))
            (root / 'links.json').write_text(json.dumps({
                name: {'files': [p for p in files if p.startswith(name.replace('kit_', 'kit/') + '/')],
                       'public': public, 'private': private} for name, (public, private) in links.items()}))
            libraries = check_library_links.load(root / 'links.json')
            cases = [
                ('reached through a link of a link', {'kit_top': {'kit_low'}},
                 ['kit_top: reaches kit_low, which it is kept apart from: kit_top -> kit_mid -> kit_low']),
                ('reached directly', {'kit_mid': {'kit_low', 'kit_top'}},
                 ['kit_mid: reaches kit_low, which it is kept apart from: kit_mid -> kit_low']),
                ('not reached, and libraries not built', {'kit_low': {'kit_top'}, 'kit_gone': {'kit_low'}}, []),
            ]
            for name, apart, expected in cases:
                with self.subTest(name):
                    self.assertEqual(check_library_links.check(root, libraries, apart), expected)

    def test_outside_libraries_are_not_compared(self):
        files = {'kit/low/low.h': [], 'kit/low/low.cpp': ['kit/low/low.h']}
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            for path in files:
                (root / path).parent.mkdir(parents=True, exist_ok=True)
                (root / path).write_text('#include <QString>\n')
            (root / 'links.json').write_text(json.dumps(
                {'kit_low': {'files': list(files), 'public': ['Qt6::Core'], 'private': ['PkgConfig::SQLITE3']}}))
            self.assertEqual(check_library_links.check(root, check_library_links.load(root / 'links.json')), [])


if __name__ == '__main__':
    unittest.main()
