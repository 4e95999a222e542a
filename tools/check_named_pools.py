#!/usr/bin/env python3
"""Fails when code uses Qt's global thread pool instead of one of the process's named pools, or starts a task on a
pool other than through the wrappers that put the task's thread at its pool's level.

    tools/check_named_pools.py [folder...]     (default: kit app tools of this repository)
    tools/check_named_pools.py --self-test

Background work runs on the pools of `NamedPools` (kit/base/named_pools.h), which the application drains when it
quits. This lists every `QThreadPool::globalInstance` and every `QtConcurrent` call that would take the default pool:
one whose first argument does not name a pool (an expression with "pool" in it, say `&NamedPools::utility()` or
`&ingestPool()`). It also lists every task started on a pool directly, by `QtConcurrent` with a pool or by a pool's
own `start`/`tryStart` (a receiver with "pool" in its name, or a pool of `NamedPools`): tasks go through
`NamedPools::start`, `NamedPools::tryStart` or `runPooled` (kit/base/pooled_run.h), which set the level of the thread
that runs them (Qt's own thread priorities change nothing on Linux). Comments and string literals are skipped, and a
call may be split over any number of lines. Exits 1 when it finds one.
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
# A pool's own start: `pool.start(`, `ingestPool().tryStart(`, `state->writerPool->start(`, `NamedPools::utility().start(`.
DIRECT_START = re.compile(
    r'(?P<receiver>\b[A-Za-z_]\w*(?:\s*::\s*\w+)*\s*(?:\(\s*\))?)\s*(?:\.|->)\s*'
    r'(?P<call>start|tryStart|startOnReservedThread)\s*\(')
# The wrappers themselves start tasks on the pools.
WRAPPER_FILES = ('kit/base/named_pools.cpp', 'kit/base/pooled_run.h')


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


def is_pool_receiver(receiver):
    if GLOBAL_POOL.search(receiver):
        return False  # listed as the global pool already
    return bool(POOL_ARGUMENT.search(receiver)) or re.match(r'NamedPools\s*::', receiver) is not None


def findings(text, wrapper=False):
    """(line, message) for each use of the default pool, or task started past the wrappers, in one file's text.
    `wrapper` for the files of the wrappers themselves, which may start tasks on a pool directly."""
    code = strip_comments_and_strings(text)
    found = []
    for match in GLOBAL_POOL.finditer(code):
        found.append((line_of(code, match.start()), 'QThreadPool::globalInstance: use a pool of NamedPools'))
    for match in POOLED_CALL.finditer(code):
        argument = first_argument(code, match.end())
        if not POOL_ARGUMENT.search(argument):
            found.append((line_of(code, match.start()),
                          f'QtConcurrent::{match.group(1)} without a pool: pass a pool of NamedPools first'))
        elif not wrapper:
            found.append((line_of(code, match.start()),
                          f'QtConcurrent::{match.group(1)} on a pool: use runPooled (kit/base/pooled_run.h)'))
    if not wrapper:
        for match in DIRECT_START.finditer(code):
            receiver = match.group('receiver')
            if is_pool_receiver(receiver):
                found.append((line_of(code, match.start()),
                              f'{match.group("call")} on a pool directly: use NamedPools::{match.group("call")}'))
    return sorted(found)


def check(folders):
    failures = []
    for folder in folders:
        for path in sorted(pathlib.Path(folder).rglob('*')):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            wrapper = path.resolve().as_posix().endswith(WRAPPER_FILES)
            for line, message in findings(path.read_text(encoding='utf-8', errors='replace'), wrapper):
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
    ('run with a pool', 'QtConcurrent::run(&NamedPools::utility(), [] {});', [1]),
    ('run with a pool on the next line', 'QtConcurrent::run(\n    &ingestPool(),\n    [] {});', [1]),
    ('run with a pool variable', 'QtConcurrent::run(pool, work);', [1]),
    ('run through the wrapper', 'auto f = runPooled(ingestPool(), [] { return 1; });', []),
    ('start on a pool', 'pool.start([] {});\nNamedPools::utility()\n    .start(work);', [1, 2]),
    ('tryStart and start through pointers', 'if (listingPool().tryStart(f)) {}\nstate->writerPool->start(f);', [1, 2]),
    ('start through the wrapper', 'NamedPools::start(pool, [] {});\nNamedPools::tryStart(ingestPool(), f);', []),
    ('start on something else', 'timer.start(10);\nm_process->start(program);\nQTimer::singleShot(0, f);', []),
    ('mapped without a pool', 'QtConcurrent::mapped(items, f);', [1]),
    ('in a comment', '// QThreadPool::globalInstance() and QtConcurrent::run(f)\n/* QtConcurrent::run(\n f) */', []),
    ('in a string', 'auto s = "QtConcurrent::run(f)"; auto r = R"x(QThreadPool::globalInstance())x";', []),
    ('a later line', 'int a = 1\'000;\nchar c = \'"\';\nQtConcurrent::run([] {});', [3]),
]


def self_test():
    failed = 0
    for name, source, lines in SELF_TEST_CASES:
        got = [line for line, _ in findings(source)]
        if name == 'run with a pool' and findings(source, wrapper=True):
            failed += 1
            print('self-test "in a wrapper": the wrappers may start tasks on a pool', file=sys.stderr)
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
        print(f"{len(failures)} task start(s) past the named pools' wrappers; see kit/base/named_pools.h", file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
