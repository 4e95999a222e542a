// The catalogs in resources/i18n against the code: every key has a finished English entry and a Chinese display
// form, placeholders survive translation, the embedded catalogs are the current ones, and lupdate would not change
// the files (so no key used anywhere in kit/ or app/ is missing and none is left over).

#include "kit/vocabulary/canvas_feedback_localization.h"
#include "kit/vocabulary/translation_catalog_audit.h"
#include "kit/vocabulary/kit_localization.h"
#include "kit/vocabulary/kit_text_bundle.h"
#include "kit/vocabulary/settings_localization.h"
#include "kit/vocabulary/timeline_localization.h"
#include "tests/support/source_folder.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>

namespace zelvo {
namespace {

// One message of a catalog. A message without plurals has one form; a numerus message has one per
// plural form of the language, which the tests below expect to be two in English and one in
// Chinese.
struct CatalogEntry
{
    QString context;
    bool numerus = false;
    QString type; // "unfinished", "vanished", "obsolete" or empty when finished
    QStringList forms;
};

// Entries are keyed by source text alone, without the context. Two messages with the same source
// therefore collide even in different contexts, and the source is noted in duplicates.
struct Catalog
{
    QString language;
    QString sourceLanguage;
    std::map<QString, CatalogEntry> entries;
    QStringList duplicates;
};

// The build passes the paths as one string joined with "|". The order is the same on each call,
// and the lupdate test relies on that when it pairs files with their copies by index.
QStringList tsFiles()
{
    return QString::fromUtf8(ZELVO_KIT_TS_FILES).split(u'|', Qt::SkipEmptyParts);
}

// Returns the first path with this ending, or an empty string when there is none.
QString tsFile(const QString &suffix)
{
    for (const QString &file : tsFiles()) {
        if (file.endsWith(suffix))
            return file;
    }
    return {};
}

// A read error is recorded as a test failure and the catalog is returned as far as it was filled.
// ADD_FAILURE is used since the ASSERT macros return without a value and so need a void function.
Catalog parseCatalog(const QString &path)
{
    Catalog catalog;
    try {
        const TranslationCatalogAudit::File file = TranslationCatalogAudit::readFile(path);
        catalog.language = file.language;
        catalog.sourceLanguage = file.sourceLanguage;
        for (const TranslationCatalogAudit::Message &message : file.messages) {
            // The check has to come before the assignment, which would otherwise make each source
            // look like a duplicate. For a repeated source the later message replaces the earlier
            // one.
            if (catalog.entries.count(message.source))
                catalog.duplicates.append(message.source);
            catalog.entries[message.source] = {message.context, message.numerus, message.type, message.forms};
        }
    } catch (const TranslationCatalogAudit::ReadError &error) {
        ADD_FAILURE() << error.what();
    }
    return catalog;
}

// Read on the first call and shared by the tests after that, so a read error is reported in
// whichever test asks first.
const Catalog &english()
{
    static const Catalog catalog = parseCatalog(tsFile(QStringLiteral("kit_en.ts")));
    return catalog;
}

const Catalog &chinese()
{
    static const Catalog catalog = parseCatalog(tsFile(QStringLiteral("kit_zh-Hans.ts")));
    return catalog;
}

struct CodeKey
{
    QString source;
    bool plural;
};

// The keys of this library's text enumerations and the texts they look up directly.
QList<CodeKey> codeKeys()
{
    QList<CodeKey> keys;
    // The plural flag comes from the enumeration itself and is later compared with the numerus
    // mark of the entry. Settings texts have no such function here and are entered as not plural.
    for (const auto key : CanvasFeedbackLocalization::allKeys())
        keys.append({QString::fromUtf8(CanvasFeedbackLocalization::sourceText(key)),
                     CanvasFeedbackLocalization::hasPluralForms(key)});
    for (const auto key : TimelineLocalization::allKeys())
        keys.append({QString::fromUtf8(TimelineLocalization::sourceText(key)), TimelineLocalization::hasPluralForms(key)});
    for (const auto key : SettingsLocalization::allKeys())
        keys.append({QString::fromUtf8(SettingsLocalization::sourceText(key)), false});
    for (const auto text : SettingsLocalization::allStartupTexts())
        keys.append({QString::fromUtf8(SettingsLocalization::sourceText(text)), false});
    // Texts that are looked up without an enumeration are listed by hand, so a new one has to be
    // added here for the key test to cover it.
    for (const char *literal : {"工具坞", "正在放到画布…", "无法核验文件位置，历史未恢复，请重试",
                                "画布在此期间有了变化，撤销或重做未完成，请重试", "显示为卡片", "显示为缩略图",
                                "已归档空间是只读的，不能改动"})
        keys.append({QString::fromUtf8(literal), false});
    return keys;
}

// Chinese text or punctuation: no space is written between it and a neighbouring Chinese word.
bool catalogIsChineseText(QChar c)
{
    // Beyond the Han script this accepts CJK punctuation (U+3000 to U+303F), full-width and
    // half-width signs, the middle dot, the dash, the ellipsis and curly quotes. Curly quotes
    // count as Chinese here although Latin text uses the same characters.
    const char16_t u = c.unicode();
    return c.script() == QChar::Script_Han || (u >= 0x3000 && u <= 0x303F) || (u >= 0xFF01 && u <= 0xFF65)
        || u == 0x00B7 || u == 0x2014 || u == 0x2026 || (u >= 0x2018 && u <= 0x201D);
}

// The file manager's name replaces "Finder"/"访达". The spaces the source kept around the Latin word go where the
// neighbour beyond them is Chinese; next to a Latin word or a placeholder the space stays.
QString catalogWithFileManagerName(const QString &source)
{
    // Groups 1 and 3 take one optional space on either side, so the spaces are removed with the
    // name and have to be written back where they belong.
    static const QRegularExpression name(QStringLiteral("( ?)(Finder|访达)( ?)"));
    QString result;
    qsizetype done = 0;
    for (auto it = name.globalMatch(source); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        result += QStringView(source).mid(done, match.capturedStart() - done);
        // This is the character beyond the captured space. It is -1 when the match opens the text,
        // and the position after may equal the size when the match ends it, so both are checked
        // before at() is called.
        const qsizetype before = match.capturedStart() - 1;
        const qsizetype after = match.capturedEnd();
        const bool chineseBefore = before >= 0 && catalogIsChineseText(source.at(before));
        const bool chineseAfter = after < source.size() && catalogIsChineseText(source.at(after));
        // A space is put back if the source had one and the neighbour is not Chinese. In "用 %@
        // Finder 打开" the neighbour before is "@", so that space stays; the one after is 打, so that
        // space goes: "用 %@ 文件管理器打开".
        const bool spaceBefore = match.capturedLength(1) > 0 && !chineseBefore;
        const bool spaceAfter = match.capturedLength(3) > 0 && !chineseAfter;
        if (spaceBefore)
            result += u' ';
        result += QStringLiteral("文件管理器");
        if (spaceAfter)
            result += u' ';
        done = after;
    }
    // Adds the text after the last match; with no match done is still 0 and the source comes back
    // unchanged.
    result += QStringView(source).mid(done);
    return result;
}

// The Linux display forms of macOS words; the keys keep the macOS wording.
QString chineseDisplayForm(QString source)
{
    // Keys such as 动词·分组 and 多选栏·分组 keep two uses of one word apart, while both display 分组. They
    // are matched as whole texts and returned before any substitution.
    if (source == u"动词·分组")
        return QStringLiteral("分组");
    if (source == u"动词·拆分")
        return QStringLiteral("拆分");
    if (source == u"多选栏·分组")
        return QStringLiteral("分组");
    if (source == u"多选栏·文件")
        return QStringLiteral("文件");
    // A copy is made by Ctrl-dragging on Linux, as file managers do, so an Option-drag hint names Ctrl.
    const std::pair<const char *, const char *> substitutions[] = {
        {"⌥ 拖", "Ctrl+ 拖"}, {"⌘", "Ctrl+"}, {"⌥", "Alt+"}, {"⇧", "Shift+"}, {"⌃", "Meta+"},
        {"废纸篓", "回收站"}, {"Apple Vision", "Tesseract"},
        // The macOS Documents folder is the XDG documents folder, which Chinese desktops call 文档.
        {"文稿", "文档"},
    };
    // Applied in table order, which matters for "⌥ 拖": it must be replaced before the bare "⌥", or
    // the drag hint would read "Alt+ 拖". Modifiers keep the order they have in the key, so "⇧⌘Z"
    // becomes "Shift+Ctrl+Z".
    for (const auto &[from, to] : substitutions)
        source.replace(QString::fromUtf8(from), QString::fromUtf8(to));
    return catalogWithFileManagerName(source);
}

TEST(KitLocalizationCatalog, CatalogsDeclareTheirLanguages)
{
    EXPECT_EQ(english().language, QStringLiteral("en"));
    // The language declared in the file is zh_CN although the file name and the lookup use
    // zh-Hans.
    EXPECT_EQ(chinese().language, QStringLiteral("zh_CN"));
    EXPECT_EQ(english().sourceLanguage, QStringLiteral("zh_CN"));
    EXPECT_EQ(chinese().sourceLanguage, QStringLiteral("zh_CN"));
    EXPECT_TRUE(english().duplicates.isEmpty()) << english().duplicates.join(u'\n').toStdString();
    EXPECT_TRUE(chinese().duplicates.isEmpty()) << chinese().duplicates.join(u'\n').toStdString();
}

TEST(KitLocalizationCatalog, EveryKeyOfTheCodeHasAFinishedEnglishEntry)
{
    for (const CodeKey &key : codeKeys()) {
        const auto found = english().entries.find(key.source);
        // ASSERT, since the iterator is dereferenced on the next line; the Chinese check further
        // down guards at() in the same way.
        ASSERT_NE(found, english().entries.end()) << "no English entry for " << key.source.toStdString();
        const CatalogEntry &entry = found->second;
        EXPECT_TRUE(entry.type.isEmpty()) << key.source.toStdString() << " is " << entry.type.toStdString();
        // The plural mark must agree in both directions: a key the code counts with needs a
        // numerus entry, and a key without a count must not have one.
        EXPECT_EQ(entry.numerus, key.plural) << key.source.toStdString();
        EXPECT_EQ(entry.forms.size(), key.plural ? 2 : 1) << key.source.toStdString();
        for (const QString &form : entry.forms)
            EXPECT_FALSE(form.isEmpty()) << key.source.toStdString();
        ASSERT_TRUE(chinese().entries.count(key.source)) << "no Chinese entry for " << key.source.toStdString();
        EXPECT_EQ(chinese().entries.at(key.source).numerus, key.plural) << key.source.toStdString();
    }
}

TEST(KitLocalizationCatalog, EveryEntryIsFinishedAndKeepsItsPlaceholders)
{
    for (const Catalog *catalog : {&english(), &chinese()}) {
        // Comparing addresses works because english() returns a reference to the same static
        // object each time.
        const int pluralForms = catalog == &english() ? 2 : 1;
        // An empty catalog, such as one that failed to parse, would otherwise pass because the
        // loop has nothing to check.
        ASSERT_FALSE(catalog->entries.empty());
        for (const auto &[source, entry] : catalog->entries) {
            const std::string where = catalog->language.toStdString() + ": " + source.toStdString();
            EXPECT_EQ(entry.context, QString::fromLatin1(KitLocalization::catalogContext)) << where;
            EXPECT_TRUE(entry.type.isEmpty()) << where << " is " << entry.type.toStdString();
            EXPECT_EQ(entry.forms.size(), entry.numerus ? pluralForms : 1) << where;
            for (const QString &form : entry.forms) {
                EXPECT_FALSE(form.isEmpty()) << where;
                // Compared for each plural form separately, so an English singular must keep its
                // count placeholder and not spell out "1".
                EXPECT_EQ(TranslationCatalogAudit::placeholders(form), TranslationCatalogAudit::placeholders(source)) << where << " → " << form.toStdString();
            }
        }
    }
}

// The audit `kitctl i18n catalogs` prints finds nothing undone in the shipped catalogs, the application's included.
TEST(KitLocalizationCatalog, TheAuditOfEveryShippedCatalogFindsNothingUndone)
{
    const QString folder = QFileInfo(tsFile(QStringLiteral("kit_en.ts"))).absolutePath();
    const QStringList names = TranslationCatalogAudit::catalogNames(folder);
    // The exact list is expected, so a further catalog in this folder has to be added here.
    EXPECT_EQ(names, (QStringList{QStringLiteral("app"), QStringLiteral("kit")}));
    for (const QString &name : names) {
        const TranslationCatalogAudit::Report report = TranslationCatalogAudit::audit(folder, name);
        // Guards against an audit that read next to nothing, whose lists of problems would be
        // empty too.
        EXPECT_GT(report.entries, 100) << name.toStdString();
        EXPECT_EQ(report.withoutEnglish, QStringList()) << name.toStdString();
        EXPECT_EQ(report.withoutChinese, QStringList()) << name.toStdString();
        EXPECT_EQ(report.placeholdersDiffer, QStringList()) << name.toStdString();
    }
}

TEST(KitLocalizationCatalog, TheFileManagerNameSitsInChineseWithoutSpaces)
{
    // The pairs go through the full display form and not just the name replacement, which is why
    // 废纸篓 turns into 回收站 in the third one.
    const std::pair<const char *, const char *> cases[] = {
        {"在 Finder 中显示", "在文件管理器中显示"},
        {"拖到 Finder", "拖到文件管理器"},
        {"请在 Finder 的废纸篓里", "请在文件管理器的回收站里"},
        {"或在访达中另存文件。", "或在文件管理器中另存文件。"},
        {"先保存到 Finder，再试", "先保存到文件管理器，再试"},
        {"「%@」在 Finder 中", "「%@」在文件管理器中"},
        {"把 %@ 拖到 Finder 中", "把 %@ 拖到文件管理器中"},
        {"用 %@ Finder 打开", "用 %@ 文件管理器打开"},
        {"打开 Finder window", "打开文件管理器 window"},
        {"Finder 中", "文件管理器中"},
    };
    for (const auto &[source, shown] : cases)
        EXPECT_EQ(chineseDisplayForm(QString::fromUtf8(source)), QString::fromUtf8(shown)) << source;
}

// The Chinese catalog is held to what chineseDisplayForm computes, so wording edited by hand in
// the file fails here. A macOS word that needs a new Linux form has to be added to that function
// and to the catalog together.
TEST(KitLocalizationCatalog, ChineseEntriesAreTheKeysInTheirLinuxForm)
{
    for (const auto &[source, entry] : chinese().entries) {
        for (const QString &form : entry.forms)
            EXPECT_EQ(form, chineseDisplayForm(source)) << source.toStdString();
    }
    EXPECT_EQ(english().entries.size(), chinese().entries.size());
}

TEST(KitLocalizationCatalog, TheEmbeddedCatalogsAreTheCurrentOnes)
{
    const auto bundle = KitLocalization::bundle();
    for (const auto &[localization, catalog] :
         {std::pair{QStringLiteral("en"), &english()}, std::pair{QStringLiteral("zh-Hans"), &chinese()}}) {
        for (const auto &[source, entry] : catalog->entries) {
            // Kept in a local because the lookups take a raw pointer into it, which a temporary
            // would leave dangling after its statement.
            const QByteArray key = source.toUtf8();
            if (!entry.numerus) {
                EXPECT_EQ(bundle->lookup(localization, key.constData()), entry.forms.value(0)) << source.toStdString();
                continue;
            }
            // Count 1 must give the first form and 2 the last. In English these are forms 0 and 1;
            // in Chinese the last form is also the first, so both counts give the same text.
            EXPECT_EQ(bundle->lookup(localization, key.constData(), 1), entry.forms.value(0)) << source.toStdString();
            EXPECT_EQ(bundle->lookup(localization, key.constData(), 2), entry.forms.value(entry.forms.size() - 1))
                << source.toStdString();
        }
    }
}

// Runs the real lupdate on copies, as it rewrites the files it is given, and then compares the
// bytes with the originals.
TEST(KitLocalizationCatalog, LupdateWouldNotChangeTheCatalogs)
{
    test::TempDir dir;
    QStringList copies;
    for (const QString &file : tsFiles()) {
        const QString copy = QDir(dir.path()).filePath(QFileInfo(file).fileName());
        ASSERT_TRUE(QFile::copy(file, copy)) << file.toStdString();
        copies.append(copy);
    }
    QStringList arguments = QString::fromUtf8(ZELVO_KIT_LUPDATE_OPTIONS).split(u'|', Qt::SkipEmptyParts);
    // Folders of app/ are named one by one, so keys used in a folder that is not listed are not
    // seen by this run.
    arguments << test::sourceFilePath(QStringLiteral("kit")) << test::sourceFilePath(QStringLiteral("app/window"))
              << test::sourceFilePath(QStringLiteral("app/audit")) << test::sourceFilePath(QStringLiteral("app/details"))
              << test::sourceFilePath(QStringLiteral("app/rename"))
              << test::sourceFilePath(QStringLiteral("app/shelf"))
              << test::sourceFilePath(QStringLiteral("app/settings"))
              << test::sourceFilePath(QStringLiteral("app/chrome"))
              << test::sourceFilePath(QStringLiteral("app/preview"))
              << test::sourceFilePath(QStringLiteral("app/dock"))
              << test::sourceFilePath(QStringLiteral("app/organize"))
              << test::sourceFilePath(QStringLiteral("app/outline"))
              << test::sourceFilePath(QStringLiteral("app/workspace"))
              << test::sourceFilePath(QStringLiteral("app/widgets"))
              << test::sourceFilePath(QStringLiteral("app/command_bar"))
              << QStringLiteral("-ts") << copies;
    QProcess lupdate;
    // Error output is merged into standard output, so the readAll() in the exit code message shows
    // both.
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    lupdate.start(QString::fromUtf8(ZELVO_LUPDATE), arguments);
    // Waits up to two minutes. The result is also false when the program could not be started, so
    // that case stops here and not at the exit code.
    ASSERT_TRUE(lupdate.waitForFinished(120000));
    ASSERT_EQ(lupdate.exitCode(), 0) << lupdate.readAll().constData();

    for (qsizetype i = 0; i < copies.size(); ++i) {
        QFile original(tsFiles().at(i));
        QFile updated(copies.at(i));
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        ASSERT_TRUE(updated.open(QIODevice::ReadOnly));
        // The comparison is made inside EXPECT_TRUE, so a mismatch prints the advice below and not
        // the contents of two whole catalogs.
        EXPECT_TRUE(original.readAll() == updated.readAll())
            << tsFiles().at(i).toStdString()
            << " is out of step with the sources of kit/ and app/: run `cmake --build <build> --target kit_lupdate`, then "
               "translate the new entries";
    }
}

} // namespace
} // namespace zelvo
