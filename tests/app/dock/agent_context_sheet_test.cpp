// The hand-off sheet's flow against a recording dock system, a recording clipboard and task pages the test answers:
// choosing the target, the task pages, preparing (the folder, the record of prepared files, the link), opening and
// opening again, and every failure with its text and what it leaves behind.

#include "app/dock/agent_context_copy.h"
#include "app/dock/agent_context_sheet.h"
#include "kit/base/preferences.h"
#include "tests/app/dock/agent_context_sheet_support.h"
#include "tests/app/window/window_widget_support.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"
#include "tests/support/qstring_printer.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <cstdio>

namespace zelvo::test {
namespace {

// Written in upper case, while the thread link and the preferences key carry the same id in lower
// case. Tests that compare those spell the lower-case form out.
constexpr const char *kTaskA = "1B4E28BA-2FA1-11D2-883F-0016D3CCA427";
constexpr const char *kTaskB = "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE";
constexpr const char *kTaskC = "11111111-2222-4333-8444-555555555555";

// Owns everything the sheet's callbacks write to. The callbacks capture the fixture, so a sheet
// has to be destroyed before it; the tests ensure this by keeping their sheets in local variables.
// The directory is declared before the preferences because their file path is taken from it.
class AgentContextSheetTest : public ::testing::Test
{
protected:
    AgentContextSheetTest() : defaults(dir.filePath(QStringLiteral("defaults.ini")))
    {
        // The recording system finds an application just when the bundle identifier asked for
        // equals this one, so a test for another client has to install its own.
        system->setInstalled(AppDockResolvedApplication{
            QStringLiteral("com.openai.codex"), QStringLiteral("Codex"),
            QUrl::fromLocalFile(dir.filePath(QStringLiteral("apps/com.openai.codex.desktop"))), {}});
    }

    QString root() const { return dir.filePath(QStringLiteral("Documents/Zelvo Materials")); }
    // A preparation that succeeds leaves one folder here, so the size tells how many have. A root
    // that does not exist yet gives an empty list.
    QStringList foldersUnderRoot() const { return QDir(root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }

    AgentContextDraft draftOf(AgentContextClient client, QList<AgentContextDraft::File> files,
                              QList<AgentContextDraft::Group> groups = {})
    {
        AgentContextDraft draft;
        draft.id = QUuid::createUuid();
        draft.client = client;
        draft.applicationURL = dir.filePath(QStringLiteral("apps/com.openai.codex.desktop"));
        draft.spaceName = QStringLiteral("空间");
        draft.files = std::move(files);
        draft.groups = std::move(groups);
        return draft;
    }
    // Lists B before A, while the preferences are expected to hold A, B: the record of prepared
    // files does not follow the draft's order.
    AgentContextDraft twoFiles(AgentContextClient client = AgentContextClient::Codex)
    {
        return draftOf(client,
                       {{agentContextFileReference(dir, QStringLiteral("B"), QStringLiteral("w/b.txt")), {}, {}},
                        {agentContextFileReference(dir, QStringLiteral("A"), QStringLiteral("w/a.txt")), {}, {}}});
    }

    // The callbacks read the fixture at the time of the call, so refuseClipboard can be changed
    // while a sheet is open. Sheets built from the same fixture share the task pages, and their
    // request numbers run on.
    AgentContextSheetEnvironment environment()
    {
        AgentContextSheetEnvironment environment;
        environment.defaults = &defaults;
        environment.system = system;
        environment.loadTaskPage = pages.load();
        // Returning false means the text was refused; nothing is recorded then, so the clipboard
        // list holds successful copies alone.
        environment.writeClipboard = [this](const QString &text) {
            if (refuseClipboard)
                return false;
            clipboard.append(text);
            return true;
        };
        environment.revealFile = [this](const QString &path) { revealed.append(path); };
        environment.openSettings = [this] { ++settingsOpened; };
        environment.materialsRoot = root();
        return environment;
    }
    // Shows the sheet and lets pending events run, so a test starts from a settled confirmation.
    std::unique_ptr<AgentContextSheet> sheetFor(AgentContextDraft draft)
    {
        auto sheet = std::make_unique<AgentContextSheet>(std::move(draft), [this] { ++dismissals; }, environment());
        sheet->show();
        settle();
        return sheet;
    }
    /// Prepares and waits until the opening that follows has ended.
    static void prepareAndWait(AgentContextSheet &sheet)
    {
        sheet.prepare();
        // The sheet has to be busy before prepare() returns. Otherwise the wait below would end at
        // once, before any work had begun.
        EXPECT_TRUE(sheet.isBusy());
        EXPECT_TRUE(settleUntil([&] { return !sheet.isBusy(); }));
    }
    static void openAgainAndWait(AgentContextSheet &sheet)
    {
        sheet.startOpen();
        EXPECT_TRUE(settleUntil([&] { return !sheet.isBusy(); }));
    }

    // Declared first, so the source texts are in force before the other members are built and
    // until they have been destroyed.
    ScopedKitTexts texts = ScopedKitTexts::withoutCatalogs();
    TempDir dir;
    Preferences defaults;
    std::shared_ptr<SheetDockSystem> system = std::make_shared<SheetDockSystem>();
    AnsweredTaskPages pages;
    QStringList clipboard;
    bool refuseClipboard = false;
    QStringList revealed;
    int settingsOpened = 0;
    int dismissals = 0;
};

// Decodes the percent-encoding fully, so a prompt with Chinese text, spaces and a line break can
// be compared with the original string.
QString agentSheetQueryValue(const QUrl &link, const QString &key)
{
    return QUrlQuery(link).queryItemValue(key, QUrl::FullyDecoded);
}

// Choosing the target -----------------------------------------------------------------------------------------------

TEST_F(AgentContextSheetTest, ChangingTheTargetLoadsTheFirstPageOnceAndPagesAddOnlyNewTasks)
{
    auto sheet = sheetFor(twoFiles());
    EXPECT_EQ(sheet->phase(), AgentContextSheet::Phase::Confirmation);
    sheet->changeTarget();
    EXPECT_EQ(sheet->phase(), AgentContextSheet::Phase::TaskPicker);
    // The request is made inside changeTarget(), so it can be counted without waiting. A first
    // page is asked for without a cursor.
    ASSERT_EQ(pages.requests(), 1);
    EXPECT_FALSE(pages.cursor(0));
    EXPECT_TRUE(sheet->isLoading());

    pages.answer(0, {{agentSheetTask(kTaskA, QStringLiteral("Plan"), QStringLiteral("/work/proj")),
                      agentSheetTask(kTaskB, std::nullopt, QStringLiteral("/work/b"))},
                     QStringLiteral("page 2")});
    ASSERT_TRUE(settleUntil([&] { return !sheet->isLoading(); }));
    EXPECT_EQ(sheet->tasks().size(), 2);
    EXPECT_EQ(sheet->nextCursor(), QStringLiteral("page 2"));

    // The next page repeats B: only C is added; no further page.
    sheet->loadTasks(sheet->nextCursor());
    ASSERT_EQ(pages.requests(), 2);
    EXPECT_EQ(pages.cursor(1), QStringLiteral("page 2"));
    pages.answer(1, {{agentSheetTask(kTaskB, QStringLiteral("B again"), QStringLiteral("/x")),
                      agentSheetTask(kTaskC, QStringLiteral("Third"), QStringLiteral("/work/c"))},
                     std::nullopt});
    ASSERT_TRUE(settleUntil([&] { return !sheet->isLoading(); }));
    ASSERT_EQ(sheet->tasks().size(), 3);
    EXPECT_FALSE(sheet->tasks()[1].name) << "the first listing of a task stays";
    EXPECT_EQ(sheet->tasks()[2].id, QUuid(QLatin1String(kTaskC)));
    EXPECT_FALSE(sheet->nextCursor());

    // Back and "更改" again: the loaded tasks show without another load.
    sheet->leaveTaskPicker();
    sheet->changeTarget();
    EXPECT_EQ(pages.requests(), 2);

    sheet->chooseTask(sheet->tasks()[0]);
    EXPECT_EQ(sheet->phase(), AgentContextSheet::Phase::Confirmation);
    // The target carries the whole task, not just its id, and choosing it has already led back to
    // the confirmation.
    EXPECT_EQ(sheet->target(), AgentContextTarget::existingTask(sheet->tasks()[0]));
    sheet->changeTarget();
    sheet->chooseNewTask();
    EXPECT_TRUE(sheet->target().isNewTask());
}

TEST_F(AgentContextSheetTest, ASupersededLoadDropsItsPageAndAFailedLoadKeepsWhatWasListed)
{
    auto sheet = sheetFor(twoFiles());
    sheet->changeTarget();
    // Left and entered again while the first load still runs (the list still empty): a new load replaces it.
    sheet->leaveTaskPicker();
    sheet->changeTarget();
    ASSERT_EQ(pages.requests(), 2);
    // Answers the replaced request first. Its page has to be dropped, and it must not end the
    // loading state either, which now belongs to request 1.
    pages.answer(0, {{agentSheetTask(kTaskC, QStringLiteral("stale"), QStringLiteral("/stale"))}, std::nullopt});
    settle();
    EXPECT_TRUE(sheet->tasks().isEmpty()) << "the cancelled load's page is never shown";
    EXPECT_TRUE(sheet->isLoading());
    pages.answer(1, {{agentSheetTask(kTaskA, QStringLiteral("Plan"), QStringLiteral("/p"))}, QStringLiteral("more")});
    ASSERT_TRUE(settleUntil([&] { return !sheet->isLoading(); }));
    ASSERT_EQ(sheet->tasks().size(), 1);

    // A failed "加载更多" keeps the tasks and the cursor, so it can be tried again.
    sheet->loadTasks(sheet->nextCursor());
    // Request numbers count every load of the test: 0 and 1 were the two first pages, so this is 2
    // and the refresh below is 3.
    pages.fail(2);
    ASSERT_TRUE(settleUntil([&] { return !sheet->isLoading(); }));
    EXPECT_EQ(sheet->listError(), AgentContextCopy::text(AgentContextCopy::Key::taskListUnavailable));
    EXPECT_EQ(sheet->tasks().size(), 1);
    EXPECT_EQ(sheet->nextCursor(), QStringLiteral("more"));

    // A failed refresh leaves the list empty; "更改" then loads again.
    sheet->loadTasks(std::nullopt);
    EXPECT_FALSE(sheet->listError());
    pages.fail(3);
    ASSERT_TRUE(settleUntil([&] { return !sheet->isLoading(); }));
    EXPECT_TRUE(sheet->tasks().isEmpty());
    sheet->leaveTaskPicker();
    sheet->changeTarget();
    // Five in all: two first loads, the failed next page, the failed refresh and this new one,
    // which is made because the list is empty.
    EXPECT_EQ(pages.requests(), 5);
}

TEST_F(AgentContextSheetTest, ClosingTheSheetCancelsALoadThatNeverAnswers)
{
    auto sheet = sheetFor(twoFiles());
    sheet->changeTarget();
    ASSERT_EQ(pages.requests(), 1);
    // A running task load does not make the sheet busy, so closing is allowed here, unlike during
    // a preparation.
    sheet->reject();
    EXPECT_EQ(dismissals, 1);
    // The promise outlives the load, so an answer can still arrive. The sheet object is alive too,
    // which is why its list can be read afterwards.
    pages.answer(0, {{agentSheetTask(kTaskA, QStringLiteral("late"), QStringLiteral("/p"))}, std::nullopt});
    settle();
    EXPECT_TRUE(sheet->tasks().isEmpty());
}

TEST_F(AgentContextSheetTest, SearchFiltersTheLoadedTasksByNameFolderOrIdIgnoringCase)
{
    auto sheet = sheetFor(twoFiles());
    sheet->changeTarget();
    pages.answer(0, {{agentSheetTask(kTaskA, QStringLiteral("Fix the Build"), QStringLiteral("/work/proj")),
                      agentSheetTask(kTaskB, std::nullopt, QStringLiteral("/home/me/notes")),
                      agentSheetTask(kTaskC, QStringLiteral("release"), QStringLiteral("/srv"))},
                     std::nullopt});
    ASSERT_TRUE(settleUntil([&] { return !sheet->isLoading(); }));
    // The single space matches just "Fix the Build", so the search text is not trimmed. The task
    // without a name is found by its folder or by its id, and an empty search shows everything.
    const struct
    {
        const char *search;
        QList<int> shown;
    } cases[] = {
        {"", {0, 1, 2}}, {"build", {0}}, {"NOTES", {1}}, {"aaaaaaaa-bbbb", {1}}, {" ", {0}}, {"nothing", {}},
    };
    for (const auto &c : cases) {
        sheet->setSearch(QString::fromUtf8(c.search));
        QList<int> shown;
        // Rows are turned back into their positions in the loaded list, so the check covers both
        // which tasks remain and their order.
        for (const AgentContextTask &task : sheet->filteredTasks())
            shown.append(int(sheet->tasks().indexOf(task)));
        EXPECT_EQ(shown, c.shown) << c.search;
    }
}

TEST_F(AgentContextSheetTest, TaskTitlesAndLocations)
{
    const AgentContextTask task = agentSheetTask(kTaskA, std::nullopt, QStringLiteral("/Users/a/proj"));
    EXPECT_EQ(AgentContextSheet::taskTitle(task), u"未命名任务");
    // A name that is present but empty is treated like a missing one.
    EXPECT_EQ(AgentContextSheet::taskTitle(agentSheetTask(kTaskA, QString(), QStringLiteral("/p"))), u"未命名任务");
    // Markup in a name stays as typed; it is part of the title and not formatting.
    EXPECT_EQ(AgentContextSheet::taskTitle(agentSheetTask(kTaskA, QStringLiteral("<b>x</b>"), QStringLiteral("/p"))),
              u"<b>x</b>");
    // The short form is the last part of the directory and the first eight characters of the id;
    // the tooltip has both in full.
    EXPECT_EQ(AgentContextSheet::taskLocation(task), u"proj · 1B4E28BA");
    EXPECT_EQ(AgentContextSheet::taskLocationTooltip(task), u"/Users/a/proj · 1B4E28BA-2FA1-11D2-883F-0016D3CCA427");
}

TEST_F(AgentContextSheetTest, SummaryTitleIsTheTopGroupElseTheOneFileElseTheCount)
{
    const FileRefRecord a = agentContextFileReference(dir, QStringLiteral("A"), QStringLiteral("w/报告.pdf"));
    const FileRefRecord b = agentContextFileReference(dir, QStringLiteral("B"), QStringLiteral("w/b.txt"));
    // The child is listed before its parent below, so the title has to be found by the missing
    // parent id and not by position.
    const AgentContextDraft::Group child{QStringLiteral("G2"), QStringLiteral("G1"), QStringLiteral("Child"), {}};
    const AgentContextDraft::Group top{QStringLiteral("G1"), std::nullopt, QStringLiteral("Top"), {}};
    EXPECT_EQ(sheetFor(draftOf(AgentContextClient::Codex, {{a, {}, {}}, {b, {}, {}}}, {child, top}))->summaryTitle(),
              u"Top");
    // With no group, a single file gives its name; two files give the count.
    EXPECT_EQ(sheetFor(draftOf(AgentContextClient::Codex, {{a, {}, {}}}))->summaryTitle(), u"报告.pdf");
    EXPECT_EQ(sheetFor(draftOf(AgentContextClient::Codex, {{a, {}, {}}, {b, {}, {}}}))->summaryTitle(), u"2 个文件");
}

// Preparing and opening -----------------------------------------------------------------------------------------------

TEST_F(AgentContextSheetTest, ANewCodexTaskCarriesThePromptInItsLinkAndOpensOnceThenOnlyActivates)
{
    auto sheet = sheetFor(twoFiles());
    prepareAndWait(*sheet);
    ASSERT_TRUE(sheet->materials());
    EXPECT_FALSE(sheet->error());
    EXPECT_EQ(sheet->phase(), AgentContextSheet::Phase::Receipt);
    // One folder per preparation; the later check of the same count shows that neither opening
    // again nor preparing again writes another.
    EXPECT_EQ(foldersUnderRoot().size(), 1);
    EXPECT_TRUE(QFile::exists(sheet->materials()->manifestURL));
    EXPECT_EQ(sheet->preparedPrompt(),
              QStringLiteral("材料清单：%1\n请先检查清单中的原文件、组结构和备注，在这里补充任务后自行发送。")
                  .arg(sheet->materials()->manifestURL));
    EXPECT_TRUE(clipboard.isEmpty()) << "a new task's prompt travels in its link";

    const QList<SheetDockSystem::Opened> opened = system->opened();
    ASSERT_EQ(opened.size(), 1);
    ASSERT_EQ(opened[0].files.size(), 1);
    const QUrl link = opened[0].files[0];
    EXPECT_EQ(link.scheme(), u"codex");
    EXPECT_EQ(link.host(), u"new");
    // The whole prompt has to survive the encoding in the link, since nothing is put on the
    // clipboard for a new task.
    EXPECT_EQ(agentSheetQueryValue(link, QStringLiteral("prompt")), sheet->preparedPrompt());
    EXPECT_EQ(opened[0].application,
              QUrl::fromLocalFile(dir.filePath(QStringLiteral("apps/com.openai.codex.desktop"))));
    // The key is made of the client and the target, here "codex" and "new"; the value lists the
    // file ids in sorted order.
    EXPECT_EQ(defaults.value(QStringLiteral("agentContext.prepared.codex.new")).toStringList(),
              (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_TRUE(sheet->openSession().hasOpenedMaterials);

    // "返回 ChatGPT": the application is brought forward, the link is not sent again.
    openAgainAndWait(*sheet);
    // The first opening set hasOpenedMaterials, so this one goes through activation and the number
    // of sent links stays at one.
    EXPECT_EQ(system->opened().size(), 1);
    EXPECT_EQ(system->activated().size(), 1);
    EXPECT_TRUE(clipboard.isEmpty());

    // The receipt stays: there is no way back to the confirmation, and the prepare action does nothing more.
    sheet->prepare();
    EXPECT_FALSE(sheet->isBusy());
    EXPECT_EQ(foldersUnderRoot().size(), 1);
}

TEST_F(AgentContextSheetTest, AnExistingTaskGetsThePromptOnTheClipboardBeforeItsThreadOpens)
{
    auto sheet = sheetFor(twoFiles());
    const AgentContextTask task = agentSheetTask(kTaskA, QStringLiteral("Plan"), QStringLiteral("/work/proj"));
    sheet->chooseTask(task);
    prepareAndWait(*sheet);
    ASSERT_TRUE(sheet->materials());
    // Compares the whole list, so a second automatic copy would fail here as well.
    ASSERT_EQ(clipboard, QStringList{sheet->preparedPrompt()});
    EXPECT_TRUE(sheet->isPromptCopied());
    ASSERT_EQ(system->opened().size(), 1);
    // The thread link holds the id and no prompt, which is why the text has to be on the clipboard
    // by the time the thread opens.
    EXPECT_EQ(system->opened()[0].files,
              QList<QUrl>{QUrl(QStringLiteral("codex://threads/1b4e28ba-2fa1-11d2-883f-0016d3cca427"))});
    EXPECT_EQ(defaults.value(QStringLiteral("agentContext.prepared.codex.1b4e28ba-2fa1-11d2-883f-0016d3cca427"))
                  .toStringList(),
              (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    // Files are recorded under the chosen task alone; the record for new tasks is not touched.
    EXPECT_FALSE(defaults.contains(QStringLiteral("agentContext.prepared.codex.new")));

    openAgainAndWait(*sheet);
    EXPECT_EQ(clipboard.size(), 1) << "copied automatically only before the first success";
    EXPECT_EQ(system->activated().size(), 1);

    // "复制说明" twice puts the same text there again.
    sheet->copyPromptShowingFailure();
    sheet->copyPromptShowingFailure();
    // Three equal entries: the automatic copy from the first opening and the two made by hand.
    EXPECT_EQ(clipboard, QStringList(3, sheet->preparedPrompt()));
}

TEST_F(AgentContextSheetTest, CoworkTakesOnlyNewTasksAndRecordsUnderItsOwnWord)
{
    // Replaces the fixture's application, because the lookup compares bundle identifiers and would
    // not find the Codex entry for this client.
    system->setInstalled(
        AppDockResolvedApplication{QStringLiteral("com.anthropic.claudefordesktop"),
                                   QStringLiteral("Claude"),
                                   QUrl::fromLocalFile(dir.filePath(QStringLiteral("apps/claude.desktop"))),
                                   {}});
    auto sheet = sheetFor(twoFiles(AgentContextClient::Cowork));
    // Changing the target has no effect for this client: the sheet stays in the confirmation and
    // no task page is requested.
    sheet->changeTarget();
    EXPECT_EQ(sheet->phase(), AgentContextSheet::Phase::Confirmation);
    EXPECT_EQ(pages.requests(), 0);
    prepareAndWait(*sheet);
    ASSERT_TRUE(sheet->materials());
    EXPECT_TRUE(clipboard.isEmpty());
    ASSERT_EQ(system->opened().size(), 1);
    const QUrl link = system->opened()[0].files[0];
    EXPECT_EQ(link.scheme(), u"claude");
    // The manifest travels as a "file" item of the query. Using value(0) gives an empty string if
    // the item is absent, so the comparison fails instead of reading past the end.
    EXPECT_EQ(QUrlQuery(link).allQueryItemValues(QStringLiteral("file"), QUrl::FullyDecoded).value(0),
              sheet->materials()->manifestURL);
    EXPECT_EQ(defaults.value(QStringLiteral("agentContext.prepared.cowork.new")).toStringList(),
              (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
}

TEST_F(AgentContextSheetTest, ASecondSheetForTheSameFilesCountsThemAsPreparedBefore)
{
    const AgentContextDraft draft = twoFiles();
    auto first = sheetFor(draft);
    EXPECT_EQ(first->repeatedCount(), 0);
    prepareAndWait(*first);
    // The count is read from the current record, so the first sheet counts its own files once they
    // are prepared: 0 before, 2 after.
    EXPECT_EQ(first->repeatedCount(), 2);
    auto second = sheetFor(draft);
    EXPECT_EQ(second->repeatedCount(), 2);
    second->chooseTask(agentSheetTask(kTaskA, QStringLiteral("Plan"), QStringLiteral("/p")));
    EXPECT_EQ(second->repeatedCount(), 0) << "counted per target";
    second->chooseNewTask();
    prepareAndWait(*second);
    // Preparing the same two files again leaves two ids in the record: they are merged, not
    // appended.
    EXPECT_EQ(defaults.value(QStringLiteral("agentContext.prepared.codex.new")).toStringList(),
              (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
}

TEST_F(AgentContextSheetTest, PressingThePrimaryButtonTwiceStartsOnePreparation)
{
    auto sheet = sheetFor(twoFiles());
    sheet->prepare();
    // The sheet is already busy from the first call, so this call and the opening after it have to
    // be ignored.
    sheet->prepare();
    sheet->startOpen();
    ASSERT_TRUE(settleUntil([&] { return !sheet->isBusy(); }));
    // Lets events run once more after the work has ended, so a second preparation or opening that
    // had been queued would show up in the counts.
    settle();
    EXPECT_EQ(foldersUnderRoot().size(), 1);
    EXPECT_EQ(system->opened().size(), 1);
}

TEST_F(AgentContextSheetTest, WhileItWorksTheSheetCannotBeClosed)
{
    auto sheet = sheetFor(twoFiles());
    sheet->prepare();
    ASSERT_TRUE(sheet->isBusy());
    // Tries the three ways out in turn: the Escape key, reject() and close(). While the sheet is
    // busy, none may hide it or report a dismissal.
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    sheet->reject();
    EXPECT_FALSE(sheet->close());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(dismissals, 0);
    ASSERT_TRUE(settleUntil([&] { return !sheet->isBusy(); }));
    // The same key now closes the sheet, and the dismissal is reported once.
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_EQ(dismissals, 1);
    EXPECT_FALSE(sheet->isVisible());
}

// Failures --------------------------------------------------------------------------------------------------------------

TEST_F(AgentContextSheetTest, AFailedPreparationStaysInTheConfirmationLeavingNothingBehind)
{
    // A link longer than the applications take: a materials folder whose path alone, percent-encoded in the link
    // twice (the prompt and the path), passes the limit.
    QString longRoot = dir.filePath(QStringLiteral("Documents"));
    // Each of these characters takes three bytes in UTF-8 and nine characters once
    // percent-encoded. A component of 80 is 240 bytes, within the usual 255-byte limit for a file
    // name, and adds 720 encoded characters. Twelve of them add 8640, or 17280 for both places in
    // the link.
    for (int i = 0; i < 12; ++i)
        longRoot += u'/' + QString(80, QChar(0x6587));
    const struct
    {
        const char *name;
        // Each case may change the draft or the materials root before the sheet is built; both are
        // made anew for every case.
        std::function<void(AgentContextSheetTest &, AgentContextDraft &, QString &)> arrange;
        const char *shown;
    } cases[] = {
        {"a file replaced by another at its path",
         [](AgentContextSheetTest &, AgentContextDraft &draft, QString &) {
             // Written beside it first, so the new file cannot reuse the old one's inode.
             const QString path = draft.files[0].reference.currentPath;
             QFile replacement(path + QStringLiteral(".new"));
             // An assertion that fails in this lambda returns from the lambda alone, so the case
             // would go on with the checks below.
             ASSERT_TRUE(replacement.open(QIODevice::WriteOnly));
             replacement.write("someone else's");
             replacement.close();
             // Renaming over the existing path swaps the file in one step: the path stays valid
             // but now leads to another file than the one the draft refers to.
             ASSERT_EQ(
                 ::rename(QFile::encodeName(replacement.fileName()).constData(), QFile::encodeName(path).constData()),
                 0);
         },
         "无法读取原文件，请检查后重新投放：%1"},
        {"a link too long",
         [&longRoot](AgentContextSheetTest &, AgentContextDraft &, QString &root) { root = longRoot; },
         "材料链接过长，请减少本次文件数量后重试。"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AgentContextDraft draft = twoFiles();
        QString materialsRoot = root();
        c.arrange(*this, draft, materialsRoot);
        AgentContextSheetEnvironment env = environment();
        env.materialsRoot = materialsRoot;
        AgentContextSheet sheet(draft, [this] { ++dismissals; }, env);
        sheet.show();
        prepareAndWait(sheet);
        EXPECT_EQ(sheet.phase(), AgentContextSheet::Phase::Confirmation);
        EXPECT_FALSE(sheet.materials());
        QString shown = QString::fromUtf8(c.shown);
        // Only the first sentence has a place for the path; calling arg() on a text without one
        // makes Qt print a warning.
        if (shown.contains(u"%1"))
            shown = shown.arg(draft.files[0].reference.currentPath);
        EXPECT_EQ(sheet.error(), shown);
        // Passes both when the root was never created and when a folder was written and removed
        // again.
        EXPECT_TRUE(QDir(materialsRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty())
            << QDir(materialsRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot).join(u',').toStdString();
        // Matches on the common part of the key, so a record under any client or target would be
        // noticed.
        EXPECT_TRUE(defaults.keys().filter(QStringLiteral("agentContext.prepared")).isEmpty());
        EXPECT_TRUE(system->opened().isEmpty());
        EXPECT_TRUE(clipboard.isEmpty());
    }
}

TEST_F(AgentContextSheetTest, ALinkTooLongOnlyWithThePromptRemovesTheFolderItsPreparationWrote)
{
    // A materials folder whose link fits with its manifest's path alone but not with the whole prompt: the
    // preparation writes the folder before the link is checked with the prompt, and removes it again.
    const auto fits = [](const QString &root, const std::function<QString(const QString &)> &prompt) {
        AgentContextMaterials materials;
        materials.directory = root + u'/' + QString(36, u'A');
        materials.manifestURL = materials.directory + QStringLiteral("/Zelvo Context.json");
        try {
            // The link itself is not needed; what counts is whether building it throws.
            materials.link(AgentContextClient::Codex, AgentContextTarget::newTask(), prompt(materials.manifestURL));
            return true;
        } catch (const AgentContextFailure &) {
            return false;
        }
    };
    const auto pathAlone = [](const QString &manifest) { return manifest; };
    const auto wholePrompt = [](const QString &manifest) {
        return AgentContextCopy::format(AgentContextCopy::Key::prompt, {manifest});
    };
    QString longRoot = dir.filePath(QStringLiteral("Documents"));
    QString component;
    // Adds one character at a time while the link with the bare path still fits, so the loop ends
    // just below the limit. At 80 characters the component is moved into the root and a new one
    // begins, which keeps each directory name at 240 bytes.
    while (fits(longRoot + u'/' + component + QChar(0x6587), pathAlone)) {
        component += QChar(0x6587);
        if (component.size() == 80) {
            longRoot += u'/' + component;
            component.clear();
        }
    }
    // An empty component means the last one was already moved into the root; adding it would leave
    // a trailing slash.
    if (!component.isEmpty())
        longRoot += u'/' + component;
    ASSERT_TRUE(fits(longRoot, pathAlone));
    // The search stops at most a slash and one character short of the limit, while the sentences
    // of the prompt add more than thirty such characters, so the full link cannot fit.
    ASSERT_FALSE(fits(longRoot, wholePrompt));

    const AgentContextDraft draft = twoFiles();
    // The materials alone, checked with the manifest's path, would be kept.
    const AgentContextMaterials kept = AgentContextMaterials::prepare(draft, AgentContextTarget::newTask(), longRoot);
    // Removed so that the check for an empty root at the end speaks only about the folder the
    // sheet itself wrote.
    ASSERT_TRUE(QDir(kept.directory).removeRecursively());

    AgentContextSheetEnvironment env = environment();
    env.materialsRoot = longRoot;
    AgentContextSheet sheet(draft, [] {}, env);
    sheet.show();
    prepareAndWait(sheet);
    EXPECT_EQ(sheet.phase(), AgentContextSheet::Phase::Confirmation);
    EXPECT_EQ(sheet.error(), u"材料链接过长，请减少本次文件数量后重试。");
    EXPECT_TRUE(QDir(longRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    // Neither the record of prepared files nor an opening may come before the check of the full
    // link, since both would outlast the removed folder.
    EXPECT_TRUE(defaults.keys().filter(QStringLiteral("agentContext.prepared")).isEmpty());
    EXPECT_TRUE(system->opened().isEmpty());
}

TEST_F(AgentContextSheetTest, AMissingApplicationKeepsTheMaterialsAndARetrySendsTheLink)
{
    // The lookup finds nothing now, so the preparation succeeds and the opening after it fails.
    system->setInstalled(std::nullopt);
    auto sheet = sheetFor(twoFiles());
    prepareAndWait(*sheet);
    ASSERT_TRUE(sheet->materials());
    // Unlike a failed preparation, a failed opening leads to the receipt: the materials exist and
    // can be used for another try.
    EXPECT_EQ(sheet->phase(), AgentContextSheet::Phase::Receipt);
    EXPECT_EQ(sheet->error(), u"应用已不可用，请检查安装后重试。");
    EXPECT_FALSE(sheet->openSession().hasOpenedMaterials);
    EXPECT_EQ(defaults.value(QStringLiteral("agentContext.prepared.codex.new")).toStringList().size(), 2)
        << "recorded before the opening";

    // Stores which settings tab to show and calls the callback that opens the settings.
    sheet->checkApplication();
    EXPECT_EQ(defaults.value(QStringLiteral("settings.selectedTab")).toString(), u"toolDock");
    EXPECT_EQ(settingsOpened, 1);

    system->setInstalled(AppDockResolvedApplication{QStringLiteral("com.openai.codex"), QStringLiteral("Codex"),
                                                    QUrl::fromLocalFile(QStringLiteral("/apps/codex.desktop")), {}});
    // No opening has succeeded so far, so this one sends the link instead of just activating the
    // application, and it uses the folder already written.
    openAgainAndWait(*sheet);
    EXPECT_FALSE(sheet->error());
    ASSERT_EQ(system->opened().size(), 1);
    EXPECT_EQ(system->opened()[0].files[0].host(), u"new");
    EXPECT_EQ(foldersUnderRoot().size(), 1);

    sheet->revealMaterials();
    // The manifest file itself is revealed, not the folder around it.
    EXPECT_EQ(revealed, QStringList{sheet->materials()->manifestURL});
}

TEST_F(AgentContextSheetTest, ARefusedClipboardIsShownAsAFailureOfTheReceipt)
{
    // Set before the sheet prepares, so the automatic copy ahead of the first opening is the one
    // refused.
    refuseClipboard = true;
    auto sheet = sheetFor(twoFiles());
    sheet->chooseTask(agentSheetTask(kTaskA, QStringLiteral("Plan"), QStringLiteral("/p")));
    prepareAndWait(*sheet);
    ASSERT_TRUE(sheet->materials());
    // The materials are kept, so the failure appears in the receipt and the opening can be tried
    // again.
    EXPECT_EQ(sheet->error(), AgentContextCopy::text(AgentContextCopy::Key::clipboardRefused));
    EXPECT_TRUE(system->opened().isEmpty()) << "the thread opens only with the prompt copied";
    EXPECT_FALSE(sheet->isPromptCopied());

    refuseClipboard = false;
    // With no opening behind it, the retry copies the prompt again before the thread is opened.
    openAgainAndWait(*sheet);
    EXPECT_FALSE(sheet->error());
    EXPECT_EQ(system->opened().size(), 1);

    // Refuses a copy made by hand after a success: the error is shown, while the flag still stands
    // for the earlier copy.
    refuseClipboard = true;
    sheet->copyPromptShowingFailure();
    EXPECT_EQ(sheet->error(), AgentContextCopy::text(AgentContextCopy::Key::clipboardRefused));
    EXPECT_TRUE(sheet->isPromptCopied()) << "a refusal leaves the flag as it was";
}

} // namespace
} // namespace zelvo::test
