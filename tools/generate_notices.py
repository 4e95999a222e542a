#!/usr/bin/env python3
"""Writes the open-source notices folder from the component table: "manifest.json" and one UTF-8 text per component.

The version of a component is its first Debian package's installed version (dpkg-query), its notice text that
package's copyright file. Files whose contents did not change are left alone, so a rerun rebuilds nothing.
"""

import argparse
import json
import os
import re
import subprocess
import sys

ID_PATTERN = re.compile(r"^[a-z0-9][a-z0-9.-]*$")


def read_table(path):
    rows = []
    with open(path, encoding="utf-8") as table:
        for number, line in enumerate(table, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != 4 or not all(field.strip() for field in fields):
                sys.exit(f"{path}:{number}: expected four tab-separated fields")
            component_id, packages, name, licence = (field.strip() for field in fields)
            if not ID_PATTERN.match(component_id):
                sys.exit(f"{path}:{number}: the id {component_id!r} is not a plain name")
            if any(row["id"] == component_id for row in rows):
                sys.exit(f"{path}:{number}: the id {component_id!r} is listed twice")
            rows.append({"id": component_id, "packages": packages.split(), "name": name, "license": licence})
    return rows


def package_version(package):
    result = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], capture_output=True, text=True)
    if result.returncode != 0 or not result.stdout:
        sys.exit(f"the package {package} is not installed: {result.stderr.strip()}")
    return result.stdout


def notice_text(package, doc_root):
    path = os.path.join(doc_root, package, "copyright")
    try:
        with open(path, "rb") as source:
            data = source.read()
    except OSError as error:
        sys.exit(f"no notice for {package}: {error}")
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        # A few old copyright files are Latin-1; every notice we carry is UTF-8.
        return data.decode("latin-1")


def write_if_changed(path, text):
    data = text.encode("utf-8")
    try:
        with open(path, "rb") as existing:
            if existing.read() == data:
                return
    except OSError:
        pass
    with open(path, "wb") as target:
        target.write(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--table", required=True)
    parser.add_argument("--out", required=True, help="the notices folder to write")
    parser.add_argument("--doc-root", default="/usr/share/doc")
    arguments = parser.parse_args()

    rows = read_table(arguments.table)
    os.makedirs(arguments.out, exist_ok=True)
    manifest = []
    for row in rows:
        first = row["packages"][0]
        file_name = row["id"] + ".txt"
        write_if_changed(os.path.join(arguments.out, file_name), notice_text(first, arguments.doc_root))
        manifest.append({"id": row["id"], "name": row["name"], "version": package_version(first),
                         "license": row["license"], "file": file_name})
    write_if_changed(os.path.join(arguments.out, "manifest.json"),
                     json.dumps(manifest, ensure_ascii=False, indent=2) + "\n")


if __name__ == "__main__":
    main()
