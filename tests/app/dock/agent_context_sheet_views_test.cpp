// The hand-off sheet as the user sees it: which controls each phase offers, clicks on them, task names with markup
// shown as the text they are, the real task-list tool behind "更改" (a stub script), and the phases light and dark
// against reviewed images in golden/ (ZELVO_UPDATE_GOLDEN=1 rewrites them).

#include "app/dock/agent_context_copy.h"
#include "app/dock/agent_context_sheet.h"
#include "app/widgets/panel_widgets.h"
#include "kit/base/preferences.h"
#include "tests/app/dock/agent_context_sheet_support.h"
#include "tests/app/window/visible_texts.h"
#include "tests/app/window/window_widget_support.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"
#include "tests/support/golden_image.h"
#include "tests/support/qstring_printer.h"
#include "tests/support/source_folder.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QScrollArea>
#include <QToolButton>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace zelvo::test {
namespace {

// Two distinct task ids. In the stub tool's script, A comes on the first page and B on the page
// behind the cursor.
constexpr const char *kViewTaskA = "1B4E28BA-2FA1-11D2-883F-0016D3CCA427";
constexpr const char *kViewTaskB = "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE";

// Holds what a sheet borrows: settings, the stub system and the stub task pages. Each test creates
// its sheets as locals, so they are gone before these members are destroyed, which matters because
// the environment keeps a plain pointer to `defaults`.
class AgentContextSheetViewsTest : public ::testing::Test
{
protected:
    // `defaults` takes its path from `dir`, so `dir` has to stay declared before it: members are
    // initialised in declaration order.
    AgentContextSheetViewsTest() : defaults(dir.filePath(QStringLiteral("defaults.ini")))
    {
        // Every test starts with the application installed. A test that wants opening to fail
        // calls setInstalled(std::nullopt) before the step that opens it.
        system->setInstalled(AppDockResolvedApplication{QStringLiteral("com.openai.codex"),
                                                        QStringLiteral("Codex"),
                                                        QUrl::fromLocalFile(QStringLiteral("/apps/codex.desktop")),
                                                        {}});
    }

    // Builds a hand-off of two files in one group. The note and the group's title carry markup on
    // purpose, so that a label which interpreted it would show a different text.
    AgentContextDraft draft(AgentContextClient client = AgentContextClient::Codex)
    {
        AgentContextDraft draft;
        draft.id = QUuid(QStringLiteral("{00000000-0000-4000-8000-000000000001}"));
        draft.client = client;
        // A folder in the temporary directory, not the installed application's URL. writeTool()
        // puts its script below this folder, and that is how the sheet comes to run it.
        draft.applicationURL = dir.filePath(QStringLiteral("Codex"));
        draft.spaceName = QStringLiteral("空间");
        FileRefRecord a = agentContextFileReference(dir, QStringLiteral("A"), QStringLiteral("w/季度报告.pdf"));
        FileRefRecord b = agentContextFileReference(dir, QStringLiteral("B"), QStringLiteral("w/notes.txt"));
        // The first file has a note and the second a null one, so an expanded summary must show
        // exactly one note line.
        draft.files = {{a, QStringLiteral("G1"), QStringLiteral("<i>check</i> the totals")},
                       {b, QStringLiteral("G1"), QString()}};
        draft.groups = {{QStringLiteral("G1"), std::nullopt, QStringLiteral("<b>Q3</b> review"), std::nullopt}};
        return draft;
    }

    // Shows a sheet whose outside effects stay within the test: the clipboard and reveal callbacks
    // are stubs, and settings and materials live in the temporary folder. The returned sheet must
    // not outlive the fixture.
    std::unique_ptr<AgentContextSheet> sheetFor(AgentContextDraft draft, bool realTaskList = false)
    {
        AgentContextSheetEnvironment environment;
        environment.defaults = &defaults;
        environment.system = system;
        // With stub pages a list request stays open until the test calls pages.answer(). With
        // `realTaskList` the callback is left unset, and the sheet then reads the list by running
        // the tool written by writeTool().
        if (!realTaskList)
            environment.loadTaskPage = pages.load();
        // Reports success without touching the desktop's clipboard, so the sheet goes on as if the
        // text had been copied.
        environment.writeClipboard = [](const QString &) { return true; };
        environment.revealFile = [](const QString &) {};
        environment.materialsRoot = dir.filePath(QStringLiteral("Materials"));
        auto sheet = std::make_unique<AgentContextSheet>(std::move(draft), [] {}, environment);
        // Shown and settled before it is handed out, so that tests can click its children and
        // measure them at once.
        sheet->show();
        settle();
        return sheet;
    }

    /// The titles of the footer's buttons, in order (the ellipsis menu and "检查应用" by their names).
public:
    // Looks up a fixed list of object names, so the result follows that list's order, and a button
    // under another name has to be added there before a test can see it.
    static QStringList footerControls(const AgentContextSheet &sheet)
    {
        QStringList controls;
        const QWidget *footer = sheet.findChild<QWidget *>(QStringLiteral("footer"));
        // A sheet without a footer gives the same empty list as a footer without these buttons;
        // the opening state is checked for just that.
        if (!footer)
            return controls;
        for (const char *name : {"moreMenu", "checkApplication", "secondaryButton", "primaryButton"}) {
            // The accessible name wins over the text, so a button without a caption still reads as
            // words, as in "moreMenu=更多".
            if (const auto *control = footer->findChild<QAbstractButton *>(QString::fromLatin1(name)))
                controls.append(QString::fromLatin1(name) + u'='
                                + (control->accessibleName().isEmpty() ? control->text() : control->accessibleName()));
        }
        return controls;
    }

    /// The stub task-list tool inside the folder application at `draft.applicationURL`.
    void writeTool(const QString &script)
    {
        // Each call writes to the same path, so a later script replaces the earlier one and the
        // next list request runs the new one. The mode 0755 is needed because the script is
        // started as a program.
        const QString path = dir.writeFile(
            QStringLiteral("Codex/") + QString::fromLatin1(CodexContextTaskList::kBundledToolPath), script.toUtf8());
        ::chmod(QFile::encodeName(path).constData(), 0755);
    }

    /// The sheet against its reviewed picture in golden/, without the labels that show the temporary folder (its
    /// path differs from run to run).
    ::testing::AssertionResult matchesReviewedSheet(AgentContextSheet &sheet, const QString &name) const
    {
        QImage image = sheet.grab().toImage();
        // Clears the ratio that grab() stores on a high-density screen, so that the image's size
        // and the excluded rectangles are counted in the image's own pixels.
        image.setDevicePixelRatio(1);
        GoldenImageCheck check;
        // Labels are picked by their text, which must begin with the temporary folder's path.
        // mapTo() turns each label's corner into sheet coordinates, because the picture is of the
        // whole sheet and the labels sit in nested widgets.
        for (const QLabel *label : sheet.findChildren<QLabel *>()) {
            if (label->text().startsWith(dir.path()))
                check.excluded.append(QRectF(label->mapTo(&sheet, QPoint(0, 0)), QSizeF(label->size())));
        }
        check.note = QStringLiteral("the temporary folder's paths are left out");
        return matchesGoldenImage(image, sourceFilePath(QStringLiteral("tests/app/dock/golden/") + name), check);
    }

public:
    // Declared first, so the texts are in place before any other member is built and are restored
    // after the others are gone.
    ScopedKitTexts texts = ScopedKitTexts::withoutCatalogs();
    TempDir dir;
    Preferences defaults;
    // Shared with the sheet's environment, so a test can change what is installed while a sheet is
    // already showing.
    std::shared_ptr<SheetDockSystem> system = std::make_shared<SheetDockSystem>();
    // Keeps the list requests in order of arrival; answer(0, …) replies to the first one.
    AnsweredTaskPages pages;
};

// Searches the whole tree below `root` and gives null when nothing has that name and type, so
// tests use it both to reach a control and to check that it is absent.
template<typename T = QWidget>
T *agentSheetChild(const QWidget &root, const char *name)
{
    return root.findChild<T *>(QString::fromLatin1(name));
}

// Follows one sheet through all its phases: confirmation for a new task, picker, confirmation for
// an existing task, opening, receipt, and the receipt of a failed second opening. Each step starts
// from the state the last one left, so their order matters.
TEST_F(AgentContextSheetViewsTest, EachPhaseOffersItsOwnControls)
{
    auto sheet = sheetFor(draft());
    EXPECT_EQ(footerControls(*sheet),
              (QStringList{QStringLiteral("secondaryButton=取消"), QStringLiteral("primaryButton=准备并打开")}));
    ASSERT_TRUE(agentSheetChild(*sheet, "changeTarget"));
    EXPECT_EQ(agentSheetChild<QLabel>(*sheet, "hint")->text(), u"打开后，确认材料、补充任务并自行发送。");

    QTest::mouseClick(agentSheetChild(*sheet, "changeTarget"), Qt::LeftButton);
    settle();
    EXPECT_EQ(sheet->phase(), AgentContextSheet::Phase::TaskPicker);
    // The request is still unanswered here, and the picker already offers a way out but no primary
    // action.
    EXPECT_EQ(footerControls(*sheet), QStringList{QStringLiteral("secondaryButton=取消")});
    pages.answer(0, {{agentSheetTask(kViewTaskA, QStringLiteral("<b>Fix</b> & ship"), QStringLiteral("/work/proj"))},
                     std::nullopt});
    ASSERT_TRUE(settleUntil([&] { return !sheet->isLoading(); }));
    QTest::mouseClick(agentSheetChild(*sheet, "taskRow"), Qt::LeftButton);
    settle();
    EXPECT_EQ(sheet->phase(), AgentContextSheet::Phase::Confirmation);
    // The chosen name appears with its tags and ampersand as typed, not as bold text.
    EXPECT_EQ(agentSheetChild<QLabel>(*sheet, "targetTitle")->text(), u"<b>Fix</b> & ship");
    // Choosing an existing task changes the hint and the primary button together, from preparing
    // and opening to copying and opening.
    EXPECT_EQ(agentSheetChild<QLabel>(*sheet, "hint")->text(), u"将复制材料说明。打开任务后，请自行粘贴并发送。");
    EXPECT_EQ(footerControls(*sheet),
              (QStringList{QStringLiteral("secondaryButton=取消"), QStringLiteral("primaryButton=复制并打开")}));

    QTest::mouseClick(agentSheetChild(*sheet, "primaryButton"), Qt::LeftButton);
    settle();
    // Preparation may already be over after one settle(), so both outcomes are accepted and the
    // opening state is checked only when it is still there.
    ASSERT_TRUE(sheet->isBusy() || sheet->materials());
    if (sheet->isBusy()) {
        EXPECT_TRUE(agentSheetChild(*sheet, "openingState"));
        EXPECT_TRUE(footerControls(*sheet).isEmpty());
    }
    ASSERT_TRUE(settleUntil([&] { return !sheet->isBusy(); }));
    EXPECT_EQ(footerControls(*sheet),
              (QStringList{QStringLiteral("moreMenu=更多"), QStringLiteral("secondaryButton=完成"),
                           QStringLiteral("primaryButton=返回 ChatGPT")}));
    EXPECT_EQ(agentSheetChild<QLabel>(*sheet, "instruction")->text(), u"说明已复制。请在 ChatGPT 中粘贴并发送。");

    // Removed only after the first opening succeeded, so the materials already exist and the
    // failed return must report them as kept.
    system->setInstalled(std::nullopt);
    QTest::mouseClick(agentSheetChild(*sheet, "primaryButton"), Qt::LeftButton);
    ASSERT_TRUE(settleUntil([&] { return !sheet->isBusy(); }));
    EXPECT_EQ(agentSheetChild<QLabel>(*sheet, "receiptTitle")->text(), u"未能完成打开，材料已保留");
    // Compared with the successful receipt, "checkApplication" is added and the primary button
    // becomes a retry, while the menu and the done button stay.
    EXPECT_EQ(footerControls(*sheet),
              (QStringList{QStringLiteral("moreMenu=更多"), QStringLiteral("checkApplication=检查应用"),
                           QStringLiteral("secondaryButton=完成"), QStringLiteral("primaryButton=重试")}));
}

TEST_F(AgentContextSheetViewsTest, CoworkHasNoChangeOfTargetAndNamesClaude)
{
    auto sheet = sheetFor(draft(AgentContextClient::Cowork));
    EXPECT_FALSE(agentSheetChild(*sheet, "changeTarget"));
    QStringList shown;
    // Collects every label's text, since these checks are about wording that must appear
    // somewhere, not about one named label. The joined list is printed if the first check fails.
    for (const QLabel *label : sheet->findChildren<QLabel *>())
        shown.append(label->text());
    EXPECT_TRUE(shown.contains(QStringLiteral("在 Claude 中继续"))) << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Cowork · 新任务")));
}

TEST_F(AgentContextSheetViewsTest, NamesNotesAndPathsFromDataShowAsPlainText)
{
    auto sheet = sheetFor(draft());
    // The files and their notes are checked in the expanded summary, so it is opened first.
    QTest::mouseClick(agentSheetChild(*sheet, "summaryToggle"), Qt::LeftButton);
    settle();
    EXPECT_EQ(agentSheetChild<QLabel>(*sheet, "summaryTitle")->text(), u"<b>Q3</b> review");
    int shownNotes = 0;
    for (const QLabel *label : sheet->findChildren<QLabel *>()) {
        // QLabel's default format guesses whether a text is rich text, so every label has to be
        // set to plain text explicitly. A new label without that setting fails here.
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        if (label->text() == u"<i>check</i> the totals")
            ++shownNotes;
        // The icon label is the one exception, as it may have no text. Any other empty label would
        // be a blank line, such as one made for the second file's null note.
        if (label->objectName() != QStringLiteral("applicationIcon"))
            EXPECT_NE(label->text(), QString()) << "an empty note shows no line";
    }
    EXPECT_EQ(shownNotes, 1);
}

TEST_F(AgentContextSheetViewsTest, TheSearchFieldKeepsItsTextAndFocusWhileTheListChanges)
{
    auto sheet = sheetFor(draft());
    sheet->changeTarget();
    settle();
    auto *search = agentSheetChild<QLineEdit>(*sheet, "taskSearch");
    ASSERT_TRUE(search);
    search->setFocus();
    // Typed while the request is still open, so the text has to survive the arrival of the list.
    QTest::keyClicks(search, QStringLiteral("proj"));
    pages.answer(0, {{agentSheetTask(kViewTaskA, QStringLiteral("A"), QStringLiteral("/work/proj")),
                      agentSheetTask(kViewTaskB, QStringLiteral("B"), QStringLiteral("/work/other"))},
                     std::nullopt});
    ASSERT_TRUE(settleUntil([&] { return !sheet->isLoading(); }));
    // Looked up again rather than reused, so the check holds even if filling the list replaced the
    // field.
    search = agentSheetChild<QLineEdit>(*sheet, "taskSearch");
    ASSERT_TRUE(search);
    EXPECT_EQ(search->text(), u"proj");
    // "proj" is found in the folder /work/proj but in neither /work/other nor the names A and B,
    // so one of two rows is left.
    EXPECT_EQ(sheet->findChildren<QAbstractButton *>(QStringLiteral("taskRow")).size(), 1);
    // With "zzz" added to "proj" the filter matches neither task, and the list gives way to the
    // message for an empty search.
    QTest::keyClicks(search, QStringLiteral("zzz"));
    settle();
    EXPECT_TRUE(agentSheetChild(*sheet, "noMatchingTasks"));
}

// The stub reads three lines per run: it answers the first as id 1, ignores the second and answers
// the third as id 2, then exits. A third line containing "cursor" gets task B and no further
// cursor; any other gets task A with cursor "p2". Since a run ends after one list answer, loading
// more starts the tool again.
TEST_F(AgentContextSheetViewsTest, TheTaskListToolAnswersThroughChange)
{
    // Notifications, a message split over two writes, markup in a name, and a second page behind a cursor.
    writeTool(QStringLiteral(
        "#!/bin/sh\nread -r line\nprintf '{\"method\":\"started\"}\\n{\"id\":1,\"res'\nprintf 'ult\":{}}\\n'\n"
        "read -r line\nread -r line\ncase \"$line\" in\n"
        "*cursor*) printf '{\"id\":2,\"result\":{\"data\":[{\"id\":\"%2\",\"cwd\":\"/work/b\",\"path\":\"/p\"}],"
        "\"nextCursor\":null}}\\n' ;;\n"
        "*) printf '{\"id\":2,\"result\":{\"data\":[{\"id\":\"%1\",\"cwd\":\"/work/proj\",\"path\":\"/p\","
        "\"name\":\"<img src=x> & <b>ship</b>\"}],\"nextCursor\":\"p2\"}}\\n' ;;\nesac\n")
                  .arg(QLatin1String(kViewTaskA), QLatin1String(kViewTaskB)));
    auto sheet = sheetFor(draft(), true);
    QTest::mouseClick(agentSheetChild(*sheet, "changeTarget"), Qt::LeftButton);
    // "loadMore" appears because the first page came with a cursor. Waiting for the button as well
    // as for the end of loading avoids passing before the answer has been shown.
    ASSERT_TRUE(settleUntil([&] { return !sheet->isLoading() && agentSheetChild(*sheet, "loadMore"); }));
    // Prints the sheet's own error if the tool could not be run or read, which tells more than a
    // wrong count.
    ASSERT_EQ(sheet->tasks().size(), 1) << sheet->listError().value_or(QString()).toStdString();
    bool shownAsText = false;
    for (const QLabel *label : sheet->findChildren<QLabel *>())
        shownAsText |= label->text() == u"<img src=x> & <b>ship</b>" && label->textFormat() == Qt::PlainText;
    EXPECT_TRUE(shownAsText);
    QTest::mouseClick(agentSheetChild(*sheet, "loadMore"), Qt::LeftButton);
    // The second page is added to the first, giving two tasks, and its null cursor takes the
    // button away.
    ASSERT_TRUE(settleUntil([&] { return !sheet->isLoading() && sheet->tasks().size() == 2; }));
    EXPECT_FALSE(agentSheetChild(*sheet, "loadMore"));

    // A tool that refuses "initialize", and one that floods its output: a clear text, nothing listed.
    const struct
    {
        const char *name;
        const char *script;
    } failing[] = {
        {"an error to initialize",
         "#!/bin/sh\nread -r line\nprintf '{\"id\":1,\"error\":{\"code\":-1,\"message\":\"no\"}}\\n'\n"},
        {"9 MiB of output", "#!/bin/sh\nread -r line\nhead -c 9437184 /dev/zero | tr '\\000' a\n"},
    };
    // Both cases start from a filled list, so they also show that a failed refresh clears old
    // tasks. The second script writes 9 × 1024 × 1024 = 9437184 letters without a line break, so
    // no message in it ever ends and the sheet has to give up by itself.
    for (const auto &c : failing) {
        SCOPED_TRACE(c.name);
        writeTool(QString::fromUtf8(c.script));
        QTest::mouseClick(agentSheetChild(*sheet, "refreshTasks"), Qt::LeftButton);
        ASSERT_TRUE(settleUntil([&] { return !sheet->isLoading(); }));
        EXPECT_TRUE(sheet->tasks().isEmpty());
        ASSERT_TRUE(agentSheetChild<QLabel>(*sheet, "listError"));
        EXPECT_EQ(agentSheetChild<QLabel>(*sheet, "listError")->text(),
                  u"无法读取 ChatGPT 本机任务。请检查客户端安装后重试，或选择新任务。");
        // The list is empty because of an error, so it must not also be presented as a search
        // without results.
        EXPECT_FALSE(agentSheetChild(*sheet, "noMatchingTasks"));
    }
}

TEST_F(AgentContextSheetViewsTest, TheSheetGrowsWithItsContentAndScrollsOnlyPastTheCap)
{
    auto small = sheetFor(draft());
    auto *scroll = small->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    // 520 is the greatest height of the scrolling part; the two-file draft stays below it.
    EXPECT_LT(scroll->height(), 520);
    EXPECT_EQ(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // With the scroll bar off, content taller than the area would be cut with no way to reach it,
    // so the area must be at least as high as its content needs.
    EXPECT_GE(scroll->height(), scroll->widget()->minimumSizeHint().height());

    AgentContextDraft many = draft();
    // Adds 30 files to the draft's two. Expanded, 32 rows are far more than 520 pixels can hold.
    for (int i = 0; i < 30; ++i)
        many.files.append(
            {agentContextFileReference(dir, QStringLiteral("F%1").arg(i), QStringLiteral("m/file %1.txt").arg(i)),
             std::nullopt, std::nullopt});
    auto large = sheetFor(many);
    QTest::mouseClick(agentSheetChild(*large, "summaryToggle"), Qt::LeftButton);
    settle();
    scroll = large->findChild<QScrollArea *>();
    EXPECT_EQ(scroll->height(), 520);
    EXPECT_EQ(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // The footer lies outside the scrolling part and adds its height below the cap, so its buttons
    // stay in view however long the content is.
    EXPECT_EQ(large->height(), 520 + agentSheetChild(*large, "footer")->height());
}

TEST_F(AgentContextSheetViewsTest, TheRepeatLineShowsOnlyForFilesPreparedBefore)
{
    // The settings are still empty, so nothing counts as prepared. The temporary sheet lives until
    // the end of this statement, long enough for the lookup.
    EXPECT_FALSE(agentSheetChild(*sheetFor(draft()), "repeatedLine"));
    // The key holds the ids of files prepared for a new Codex task. It lists A but not B, so the
    // next sheet's line counts 1 of its two files. It is set before that sheet is created.
    defaults.setValue(QStringLiteral("agentContext.prepared.codex.new"), QStringList{QStringLiteral("A")});
    auto sheet = sheetFor(draft());
    auto *line = agentSheetChild<QLabel>(*sheet, "repeatedLine");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text(), QStringLiteral("1 个此前准备过，本次仍保留"));
    EXPECT_EQ(line->toolTip(), QStringLiteral("新任务的提示按客户端统计，不代表同一会话已经接收。"));
}

// Reviewed images ----------------------------------------------------------------------------------------------------

struct SheetPicture
{
    // Becomes part of the golden image's file name, so renaming a picture means renaming its two
    // image files too.
    const char *name;
    // Brings a freshly shown sheet into the state to be pictured. It gets the fixture as well,
    // because some states need the stub system or the task pages changed.
    std::function<void(AgentContextSheetViewsTest &, AgentContextSheet &)> arrange;
};

TEST_F(AgentContextSheetViewsTest, PhasesLookAsReviewedLightAndDark)
{
    const SheetPicture pictures[] = {
        {"confirmation", [](AgentContextSheetViewsTest &, AgentContextSheet &) {}},
        {"confirmation_expanded",
         [](AgentContextSheetViewsTest &, AgentContextSheet &sheet) {
             // The sheet settles between the two clicks, so that "storageToggle" is looked up in
             // the expanded layout.
             QTest::mouseClick(agentSheetChild(sheet, "summaryToggle"), Qt::LeftButton);
             settle();
             QTest::mouseClick(agentSheetChild(sheet, "storageToggle"), Qt::LeftButton);
         }},
        {"task_picker",
         [](AgentContextSheetViewsTest &test, AgentContextSheet &sheet) {
             // Task B is chosen first, so the picker opens with a current target that is also in
             // the list. It has no name, so the picture covers a row for an unnamed task.
             sheet.chooseTask(agentSheetTask(kViewTaskB, std::nullopt, QStringLiteral("/home/me/notes")));
             sheet.changeTarget();
             // All pictures share one fixture and its request count goes on growing, so the newest
             // request is answered by its index, not by 0. The cursor "next" makes the list one
             // with more to load.
             test.pages.answer(
                 test.pages.requests() - 1,
                 {{agentSheetTask(kViewTaskA, QStringLiteral("Fix the quarterly totals before the review"),
                                  QStringLiteral("/work/proj")),
                   agentSheetTask(kViewTaskB, std::nullopt, QStringLiteral("/home/me/notes"))},
                  QStringLiteral("next")});
             settleUntil([&] { return !sheet.isLoading(); });
         }},
        {"receipt",
         [](AgentContextSheetViewsTest &, AgentContextSheet &sheet) {
             sheet.prepare();
             settleUntil([&] { return !sheet.isBusy(); });
         }},
        {"receipt_failed",
         [](AgentContextSheetViewsTest &test, AgentContextSheet &sheet) {
             // Takes the application away before preparing, so the opening fails; the loop
             // installs it again for the next picture.
             test.system->setInstalled(std::nullopt);
             sheet.prepare();
             settleUntil([&] { return !sheet.isBusy(); });
         }},
    };
    for (const bool dark : {false, true}) {
        // Set before the sheet is created, so the sheet is built in the appearance it is compared
        // in.
        const ScopedAppearance appearance(dark);
        for (const SheetPicture &picture : pictures) {
            // Gives, for example, "agent_context_sheet_task_picker_dark.png".
            const QString name
                = QStringLiteral("agent_context_sheet_%1_%2.png")
                      .arg(QString::fromLatin1(picture.name), dark ? QStringLiteral("dark") : QStringLiteral("light"));
            SCOPED_TRACE(name.toStdString());
            system->setInstalled(AppDockResolvedApplication{QStringLiteral("com.openai.codex"),
                                                            QStringLiteral("Codex"),
                                                            QUrl::fromLocalFile(QStringLiteral("/apps/codex.desktop")),
                                                            {}});
            // The same files each time, so that no picture counts files prepared by an earlier one.
            defaults.remove(QStringLiteral("agentContext.prepared.codex.new"));
            auto sheet = sheetFor(draft());
            picture.arrange(*this, *sheet);
            settle();
            // An expectation, not an assertion, so one differing picture does not keep the others
            // from being compared.
            EXPECT_TRUE(matchesReviewedSheet(*sheet, name));
        }
    }
}

TEST_F(AgentContextSheetViewsTest, InEachInterfaceLanguageTheConfirmationAndTheReceiptLookAsReviewed)
{
    for (const bool english : {false, true}) {
        // The shipped catalogs in place of the fixture's missing ones.
        const ScopedKitTexts language({english ? QStringLiteral("en-US") : QStringLiteral("zh-Hans-CN")},
                                      KitLocalization::resolveBundle(KitLocalization::defaultSearchRoots()));
        // The language stays in force around both inner loops, so each language gives four
        // pictures: confirmation and receipt, light and dark.
        for (const bool dark : {false, true}) {
            const ScopedAppearance appearance(dark);
            for (const bool receipt : {false, true}) {
                const QString name = QStringLiteral("agent_context_sheet_%1_%2_%3.png")
                                         .arg(receipt ? QStringLiteral("receipt") : QStringLiteral("confirmation"),
                                              english ? QStringLiteral("en") : QStringLiteral("zh"),
                                              dark ? QStringLiteral("dark") : QStringLiteral("light"));
                SCOPED_TRACE(name.toStdString());
                // Receipts are made in this loop too, and what they record would make a later
                // confirmation show the line about files prepared before.
                defaults.remove(QStringLiteral("agentContext.prepared.codex.new"));
                auto sheet = sheetFor(draft());
                if (receipt) {
                    sheet->prepare();
                    ASSERT_TRUE(settleUntil([&] { return !sheet->isBusy(); }));
                }
                settle();
                if (english) {
                    // The space's and the files' own names are the only Chinese left.
                    QStringList shown = visibleHanTexts(sheet.get());
                    // Drops only texts containing the PDF's name. Any other text with Chinese
                    // characters stays in the list, fails the next check and is printed there,
                    // which points to an untranslated string.
                    shown.removeIf([](const QString &text) { return text.contains(QStringLiteral("季度报告")); });
                    EXPECT_EQ(shown, QStringList());
                }
                EXPECT_TRUE(matchesReviewedSheet(*sheet, name));
            }
        }
    }
}

TEST_F(AgentContextSheetViewsTest, TheOpeningStateLooksAsReviewed)
{
    for (const bool dark : {false, true}) {
        const ScopedAppearance appearance(dark);
        auto sheet = sheetFor(draft());
        // The application is looked for only once the picture is taken.
        system->holdLookups(true);
        // With lookups held, preparation cannot finish, so the sheet stays in its opening state
        // for as long as the picture takes.
        sheet->prepare();
        settle();
        ASSERT_TRUE(sheet->isBusy());
        QImage image = sheet->grab().toImage();
        image.setDevicePixelRatio(1);
        GoldenImageCheck check;
        // The spinner turns.
        const QWidget *spinner = agentSheetChild(*sheet, "agentSheetSpinner");
        ASSERT_TRUE(spinner);
        // The spinner's angle depends on the moment of the grab, so its rectangle, in sheet
        // coordinates, is left out of the comparison.
        check.excluded.append(QRectF(spinner->mapTo(sheet.get(), QPoint(0, 0)), QSizeF(spinner->size())));
        EXPECT_TRUE(matchesGoldenImage(
            image,
            sourceFilePath(QStringLiteral("tests/app/dock/golden/agent_context_sheet_opening_%1.png")
                               .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))),
            check));
        // Released and waited for before the sheet is destroyed, so the pending preparation ends
        // in this round and does not reach into the next.
        system->holdLookups(false);
        EXPECT_TRUE(settleUntil([&] { return !sheet->isBusy(); }));
    }
}

} // namespace
} // namespace zelvo::test
