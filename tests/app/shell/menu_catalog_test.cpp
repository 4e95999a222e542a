// The menus' catalogs against the code: every entry is translated, the Linux words replace the macOS ones, and
// lupdate would not change the files.

#include "app/shell/app_menu_localization.h"
#include "kit/vocabulary/kit_localization.h"
#include "tests/support/source_folder.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

// The menu catalogs are checked in three ways: by looking texts up under a forced interface
// language, by searching the raw files for unfinished entries, and by running lupdate on copies
// and comparing the bytes. The catalog paths, the lupdate program and its options come from build
// macros, in which lists are separated by "|".
QStringList tsFiles()
{
    return QString::fromUtf8(ZELVO_APP_TS_FILES).split(u'|', Qt::SkipEmptyParts);
}

// Forces one interface language for a scope. The replacing call returns the earlier setting, and
// the destructor puts it back, even when an assertion leaves the test early.
class ScopedLanguages
{
public:
    explicit ScopedLanguages(const QString &language)
        : m_previous(KitLocalization::replaceUiLanguagesForTesting(QStringList{language}))
    {
    }
    ~ScopedLanguages() { KitLocalization::replaceUiLanguagesForTesting(m_previous); }

private:
    std::optional<QStringList> m_previous;
};

TEST(MenuCatalog, TextsFollowTheInterfaceLanguageWithTheLinuxWords)
{
    const struct
    {
        const char *language;
        const char *source;
        const char *shown;
    } cases[] = {
        {"en-US", "检查更新…", "Check for Updates…"},
        {"en-GB", "在 Finder 中显示", "Show in File Manager"},
        {"en", "移到废纸篓", "Move to Trash"},
        {"zh-Hans-CN", "在 Finder 中显示", "在文件管理器中显示"},
        {"zh_CN.UTF-8", "移到废纸篓", "移到回收站"},
        {"zh-Hans", "检查更新…", "检查更新…"},
    };
    for (const auto &c : cases) {
        // Lives for one round of the loop, so the earlier setting is back before the next case
        // replaces it.
        ScopedLanguages languages(QString::fromLatin1(c.language));
        EXPECT_EQ(AppMenuLocalization::text(c.source), QString::fromUtf8(c.shown)) << c.language;
    }
    ScopedLanguages english(QStringLiteral("en"));
    EXPECT_EQ(AppMenuLocalization::restoreGroupMoveTitle(QStringLiteral("Photos")), u"Restore Move to Photos");
}

TEST(MenuCatalog, EveryEntryIsFinished)
{
    for (const QString &file : tsFiles()) {
        QFile catalog(file);
        ASSERT_TRUE(catalog.open(QIODevice::ReadOnly)) << file.toStdString();
        const QByteArray text = catalog.readAll();
        EXPECT_FALSE(text.contains("type=\"unfinished\"")) << file.toStdString();
        EXPECT_FALSE(text.contains("type=\"vanished\"")) << file.toStdString();
        // An empty file would pass the two searches above; this one makes it fail.
        EXPECT_TRUE(text.contains("<message>")) << file.toStdString();
    }
}

TEST(MenuCatalog, LupdateWouldNotChangeTheCatalogs)
{
    test::TempDir dir;
    QStringList copies;
    for (const QString &file : tsFiles()) {
        // Lupdate rewrites the files named after -ts, so it gets copies. QFile::copy does not
        // overwrite, so two catalogs with the same file name would fail the assertion.
        const QString copy = QDir(dir.path()).filePath(QFileInfo(file).fileName());
        ASSERT_TRUE(QFile::copy(file, copy)) << file.toStdString();
        copies.append(copy);
    }
    QStringList arguments = QString::fromUtf8(ZELVO_APP_LUPDATE_OPTIONS).split(u'|', Qt::SkipEmptyParts);
    arguments << test::sourceFilePath(QStringLiteral("app/shell")) << QStringLiteral("-ts") << copies;
    QProcess lupdate;
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    lupdate.start(QString::fromUtf8(ZELVO_LUPDATE), arguments);
    // Also false when the program could not be started; the limit is two minutes.
    ASSERT_TRUE(lupdate.waitForFinished(120000));
    ASSERT_EQ(lupdate.exitCode(), 0) << lupdate.readAll().constData();

    for (qsizetype i = 0; i < copies.size(); ++i) {
        // The copies were appended in the order of tsFiles(), so one index names the same catalog
        // in both lists.
        QFile original(tsFiles().at(i));
        QFile updated(copies.at(i));
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        ASSERT_TRUE(updated.open(QIODevice::ReadOnly));
        // Compared inside EXPECT_TRUE so that a failure prints the advice below and not the
        // contents of both files.
        EXPECT_TRUE(original.readAll() == updated.readAll())
            << tsFiles().at(i).toStdString()
            << " is out of step with the sources of app/: run `cmake --build <build> --target app_lupdate`, then "
               "translate the new entries";
    }
}

} // namespace
} // namespace zelvo
