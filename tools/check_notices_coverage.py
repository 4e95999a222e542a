#!/usr/bin/env python3
"""Fails when a binary links a library whose Debian package no line of the notices table names.

For each binary, the libraries it needs directly (`readelf -d`, NEEDED) are found where the loader would find them
(`ldd`) and traced to their package (`dpkg -S`); every such package must appear among a table line's packages.
"""

import argparse
import fnmatch
import os
import re
import subprocess
import sys


def table_packages(path):
    """Every Debian package the notices table names."""
    packages = set()
    with open(path, encoding="utf-8") as table:
        for line in table:
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.rstrip("\n").split("\t")
            if len(fields) == 4:
                packages.update(fields[1].split())
    return packages


def needed_libraries(binary):
    output = subprocess.run(["readelf", "-d", binary], capture_output=True, text=True, check=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", output)


def loader_paths(binary):
    """soname -> path, as the loader resolves them for this binary."""
    output = subprocess.run(["ldd", binary], capture_output=True, text=True).stdout
    paths = {}
    for line in output.splitlines():
        match = re.match(r"\s*(\S+) => (/\S+)", line)
        if match:
            paths[match.group(1)] = match.group(2)
            continue
        # The dynamic loader itself is listed by its path alone.
        match = re.match(r"\s*(/\S+) \(0x", line)
        if match:
            paths[os.path.basename(match.group(1))] = match.group(1)
    return paths


def parse_dpkg_search(output):
    """path -> packages of `dpkg -S` lines ("libc6:amd64, libc6-x: /lib/..."), without their architecture."""
    owners_by_path = {}
    for line in output.splitlines():
        owners, separator, path = line.partition(": ")
        if not separator or owners.startswith("diversion by"):
            continue
        packages = owners_by_path.setdefault(path.strip(), set())
        for owner in owners.split(","):
            packages.add(owner.strip().split(":")[0])
    return owners_by_path


def path_spellings(path):
    # Merged-/usr systems list some libraries under /lib and others under /usr/lib: try both spellings.
    spellings = [path, os.path.realpath(path)]
    for spelling in list(spellings):
        spellings.append(spelling[len("/usr"):] if spelling.startswith("/usr/") else "/usr" + spelling)
    return spellings


def owners_of(paths):
    """path -> its packages, asked of dpkg once (it is slow to start)."""
    spellings = {path: path_spellings(path) for path in paths}
    every = sorted({spelling for candidates in spellings.values() for spelling in candidates})
    if not every:
        return {}
    found = parse_dpkg_search(subprocess.run(["dpkg", "-S", *every], capture_output=True, text=True).stdout)
    owners = {}
    for path, candidates in spellings.items():
        owners[path] = set()
        for candidate in candidates:
            owners[path] |= found.get(candidate, set())
    return owners


def problems(binaries, listed, ignored):
    found = []
    for binary in binaries:
        paths = loader_paths(binary)
        needed = needed_libraries(binary)
        owners = owners_of([paths[soname] for soname in needed if soname in paths])
        for soname in needed:
            path = paths.get(soname)
            if path is None:
                found.append(f"{binary}: {soname} is not found by the loader")
                continue
            packages = owners[path]
            if not packages:
                found.append(f"{binary}: {soname} ({path}) belongs to no Debian package")
            elif not packages & listed and not any(fnmatch.fnmatch(package, pattern)
                                                   for package in packages for pattern in ignored):
                found.append(f"{binary}: {soname} comes from {', '.join(sorted(packages))}, which the notices "
                             f"table does not list")
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--table", required=True)
    parser.add_argument("--binary", action="append", required=True)
    parser.add_argument("--ignore-package", action="append", default=[],
                        help="a package (or a pattern such as libasan*) linked only into builds that are never shipped")
    arguments = parser.parse_args()
    found = problems(arguments.binary, table_packages(arguments.table), set(arguments.ignore_package))
    for problem in found:
        print(problem)
    if found:
        print(f"add the packages to {arguments.table}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
