#!/usr/bin/env python3
"""Holds each library's declared links to what its files include.

    tools/check_library_links.py [--manifest FILE] [--root FOLDER]

The manifest is the file the build writes when it is configured (default: build/test/library_links.json): for
every library of `zelvo_add_library`, its files and its links, PUBLIC and PRIVATE. The script reads the quoted
includes of every file and reports, per library:
  - a library it includes without linking it, directly or through a PUBLIC link of a library it links;
  - a library it links that none of its files includes;
  - a library its headers include that reaches it only through a PRIVATE link (every header may be included by
    other targets, so what a header includes must be linked PUBLIC);
  - a PUBLIC link that none of its headers needs (it should be PRIVATE).
It also reports a link that reaches up: a library of kit/ that links one of app/, or links that go round in a
circle; and a library that reaches, through any chain of links, one that it is kept apart from (KEPT_APART). Only
the project's own libraries are compared; links to outside libraries (Qt, ICU, ...) are left as they are. Exits 1
when it reports anything.
"""

import argparse
import json
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)

# Libraries that a library never reaches, through any chain of links. The values, stores and texts below the
# coordinator build without the model providers (the language AI content is written in is a value of kit_base);
# the providers' value types build without their client (network, keychain, coroutines).
_WITHOUT_PROVIDERS = {'kit_ai_providers', 'kit_ai_client'}
KEPT_APART = {
    'kit_base': _WITHOUT_PROVIDERS,
    'kit_database': _WITHOUT_PROVIDERS,
    'kit_vocabulary': _WITHOUT_PROVIDERS,
    'kit_canvas_model': _WITHOUT_PROVIDERS,
    'kit_store': _WITHOUT_PROVIDERS,
    'kit_plan': _WITHOUT_PROVIDERS,
    'kit_ai_providers': {'kit_ai_client'},
}


class Library:
    def __init__(self, name, files, public, private):
        self.name = name
        self.files = files
        self.public = public
        self.private = private

    @property
    def links(self):
        return self.public | self.private

    def headers(self):
        return [f for f in self.files if f.endswith('.h')]


def load(manifest):
    data = json.loads(manifest.read_text())
    libraries = {}
    for name, entry in data.items():
        libraries[name] = Library(name, list(entry['files']), set(entry['public']), set(entry['private']))
    # Outside libraries are not compared.
    for library in libraries.values():
        library.public &= libraries.keys()
        library.private &= libraries.keys()
    return libraries


def owners(libraries):
    """Each file of a library, and each library's folder, to the library."""
    by_file = {}
    by_folder = {}
    for library in libraries.values():
        for path in library.files:
            by_file[path] = library.name
            by_folder.setdefault(str(pathlib.PurePosixPath(path).parent), library.name)
    return by_file, by_folder


def owner_of(path, by_file, by_folder):
    if path in by_file:
        return by_file[path]
    folder = pathlib.PurePosixPath(path).parent
    while str(folder) not in ('.', ''):
        if str(folder) in by_folder:
            return by_folder[str(folder)]
        folder = folder.parent
    return None


def included_files(root, path):
    """The project files a file includes, relative to the root: next to the file first, then from the root."""
    text = (root / path).read_text(errors='replace')
    found = []
    for name in INCLUDE.findall(text):
        for candidate in ((root / path).parent / name, root / name):
            if candidate.is_file():
                found.append(candidate.resolve().relative_to(root.resolve()).as_posix())
                break
    return found


def public_reach(libraries, name, seen=None):
    """The libraries a user of `name` builds against through its PUBLIC links, followed through theirs."""
    seen = set() if seen is None else seen
    for link in libraries[name].public:
        if link not in seen:
            seen.add(link)
            public_reach(libraries, link, seen)
    return seen


def folder_of(library):
    return str(pathlib.PurePosixPath(library.files[0]).parent) if library.files else ''


def upward_links(libraries):
    """Links of kit/ to app/, and one circle of links per library that is on one."""
    problems = []
    for name in sorted(libraries):
        library = libraries[name]
        if folder_of(library).startswith('kit/'):
            for link in sorted(library.links):
                if folder_of(libraries[link]).startswith('app/'):
                    problems.append(f'{name}: links {link} of the application')
    reported = set()

    def walk(name, path):
        for link in sorted(libraries[name].links):
            if link in path:
                circle = path[path.index(link):] + [link]
                if not reported & set(circle):
                    reported.update(circle)
                    problems.append(f'{circle[0]}: links go round in a circle: {" -> ".join(circle)}')
            elif link not in finished:
                walk(link, path + [link])
        finished.add(name)

    finished = set()
    for name in sorted(libraries):
        if name not in finished:
            walk(name, [name])
    return problems


def links_kept_apart(libraries, apart):
    """Each library of `apart` that reaches one it is kept apart from, with one chain of links that does."""
    problems = []
    for name in sorted(apart.keys() & libraries.keys()):
        chains = {name: [name]}
        pending = [name]
        while pending:
            current = pending.pop(0)
            for link in sorted(libraries[current].links):
                if link not in chains:
                    chains[link] = chains[current] + [link]
                    pending.append(link)
        for target in sorted(apart[name] & chains.keys()):
            problems.append(f'{name}: reaches {target}, which it is kept apart from: {" -> ".join(chains[target])}')
    return problems


def check(root, libraries, apart=None):
    by_file, by_folder = owners(libraries)
    problems = upward_links(libraries)
    problems += links_kept_apart(libraries, KEPT_APART if apart is None else apart)
    for name in sorted(libraries):
        library = libraries[name]
        used = {}  # library -> a file of this library that includes it
        header_used = {}
        strays = set()
        for path in sorted(library.files):
            for included in included_files(root, path):
                target = owner_of(included, by_file, by_folder)
                if target is None:
                    if included.startswith(('kit/', 'app/')):
                        strays.add(f'{path} includes {included}, which belongs to no library')
                    continue
                if target == name:
                    continue
                used.setdefault(target, f'{path} includes {included}')
                if path.endswith('.h'):
                    header_used.setdefault(target, f'{path} includes {included}')
        reach = set(library.links)
        for link in library.links:
            reach |= public_reach(libraries, link)
        header_reach = set(library.public)
        for link in library.public:
            header_reach |= public_reach(libraries, link)
        for stray in sorted(strays):
            problems.append(f'{name}: {stray}')
        for target in sorted(used.keys() - reach):
            problems.append(f'{name}: uses {target} without linking it ({used[target]})')
        for target in sorted(library.links - used.keys()):
            problems.append(f'{name}: links {target}, but none of its files includes it')
        for target in sorted((header_used.keys() & reach) - header_reach):
            how = 'PRIVATE' if target in library.private else 'through a PRIVATE link only'
            problems.append(f'{name}: a header includes {target}, linked {how} ({header_used[target]}): '
                            f'link it PUBLIC')
        for target in sorted((library.public & used.keys()) - header_used.keys()):
            problems.append(f'{name}: links {target} PUBLIC, but none of its headers includes it: link it PRIVATE')
    return problems


def main(argv=None):
    root_default = pathlib.Path(__file__).resolve().parent.parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--manifest', type=pathlib.Path, default=root_default / 'build/test/library_links.json')
    parser.add_argument('--root', type=pathlib.Path, default=root_default)
    args = parser.parse_args(argv)
    if not args.manifest.is_file():
        sys.exit(f'{args.manifest} is missing: configure the build first')
    libraries = load(args.manifest)
    problems = check(args.root, libraries)
    for problem in problems:
        print(problem)
    if problems:
        print(f'{len(problems)} problem(s) in the links of {len(libraries)} libraries')
        return 1
    print(f'the links of {len(libraries)} libraries match their includes')
    return 0


if __name__ == '__main__':
    sys.exit(main())
