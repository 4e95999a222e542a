#!/usr/bin/env python3
"""Writes the open-source notices folder from the component table: "manifest.json" and one UTF-8 text per component.

The application's own notice comes first: its licence notice and warranty disclaimer followed by the full text of its
licence. The version of a component is its first Debian package's installed version (dpkg-query), its notice text that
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


def read_text(path):
    try:
        with open(path, encoding="utf-8") as source:
            return source.read()
    except (OSError, UnicodeDecodeError) as error:
        sys.exit(f"cannot read {path}: {error}")


def application_row(arguments):
    """The manifest entry and notice text of the application itself, or None when it is not asked for."""
    if not arguments.application:
        return None
    if not (arguments.application_version and arguments.application_license and arguments.application_notice
            and arguments.license_text):
        sys.exit("--application needs --application-version, --application-license, --application-notice and "
                 "--license-text")
    component_id = re.sub(r"[^a-z0-9.-]+", "-", arguments.application.lower()).strip("-")
    if not ID_PATTERN.match(component_id):
        sys.exit(f"the application's name {arguments.application!r} gives no plain id")
    notice = read_text(arguments.application_notice).rstrip("\n") + "\n\n" + read_text(arguments.license_text)
    entry = {"id": component_id, "name": arguments.application, "version": arguments.application_version,
             "license": arguments.application_license, "file": component_id + ".txt"}
    return entry, notice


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
    parser.add_argument("--application", help="the application's own name; its notice is listed first")
    parser.add_argument("--application-version")
    parser.add_argument("--application-license", help="the application's licence, as an SPDX expression")
    parser.add_argument("--application-notice", help="the application's licence notice and warranty disclaimer")
    parser.add_argument("--license-text", help="the full text of the application's licence")
    arguments = parser.parse_args()

    rows = read_table(arguments.table)
    application = application_row(arguments)
    if application and any(row["id"] == application[0]["id"] for row in rows):
        sys.exit(f"the id {application[0]['id']!r} of the application is also a component's")
    os.makedirs(arguments.out, exist_ok=True)
    manifest = []
    if application:
        entry, notice = application
        write_if_changed(os.path.join(arguments.out, entry["file"]), notice)
        manifest.append(entry)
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
