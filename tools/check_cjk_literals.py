#!/usr/bin/env python3
"""Lists the string literals with Chinese text in kit/ and app/ that reach no catalog.

A literal passes when it sits inside a translation mark (QT_TRANSLATE_NOOP, QT_TRANSLATE_N_NOOP, QT_TR_NOOP, tr,
translate), on a log line (qCDebug, qCInfo, qCWarning, qCCritical, qDebug, qInfo, qWarning, qCritical), or in a
place the reviewed list names: texts that are no interface texts (names chosen by the language anchor, words sent to
a model, stored forms, parser vocabulary). Everything else is printed as "path:line: literal" and the script exits
with 1.

The reviewed list (tools/cjk_literals_reviewed.tsv) holds one entry a line, "<path or glob>\t<symbol or *>\t<reason>":
"*" covers the whole file, a symbol the file's top-level definition whose first line names it. An entry without a
reason is refused.

Usage: check_cjk_literals.py [--root DIR] [--reviewed FILE]
"""

import argparse
import fnmatch
import os
import re
import sys

SOURCE_FOLDERS = ("kit", "app")
EXTENSIONS = (".cpp", ".h")
CJK = re.compile("[\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff]")
TRANSLATION_MARK = re.compile(r"\b(QT_TRANSLATE_N_NOOP|QT_TRANSLATE_NOOP|QT_TR_NOOP|QT_TR_N_NOOP|tr|translate)\s*\($")
LOG_CALL = re.compile(r"\b(qC(Debug|Info|Warning|Critical)|q(Debug|Info|Warning|Critical))\b")

# The first line of a top-level definition: it starts in the first column with a name (namespaces, using lines,
# preprocessor lines, comments and braces are no definitions).
DEFINITION_START = re.compile(r"^(?!namespace\b|using\b|template\b)[A-Za-z_]", re.MULTILINE)


def literals(text):
    """Yields (line, offset, literal) for each string literal outside comments."""
    i, line, n = 0, 1, len(text)
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
        elif text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            line += text.count("\n", i, end)
            i = end
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            open_paren = text.find("(", i + 2)
            delimiter = text[i + 2:open_paren]
            close = text.find(")" + delimiter + '"', open_paren)
            close = n if close < 0 else close
            yield line, i, text[open_paren + 1:close]
            line += text.count("\n", i, close)
            i = close + len(delimiter) + 2
        elif c == '"':
            j = i + 1
            while j < n and text[j] != '"' and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            yield line, i, text[i + 1:j]
            i = j + 1
        elif c == "'":
            j = i + 1
            while j < n and text[j] != "'" and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            i = j + 1
        else:
            i += 1


def inside_translation_mark(text, offset):
    """True when the literal at `offset` is an argument of a translation mark (its context or text)."""
    before = text[max(0, offset - 400):offset]
    depth = 0
    for k in range(len(before) - 1, -1, -1):
        ch = before[k]
        if ch == ")":
            depth += 1
        elif ch == "(":
            if depth == 0:
                return bool(TRANSLATION_MARK.search(before[:k + 1]))
            depth -= 1
        elif ch == ";" or ch == "{" or ch == "}":
            return False
    return False


def on_log_line(text, offset):
    start = text.rfind(";", 0, offset)
    start = max(start, text.rfind("{", 0, offset), text.rfind("}", 0, offset))
    return bool(LOG_CALL.search(text[start + 1:offset]))


def findings(root, reviewed):
    for folder in SOURCE_FOLDERS:
        for directory, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if not name.endswith(EXTENSIONS):
                    continue
                path = os.path.join(directory, name)
                relative = os.path.relpath(path, root)
                entries = [entry for entry in reviewed if fnmatch.fnmatchcase(relative, entry[0])]
                if any(symbol == "*" for _, symbol in entries):
                    continue
                symbols = [symbol for _, symbol in entries]
                with open(path, encoding="utf-8") as handle:
                    text = handle.read()
                for line, offset, literal in literals(text):
                    if not CJK.search(literal):
                        continue
                    if inside_translation_mark(text, offset) or on_log_line(text, offset):
                        continue
                    if symbols and enclosing_definition_names(text, offset, symbols):
                        continue
                    yield relative, line, literal


def enclosing_definition_names(text, offset, symbols):
    """True when the top-level definition around `offset` names one of `symbols` on its first line."""
    starts = [match.start() for match in DEFINITION_START.finditer(text, 0, offset)]
    if not starts:
        return False
    first_line = text[starts[-1]:text.find("\n", starts[-1])]
    return any(re.search(r"\b" + re.escape(symbol) + r"\b", first_line) for symbol in symbols)


def read_reviewed(path):
    """The (glob, symbol) pairs of the reviewed list; raises ValueError on an entry without a reason."""
    reviewed = []
    if not path or not os.path.exists(path):
        return reviewed
    with open(path, encoding="utf-8") as handle:
        for number, raw in enumerate(handle, 1):
            entry = raw.rstrip("\n")
            if not entry.strip() or entry.startswith("#"):
                continue
            fields = entry.split("\t")
            if len(fields) != 3 or not all(field.strip() for field in fields):
                raise ValueError(f"{path}:{number}: expected <path or glob>, <symbol or *> and a reason, tab-separated")
            reviewed.append((fields[0], fields[1]))
    return reviewed


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.dirname(here))
    parser.add_argument("--reviewed", default=os.path.join(here, "cjk_literals_reviewed.tsv"))
    arguments = parser.parse_args(argv)
    try:
        reviewed = read_reviewed(arguments.reviewed)
    except ValueError as error:
        print(error, file=sys.stderr)
        return 2
    found = list(findings(arguments.root, reviewed))
    for relative, line, literal in found:
        print(f"{relative}:{line}: \"{literal}\"")
    if found:
        print(f"{len(found)} Chinese literal(s) outside the catalogs: wrap each shown text in QT_TRANSLATE_NOOP(\"Kit\", …)"
              " or add a reviewed entry", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
