// The space views' text table: its formatters (archive dates, restore help, ignored counts, the default-folder
// line), the home-folder abbreviation and the removal message, from the worked examples.

#include "app/window/dialog_localization.h"
#include "app/window/workspace_presentation_localization.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"

#include <QDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using Texts = WorkspacePresentationLocalization;
using Key = WorkspacePresentationLocalization::Key;

// Checks the space views' formatters with an explicit context of language, time zone and hour
// cycle, so most expectations do not depend on the machine's settings. This helper supplies the
// Chinese context; the cases that need English or no catalogs install a ScopedKitTexts first and
// then read the current context. Table rows pair an input with its finished text, and the removal
// prompt is checked line by line against texts built by the dialog functions.
Texts::Context chinese()
{
    // The empty hour cycle leaves the choice between 12 and 24 hours to the locale.
    return {KitTextContext::canonicalZhHans(), QTimeZone("Asia/Shanghai"), std::nullopt};
}

// With both counts at zero the folder wording remains, "0 个文件夹", whereas Window::ignoreOutcome
// falls back to files. The two formatters are not interchangeable.
TEST(WorkspacePresentationLocalizationTest, IgnoredCountsShowTheFragmentsThatAreNotZero)
{
    struct Case
    {
        qint64 dirs;
        qint64 files;
        const char *expected;
    };
    const Case cases[] = {
        {3, 2, "3 个文件夹 · 2 个文件"},
        {0, 2, "2 个文件"},
        {2, 0, "2 个文件夹"},
        {0, 0, "0 个文件夹"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(Texts::ignoredCounts(c.dirs, c.files, chinese()), QString::fromUtf8(c.expected));
    }
}

TEST(WorkspacePresentationLocalizationTest, HomeIsAbbreviatedOnlyAtAFolderBoundary)
{
    // The home folder is passed in, so the cases hold for whoever runs them.
    const QString home = QStringLiteral("/home/ana");
    struct Case
    {
        const char *path;
        const char *shown;
    };
    // /home/anabel begins with the characters of /home/ana, but the next one is "b" and not a
    // slash, so the path stays whole. /srv/home/ana/x contains the home path but does not start
    // with it. The home folder itself becomes "~" without a slash.
    const Case cases[] = {
        {"/home/ana/Photos/2024", "~/Photos/2024"},
        {"/home/ana", "~"},
        {"/home/anabel/Photos", "/home/anabel/Photos"},
        {"/srv/home/ana/x", "/srv/home/ana/x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Texts::abbreviatingHome(QString::fromUtf8(c.path), home), QString::fromUtf8(c.shown));
    }
}

TEST(WorkspacePresentationLocalizationTest, DefaultFolderLineAndRestoreHelp)
{
    // No folder means no line at all, which is different from an empty line.
    EXPECT_EQ(Texts::cardBaseDirLine(std::nullopt, chinese()), std::nullopt);
    // This formatter takes no home argument, so the path is built from the real home folder to get
    // the "~" form.
    const QString inside = QDir::homePath() + QStringLiteral("/Sorted");
    EXPECT_EQ(Texts::cardBaseDirLine(inside, chinese()), std::optional<QString>(QStringLiteral("默认文件夹 ~/Sorted")));
    EXPECT_EQ(Texts::cardBaseDirLine(QStringLiteral("/srv/x"), chinese()),
              std::optional<QString>(QStringLiteral("默认文件夹 /srv/x")));

    EXPECT_EQ(Texts::restoreDefaultHelp(std::nullopt, chinese()), QStringLiteral("用建空间时的文件夹"));
    // The help names the full path, never the abbreviation.
    EXPECT_EQ(Texts::restoreDefaultHelp(inside, chinese()), QStringLiteral("回到建空间时的目录：") + inside);
}

TEST(WorkspacePresentationLocalizationTest, ArchiveDateFollowsLocaleHourCycleAndTimeZone)
{
    // 13:05 UTC is 21:05 in Shanghai, still on 9 March.
    const QDateTime at(QDate(2024, 3, 9), QTime(13, 5), Qt::UTC);
    Texts::Context zh = chinese();
    const QString zhDefault = Texts::archivedAt(at, zh);
    // Only the start and the end are compared, which leaves the text between date and time to the
    // locale data.
    EXPECT_TRUE(zhDefault.startsWith(QStringLiteral("归档于 3月9日"))) << zhDefault.toStdString();
    EXPECT_TRUE(zhDefault.endsWith(QStringLiteral("21:05"))) << zhDefault.toStdString(); // Shanghai is UTC+8

    zh.hourCycle = QStringLiteral("h23");
    EXPECT_TRUE(Texts::archivedAt(at, zh).endsWith(QStringLiteral("21:05"))) << Texts::archivedAt(at, zh).toStdString();

    // The English setup must exist before the context below is built, because
    // KitTextContext::current() reads it then.
    auto english = test::ScopedKitTexts::english();
    Texts::Context en{KitTextContext::current(), QTimeZone::utc(), QStringLiteral("h12")};
    const QString enText = Texts::archivedAt(at, en);
    EXPECT_TRUE(enText.contains(QStringLiteral("Mar 9"))) << enText.toStdString();
    // 13:05 on a 12-hour clock is 1:05 PM. The text "13:05" does not contain "1:05", so a 24-hour
    // result would fail.
    EXPECT_TRUE(enText.contains(QStringLiteral("1:05"))) << enText.toStdString();
    EXPECT_TRUE(enText.contains(QStringLiteral("PM"))) << enText.toStdString();
}

TEST(WorkspacePresentationLocalizationTest, WithoutCatalogsTheChineseTemplateIsFilled)
{
    auto none = test::ScopedKitTexts::withoutCatalogs();
    // Taken after the setup above, so the context is the one without catalogs.
    const Texts::Context context = Texts::Context::current();
    EXPECT_EQ(Texts::format(Key::workspaceItemSummary, {QStringLiteral("~/Desk"), qint64(12)}, context),
              QStringLiteral("~/Desk · 12 项"));
    EXPECT_EQ(Texts::format(Key::pendingChip, {qint64(3)}, context), QStringLiteral("3 待移动"));
}

TEST(WorkspaceRemovalPromptTest, LinesFollowTheWorkedExamples)
{
    const KitTextContext zh = KitTextContext::canonicalZhHans();
    const QString recordsOnly = QStringLiteral("这个空间的画布记录将被删除；文件本身不会被移动或删除。");
    const QString losesUndo = QStringLiteral("该空间还有已落盘的整理记录：移除后这些文件改动将无法再撤销。");
    // The word final is special only in class and virtual function declarations, so it can name a
    // variable.
    const QString final = QStringLiteral("此操作无法恢复。");
    struct Case
    {
        const char *name;
        // An empty impact means the numbers could not be read, which is not the same as zero cards
        // and zero shared files.
        std::optional<SessionStore::DeletionImpact> impact;
        bool canUndo;
        QStringList lines;
    };
    // An unreadable impact falls back to the records-only line, and being undoable adds the undo
    // line. The impact {0, 2} keeps the records-only line and adds the one for 2 shared files. The
    // impact {12, 0} puts the cards line in its place and adds nothing for sharing.
    const Case cases[] = {
        {"unreadable impact, undoable: never the shared line", std::nullopt, true, {recordsOnly, losesUndo, final}},
        {"no cards but shared files", SessionStore::DeletionImpact{0, 2}, false,
         {recordsOnly, DialogLocalization::WorkspaceRemoval::sharedFilesMessage(2, zh), final}},
        {"twelve cards", SessionStore::DeletionImpact{12, 0}, false,
         {DialogLocalization::WorkspaceRemoval::cardsMessage(12, zh), final}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString message = WorkspaceRemovalPrompt::message(c.impact, c.canUndo, zh);
        EXPECT_EQ(message, c.lines.join(u'\n'));
        EXPECT_FALSE(message.endsWith(u'\n'));
    }
    // The table above builds its cards line with this same function, so the wording itself has to
    // be pinned here.
    EXPECT_EQ(DialogLocalization::WorkspaceRemoval::cardsMessage(12, zh),
              QStringLiteral("这个空间的 12 张卡片、分组与画布布局将被删除；文件本身不会被移动或删除。"));
}

} // namespace
} // namespace zelvo
