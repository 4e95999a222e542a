#!/usr/bin/env python3
"""Cases of tools/check_notices_coverage.py, against a system binary and small tables."""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import check_notices_coverage as check  # noqa: E402

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "check_notices_coverage.py")
BINARY = "/bin/ls"


class NoticesCoverageCheck(unittest.TestCase):
    def write_table(self, lines):
        handle = tempfile.NamedTemporaryFile("w", suffix=".tsv", delete=False, encoding="utf-8")
        handle.write("# comment\tline\twith\ttabs\n" + "".join("\t".join(line) + "\n" for line in lines))
        handle.close()
        self.addCleanup(os.unlink, handle.name)
        return handle.name

    def run_check(self, table, *extra):
        return subprocess.run([sys.executable, SCRIPT, "--table", table, "--binary", BINARY, *extra],
                              capture_output=True, text=True)

    def needed_packages(self):
        paths = check.loader_paths(BINARY)
        packages = set()
        for owners in check.owners_of([paths[soname] for soname in check.needed_libraries(BINARY)]).values():
            packages |= owners
        return packages

    def test_passes_when_every_package_is_listed(self):
        packages = sorted(self.needed_packages())
        self.assertIn("libc6", packages)
        table = self.write_table([("all", " ".join(packages), "All", "Various")])
        self.assertEqual(self.run_check(table).returncode, 0)

    def test_fails_naming_the_missing_package(self):
        others = sorted(self.needed_packages() - {"libc6"})
        table = self.write_table([("rest", " ".join(others or ["unrelated"]), "Rest", "Various")])
        result = self.run_check(table)
        self.assertEqual(result.returncode, 1)
        self.assertIn("libc6", result.stdout)
        self.assertEqual(self.run_check(table, "--ignore-package", "libc6").returncode, 0)

    def test_reads_dpkg_search_lines(self):
        self.assertEqual(check.parse_dpkg_search("libc6:amd64: /lib/x86_64-linux-gnu/libc.so.6\n"),
                         {"/lib/x86_64-linux-gnu/libc.so.6": {"libc6"}})
        self.assertEqual(check.parse_dpkg_search("liba1, libb2:i386: /usr/lib/x\ndiversion by x from: /y\n"),
                         {"/usr/lib/x": {"liba1", "libb2"}})


if __name__ == "__main__":
    unittest.main()
