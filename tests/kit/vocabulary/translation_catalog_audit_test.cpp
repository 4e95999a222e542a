// The audit of a catalog's translation files: counts, missing and unfinished forms, placeholders, unreadable files.

#include "kit/vocabulary/translation_catalog_audit.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

// Wraps messages in a minimal Qt Linguist document with a single context. Texts go in unescaped,
// so they must not contain & or <. The language here is only the attribute inside the file; the
// name the file is stored under is chosen separately by the tests.
QByteArray auditTsFile(const char *language, const QByteArray &messages)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\" language=\"")
        + language + "\" sourcelanguage=\"zh_CN\">\n<context>\n    <name>Kit</name>\n" + messages
        + "</context>\n</TS>\n";
}

// With no type the attribute is left out, which marks the translation as finished; "unfinished"
// yields type="unfinished".
QByteArray auditMessage(const QByteArray &source, const QByteArray &translation, const QByteArray &type = {})
{
    const QByteArray attribute = type.isEmpty() ? QByteArray() : " type=\"" + type + "\"";
    return "    <message>\n        <source>" + source + "</source>\n        <translation" + attribute + ">" + translation
        + "</translation>\n    </message>\n";
}

// Writes two plural forms whatever the language, so the Chinese rows pass the same text twice.
QByteArray auditPlural(const QByteArray &source, const QByteArray &one, const QByteArray &other)
{
    return "    <message numerus=\"yes\">\n        <source>" + source + "</source>\n        <translation>\n"
        + "            <numerusform>" + one + "</numerusform>\n            <numerusform>" + other
        + "</numerusform>\n        </translation>\n    </message>\n";
}

// Six sources stand in both files and each file adds one of its own, which makes the 8 entries
// expected below. Apart from the plain finished pair, each source brings one case: unfinished,
// empty, reordered or changed placeholders, a plural form without its number, or present in one
// language only.
TEST(TranslationCatalogAudit, ListsWhatEachFormLacks)
{
    test::TempDir dir;
    dir.writeFile(QStringLiteral("kit_en.ts"),
                  auditTsFile("en", auditMessage("完成", "Done") + auditMessage("未完成", "Draft", "unfinished")
                                   + auditMessage("空的", "") + auditMessage("移动 %1$lld 张到「%2$@」", "Move %1$lld to “%@”")
                                   + auditMessage("重排 %1$@ 与 %2$@", "Swap %2$@ and %1$@")
                                   + auditPlural("%lld 个文件", "%lld file", "files")
                                   + auditMessage("只有英文", "English only")));
    dir.writeFile(QStringLiteral("kit_zh-Hans.ts"),
                  auditTsFile("zh_CN", auditMessage("完成", "完成") + auditMessage("未完成", "未完成") + auditMessage("空的", "")
                                      + auditMessage("移动 %1$lld 张到「%2$@」", "移动 %1$lld 张到「%2$@」")
                                      + auditMessage("重排 %1$@ 与 %2$@", "重排 %1$@ 与 %2$@")
                                      + auditPlural("%lld 个文件", "%lld 个文件", "%lld 个文件")
                                      + auditMessage("只有中文", "只有中文")));
    const TranslationCatalogAudit::Report report = TranslationCatalogAudit::audit(dir.path(), QStringLiteral("kit"));
    EXPECT_EQ(report.catalog, QStringLiteral("kit"));
    EXPECT_EQ(report.entries, 8);
    // Three ways to lack a form: absent from the English file, marked unfinished there, or empty.
    // The list is sorted by text and not in file order: 只有中文 comes last in its file but first
    // here.
    EXPECT_EQ(report.withoutEnglish, (QStringList{QStringLiteral("只有中文"), QStringLiteral("未完成"),
                                                  QStringLiteral("空的")}));
    // 未完成 is not listed, because its Chinese form is finished; an unfinished mark counts against
    // its own language only.
    EXPECT_EQ(report.withoutChinese, (QStringList{QStringLiteral("只有英文"), QStringLiteral("空的")}));
    // The reordered positional placeholders are the same ones; an English plural form without its count and a
    // positional placeholder written as the next sequential one are not.
    EXPECT_EQ(report.placeholdersDiffer,
              (QStringList{QStringLiteral("%lld 个文件"), QStringLiteral("移动 %1$lld 张到「%2$@」")}));
}

TEST(TranslationCatalogAudit, PlaceholdersAreArgumentsAndKinds)
{
    // Each placeholder becomes "argument:kind", sorted by argument and not by place in the text,
    // so "%2$@ 里 %1$lld 个" gives 1:d before 2:@. Unnumbered ones count up from 1, integer widths
    // fold into d, and %% is a literal percent sign that yields nothing. Two texts can then be
    // compared as plain lists.
    const struct
    {
        const char *text;
        QStringList expected;
    } cases[] = {
        {"没有", {}},
        {"100%% 完成", {}},
        {"%@ 与 %@", {QStringLiteral("1:@"), QStringLiteral("2:@")}},
        {"%2$@ 里 %1$lld 个", {QStringLiteral("1:d"), QStringLiteral("2:@")}},
        {"%d、%ld 与 %lld", {QStringLiteral("1:d"), QStringLiteral("2:d"), QStringLiteral("3:d")}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TranslationCatalogAudit::placeholders(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(TranslationCatalogAudit, NamesTheCatalogsOfAFolderAndRefusesBrokenFiles)
{
    test::TempDir dir;
    dir.writeFile(QStringLiteral("kit_en.ts"), auditTsFile("en", auditMessage("完成", "Done")));
    dir.writeFile(QStringLiteral("app_zh-Hans.ts"), auditTsFile("zh_CN", auditMessage("完成", "完成")));
    // Has no language suffix, so it names no catalog and is missing from the list below.
    dir.writeFile(QStringLiteral("notes.ts"), auditTsFile("en", {}));
    // Two kinds of unreadable file: this one is XML that breaks off, the next is well-formed but
    // has the wrong root element.
    dir.writeFile(QStringLiteral("broken_en.ts"), "<TS><context><message><source>半");
    dir.writeFile(QStringLiteral("other_en.ts"), "<html></html>");
    // Being unreadable does not keep a catalog off the list; broken and other are named here and
    // refused only when audited.
    EXPECT_EQ(TranslationCatalogAudit::catalogNames(dir.path()),
              (QStringList{QStringLiteral("app"), QStringLiteral("broken"), QStringLiteral("kit"), QStringLiteral("other")}));

    // A catalog with one file only lacks every form of the other.
    const TranslationCatalogAudit::Report app = TranslationCatalogAudit::audit(dir.path(), QStringLiteral("app"));
    // The missing English file is not an error: its entries simply count as lacking English.
    EXPECT_EQ(app.entries, 1);
    EXPECT_EQ(app.withoutEnglish, QStringList{QStringLiteral("完成")});
    EXPECT_TRUE(app.withoutChinese.isEmpty());

    for (const char *name : {"broken", "other"}) {
        // ADD_FAILURE is reached only if audit returns normally. An exception of another type
        // passes this catch by and fails the test through the framework.
        try {
            TranslationCatalogAudit::audit(dir.path(), QString::fromLatin1(name));
            ADD_FAILURE() << name << " was read";
        } catch (const TranslationCatalogAudit::ReadError &error) {
            // The error must name the file that could not be read, not just the folder or the
            // catalog.
            EXPECT_EQ(error.path(), dir.filePath(QString::fromLatin1(name) + QStringLiteral("_en.ts")));
        }
    }
}

} // namespace
} // namespace zelvo
