#!/usr/bin/env python3
"""Fails when code uses Qt's global thread pool instead of one of the process's named pools.

    tools/check_named_pools.py [folder...]     (default: kit app tools of this repository)
    tools/check_named_pools.py --self-test

Background work runs on the pools of `NamedPools` (kit/base/named_pools.h), which the application drains when it
quits. This lists every `QThreadPool::globalInstance` and every `QtConcurrent` call that would take the default pool:
one whose first argument does not name a pool (an expression with "pool" in it, say `&NamedPools::utility()` or
`&ingestPool()`). Comments and string literals are skipped, and a call may be split over any number of lines.
Exits 1 when it finds one.
"""

import pathlib
import re
import sys

SOURCE_SUFFIXES = {'.cpp', '.h', '.hpp', '.cc', '.cxx'}
DEFAULT_FOLDERS = ('kit', 'app', 'tools')

GLOBAL_POOL = re.compile(r'\bQThreadPool\s*::\s*globalInstance\b')
# The QtConcurrent functions that have an overload taking the pool as their first argument.
POOLED_CALL = re.compile(
    r'\bQtConcurrent\s*::\s*(run|map|mapped|mappedReduced|filter|filtered|filteredReduced|blockingMap|blockingMapped'
    r'|blockingMappedReduced|blockingFilter|blockingFiltered|blockingFilteredReduced)\s*\(')
POOL_ARGUMENT = re.compile(r'pool', re.IGNORECASE)


def strip_comments_and_strings(text):
    """The text with comments and string and character literals blanked out; line breaks stay where they were."""
    out = []
    i = 0
    n = len(text)

    def blank(chunk):
        return ''.join('\n' if c == '\n' else ' ' for c in chunk)

    while i < n:
        c = text[i]
        if text.startswith('//', i):
            end = text.find('\n', i)
            end = n if end < 0 else end
            out.append(blank(text[i:end]))
            i = end
        elif text.startswith('/*', i):
            end = text.find('*/', i + 2)
            end = n if end < 0 else end + 2
            out.append(blank(text[i:end]))
            i = end
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == '_')):
            open_paren = text.find('(', i + 2)
            delimiter = text[i + 2:open_paren]
            close = text.find(')' + delimiter + '"', open_paren)
            end = n if open_paren < 0 or close < 0 else close + len(delimiter) + 2
            out.append(blank(text[i:end]))
            i = end
        elif c in '"\'':
            # A quote inside a number (C++14 digit separators, 1'000) is not a literal.
            if c == '\'' and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum() \
                    and re.match(r'[0-9]', _token_start(text, i)):
                out.append(c)
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            end = min(j + 1, n)
            out.append(blank(text[i:end]))
            i = end
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def _token_start(text, i):
    j = i
    while j > 0 and (text[j - 1].isalnum() or text[j - 1] in "_'"):
        j -= 1
    return text[j:i]


def first_argument(text, start):
    """The first argument of the call whose '(' ends just before `start`: up to a top-level ',' or the ')'."""
    depth = 0
    i = start
    while i < len(text):
        c = text[i]
        if c in '([{':
            depth += 1
        elif c in ')]}':
            if depth == 0:
                break
            depth -= 1
        elif c == ',' and depth == 0:
            break
        i += 1
    return text[start:i]


def line_of(text, offset):
    return text.count('\n', 0, offset) + 1


def findings(text):
    """(line, message) for each use of the default pool in one file's text."""
    code = strip_comments_and_strings(text)
    found = []
    for match in GLOBAL_POOL.finditer(code):
        found.append((line_of(code, match.start()), 'QThreadPool::globalInstance: use a pool of NamedPools'))
    for match in POOLED_CALL.finditer(code):
        argument = first_argument(code, match.end())
        if not POOL_ARGUMENT.search(argument):
            found.append((line_of(code, match.start()),
                          f'QtConcurrent::{match.group(1)} without a pool: pass a pool of NamedPools first'))
    return sorted(found)


def check(folders):
    failures = []
    for folder in folders:
        for path in sorted(pathlib.Path(folder).rglob('*')):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            for line, message in findings(path.read_text(encoding='utf-8', errors='replace')):
                failures.append(f'{path}:{line}: {message}')
    return failures


SELF_TEST_CASES = [
    # (name, source, lines found)
    ('global pool', 'QThreadPool::globalInstance()->start(work);', [1]),
    ('global pool split over lines', 'auto *pool = QThreadPool\n    ::\n    globalInstance();', [1]),
    ('run without a pool', 'auto f = QtConcurrent::run([] { return 1; });', [1]),
    ('run without a pool, split over lines', 'auto f = QtConcurrent::run(\n    [db] {\n        return 1;\n    });',
     [1]),
    ('run with a function and no pool', 'QtConcurrent::run(&Store::reconcile, db);', [1]),
    ('run with a pool', 'QtConcurrent::run(&NamedPools::utility(), [] {});', []),
    ('run with a pool on the next line', 'QtConcurrent::run(\n    &ingestPool(),\n    [] {});', []),
    ('run with a pool variable', 'QtConcurrent::run(pool, work);', []),
    ('mapped without a pool', 'QtConcurrent::mapped(items, f);', [1]),
    ('in a comment', '// QThreadPool::globalInstance() and QtConcurrent::run(f)\n/* QtConcurrent::run(\n f) */', []),
    ('in a string', 'auto s = "QtConcurrent::run(f)"; auto r = R"x(QThreadPool::globalInstance())x";', []),
    ('a later line', 'int a = 1\'000;\nchar c = \'"\';\nQtConcurrent::run([] {});', [3]),
]


def self_test():
    failed = 0
    for name, source, lines in SELF_TEST_CASES:
        got = [line for line, _ in findings(source)]
        if got != lines:
            failed += 1
            print(f'self-test "{name}": found lines {got}, expected {lines}', file=sys.stderr)
    print(f'check_named_pools self-test: {len(SELF_TEST_CASES) - failed} of {len(SELF_TEST_CASES)} cases as expected')
    return 1 if failed else 0


def main(argv):
    if argv[1:] == ['--self-test']:
        return self_test()
    root = pathlib.Path(__file__).resolve().parent.parent
    folders = argv[1:] or [root / folder for folder in DEFAULT_FOLDERS]
    failures = check(folders)
    for failure in failures:
        print(failure, file=sys.stderr)
    if failures:
        print(f'{len(failures)} use(s) of the default thread pool; see kit/base/named_pools.h', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
