#!/usr/bin/env python3
"""Lists the functions of internal linkage that more than one file of a compile batch defines.

    tools/batch_name_clashes.py [build folder]     (default: build/test)

The .cpp files of a target are compiled in batches (the generated `*_batches/batch_N.cpp`), so the anonymous
namespaces and `static` functions of the files of one batch meet in one translation unit. Two types or variables of
one name fail to compile, but two functions of one name and different parameters become overloads, and a call may
then quietly reach the other file's function. This lists every such function (Universal Ctags reads the sources);
give each a name of its own in its file. Exits 1 when it finds one.
"""

import collections
import json
import pathlib
import re
import subprocess
import sys

KINDS = {'function'}


def batch_members(batch):
    return re.findall(r'^#include "([^"]+)"', batch.read_text(), re.MULTILINE)


def local_names(path):
    """Functions at namespace scope inside an anonymous namespace, and static functions."""
    output = subprocess.run(['ctags', '--output-format=json', '--fields=+KsSZfE', '--language-force=C++', '-o', '-',
                             str(path)], capture_output=True, text=True, check=True).stdout
    names = set()
    for line in output.splitlines():
        tag = json.loads(line)
        if tag.get('_type') != 'tag' or tag.get('kind') not in KINDS or tag['name'].startswith('__anon'):
            continue
        if tag.get('scopeKind') in ('class', 'struct', 'union', 'enum') or 'friend ' in tag.get('pattern', ''):
            continue
        anonymous = '__anon' in tag.get('scope', '')
        static = tag.get('file', False)
        if anonymous or static:
            names.add((tag['name'], tag['kind']))
    return names


def main():
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else 'build/test')
    root = pathlib.Path(__file__).resolve().parent.parent
    batches = sorted(build.glob('**/*_batches/batch_*.cpp'))
    if not batches:
        sys.exit(f'no batch files under {build}: configure it first')
    clashes = 0
    for batch in batches:
        where = collections.defaultdict(set)
        for member in batch_members(batch):
            for name, kind in local_names(root / member):
                # GoogleTest's macros read as functions; they are not names of the file.
                if name not in ('TEST', 'TEST_F', 'TEST_P', 'TYPED_TEST', 'INSTANTIATE_TEST_SUITE_P'):
                    where[name].add(f'{member} ({kind})')
        for name, places in sorted(where.items()):
            if len({place.split(' ')[0] for place in places}) > 1:
                clashes += 1
                print(f'{name}: ' + ', '.join(sorted(places)))
    print(f'{len(batches)} batches, {clashes} functions defined by more than one file of a batch', file=sys.stderr)
    sys.exit(1 if clashes else 0)


if __name__ == '__main__':
    main()
