#!/usr/bin/env python3
"""Cases of tools/check_cjk_literals.py, against a small source tree."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "check_cjk_literals.py")


class CjkLiteralsCheck(unittest.TestCase):
    def tree(self, files, reviewed=""):
        root = tempfile.TemporaryDirectory()
        self.addCleanup(root.cleanup)
        for relative, text in files.items():
            path = os.path.join(root.name, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as handle:
                handle.write(text)
        reviewed_path = os.path.join(root.name, "reviewed.tsv")
        with open(reviewed_path, "w", encoding="utf-8") as handle:
            handle.write(reviewed)
        return root.name, reviewed_path

    def run_check(self, files, reviewed=""):
        root, reviewed_path = self.tree(files, reviewed)
        return subprocess.run([sys.executable, SCRIPT, "--root", root, "--reviewed", reviewed_path],
                              capture_output=True, text=True)

    def test_marked_logged_commented_and_ascii_literals_pass(self):
        result = self.run_check({
            "kit/a.cpp": '\n'.join([
                'const char *a = QT_TRANSLATE_NOOP("Kit", "画布散卡");',
                'const char *b = QT_TRANSLATE_N_NOOP("Kit",\n    "%lld 个文件");',
                'qCWarning(lcX) << "[X]" << "失败";',
                '// "注释里的中文"',
                '/* "块注释" */',
                'const char *c = "plain ascii";',
                'QString d = tr("菜单");',
            ]),
            "app/b.h": 'auto e = QCoreApplication::translate("Kit", "确定");\n',
        })
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout, "")

    def test_a_bare_literal_is_listed_with_its_place(self):
        result = self.run_check({
            "app/view.cpp": 'void f()\n{\n    label->setText(QStringLiteral("还没有文件"));\n}\n',
            "kit/raw.cpp": 'auto g = R"(原始 "文本")";\n',
            "kit/call.cpp": 'auto h = tr("x") + QString::fromUtf8("后缀");\n',
        })
        self.assertEqual(result.returncode, 1)
        self.assertIn('app/view.cpp:3: "还没有文件"', result.stdout)
        self.assertIn('kit/raw.cpp:1: "原始 "文本""', result.stdout)
        self.assertIn('kit/call.cpp:1: "后缀"', result.stdout)

    def test_reviewed_files_and_symbols_pass_and_nothing_else(self):
        files = {
            "kit/skills/prompt.cpp": 'QString p = QStringLiteral("你是文件整理助手");\n',
            "kit/names.cpp": '\n'.join([
                'namespace zelvo {',
                'QString storedForm(Key key)',
                '{',
                '    return QStringLiteral("未命名组");',
                '}',
                '',
                'QString shownText()',
                '{',
                '    return QStringLiteral("还没有文件");',
                '}',
                '} // namespace zelvo',
            ]),
            "app/other.cpp": 'QString m = QStringLiteral("未命名组");\n',
        }
        reviewed = "\n".join([
            "# reviewed",
            "kit/skills/*\t*\tprompts sent to the model",
            "kit/names.cpp\tstoredForm\tstored forms",
        ])
        result = self.run_check(files, reviewed)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout.splitlines(), ['kit/names.cpp:9: "还没有文件"', 'app/other.cpp:1: "未命名组"'])

    def test_an_entry_without_a_reason_is_refused(self):
        for entry in ["kit/names.cpp\t*", "kit/names.cpp\t*\t  ", "kit/names.cpp"]:
            with self.subTest(entry=entry):
                result = self.run_check({"kit/names.cpp": 'auto n = "未命名";\n'}, entry + "\n")
                self.assertEqual(result.returncode, 2)
                self.assertIn("reviewed.tsv:1:", result.stderr)

    def test_folders_outside_kit_and_app_are_not_scanned(self):
        result = self.run_check({"tests/t.cpp": 'auto t = "测试";\n', "kit/notes.txt": '"中文"\n'})
        self.assertEqual(result.returncode, 0, result.stdout)


if __name__ == "__main__":
    unittest.main()
