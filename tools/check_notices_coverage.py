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
    return paths


def parse_dpkg_search(output):
    """The packages of `dpkg -S` lines ("libc6:amd64, libc6-x: /lib/..."), without their architecture."""
    packages = set()
    for line in output.splitlines():
        owners, separator, _ = line.partition(": ")
        if not separator or owners.startswith("diversion by"):
            continue
        for owner in owners.split(","):
            packages.add(owner.strip().split(":")[0])
    return packages


def owning_packages(path):
    # Merged-/usr systems list some libraries under /lib and others under /usr/lib: try both spellings.
    candidates = [path, os.path.realpath(path)]
    for candidate in list(candidates):
        if candidate.startswith("/usr/"):
            candidates.append(candidate[len("/usr"):])
        else:
            candidates.append("/usr" + candidate)
    for candidate in candidates:
        result = subprocess.run(["dpkg", "-S", candidate], capture_output=True, text=True)
        if result.returncode == 0:
            packages = parse_dpkg_search(result.stdout)
            if packages:
                return packages
    return set()


def problems(binaries, listed, ignored):
    found = []
    for binary in binaries:
        paths = loader_paths(binary)
        for soname in needed_libraries(binary):
            path = paths.get(soname)
            if path is None:
                found.append(f"{binary}: {soname} is not found by the loader")
                continue
            owners = owning_packages(path)
            if not owners:
                found.append(f"{binary}: {soname} ({path}) belongs to no Debian package")
            elif not owners & listed and not any(fnmatch.fnmatch(owner, pattern)
                                                 for owner in owners for pattern in ignored):
                found.append(f"{binary}: {soname} comes from {', '.join(sorted(owners))}, which the notices table "
                             f"does not list")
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
