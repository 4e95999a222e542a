// The notice stack following a real coordinator: notices appear and leave with the space's state, and their buttons
// report the commands the window carries out.

#include "app/window/canvas_notice.h"
#include "app/window/island_close_button.h"
#include "app/window/notice_stack.h"
#include "tests/app/window/window_widget_support.h"
#include "kit/coordinator/transfers/file_transfers.h"
#include "tests/kit/coordinator/coordinator_fixture.h"
#include "tests/kit/coordinator/audit_testing.h"
#include "tests/kit/coordinator/watch_and_ingest_testing.h"
#include "tests/kit/tool_dock/recording_dock_system.h"
#include "kit/coordinator/docks/app_dock_controller.h"
#include "kit/store/session_store.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"

#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace zelvo {
namespace {

// Drives a NoticeStack from a real SessionCoordinator: a test changes the coordinator's state,
// lets the events run with test::settle, then reads the cards and clicks their buttons. start()
// ties the two together with a reader that turns the coordinator into a NoticeStackInput, and with
// a handler that logs each command and, for some of them, clears the state behind the notice so
// that its card leaves. Two inputs live in the fixture instead of the coordinator,
// organizeHintSeen and exportedPaths, so changing them later takes a refresh of the stack.
class NoticeStackTest : public test::CoordinatorFixture
{
protected:
    void TearDown() override
    {
        // The stack is a member and not made with new, so no parent may ever delete it. Detached
        // here, it no longer belongs to the host while the base fixture tears down.
        stack.setParent(nullptr);
        CoordinatorFixture::TearDown();
    }

    // Call it once in a test, after adding the cards and setting the paths that the first notices
    // depend on; a second call would connect the handler again and log each command twice. Without
    // a coordinator passed in, it opens the fixture's own.
    void start(bool welcomeSeen = true, std::shared_ptr<SessionCoordinator> opened = {})
    {
        coordinator = opened ? std::move(opened) : open();
        // welcomeSeen is copied into the reader and stays fixed, while the other two values are
        // reached through this, so each read sees what they hold at that moment.
        stack.follow(coordinator, [this, welcomeSeen](const SessionCoordinator &c) {
            return NoticeStackInput::read(c, welcomeSeen, organizeHintSeen, exportedPaths);
        });
        // The window carries the commands out; here they clear what the coordinator's operations clear.
        QObject::connect(&stack, &NoticeStack::commandTriggered, &stack, [this](NoticeCommand command) {
            commands.append(command);
            switch (command) {
            case NoticeCommand::MarkOrganizeHintSeen:
                // The flag has to be set before the refresh, which reads it. Nothing in the
                // coordinator changes here, so without the refresh the hint would stay.
                organizeHintSeen = true;
                stack.refresh();
                break;
            case NoticeCommand::DismissNewFileToast:
                // Closing stores the current arrival generation as the dismissed one instead of a
                // plain yes or no. The pending files are left alone, and a later arrival with a
                // higher generation can show the notice again.
                WatchAndIngestTesting::setDismissedNewFileToastGeneration(coordinator->watching(),
                                                                  coordinator->watching().newFileArrivalGeneration());
                break;
            case NoticeCommand::DismissExternalImportError:
                ViewRequestsTesting::setExternalImportError(coordinator->viewRequests(), {});
                break;
            case NoticeCommand::ClearLastFileMoveOutcome:
                AuditTesting::setLastFileMoveOutcome(coordinator->audit(), {});
                break;
            case NoticeCommand::ClearLastIgnoreOutcome:
                WatchAndIngestTesting::setLastIgnoreOutcome(coordinator->watching(), {});
                break;
            case NoticeCommand::DismissTransferFailure:
                coordinator->transfers().dismissTransferFailure();
                break;
            // Other commands, such as opening the inbox, revealing files or undoing a move, are
            // only logged. Their cards stay, so a test can go on to click the close button of the
            // same card.
            default:
                break;
            }
        });
        stack.setParent(&host);
        host.resize(700, 400);
        host.show();
        // Lets the first notices be built, so that tests can read the cards as soon as start()
        // returns.
        test::settle();
    }

    // Declared before the stack, so the Chinese texts are in force before the stack is built and
    // until after it is destroyed.
    test::ScopedKitTexts texts = test::ScopedKitTexts::chinese();
    QWidget host;
    NoticeStack stack;
    std::shared_ptr<SessionCoordinator> coordinator;
    bool organizeHintSeen = false;
    // Has to be filled before start() for the first read to see it.
    QStringList exportedPaths;
    // Holds the commands in the order of the clicks; a click on a disabled button must leave it as
    // it was.
    QList<NoticeCommand> commands;
};

TEST_F(NoticeStackTest, NoticesFollowTheSpaceAndTheirButtonsReportCommands)
{
    start();
    EXPECT_TRUE(stack.cards().isEmpty());
    // With no notice to show, the stack hides itself and not just its cards.
    EXPECT_FALSE(stack.isVisible());

    // New files arrive: the notice shows until it is closed.
    WatchAndIngestTesting::setPendingNewFilePaths(coordinator->watching(),
                                                  {QStringLiteral("/s/new1.pdf"), QStringLiteral("/s/new2.pdf")});
    // Generation 1 is newer than anything dismissed so far, which makes the two pending files
    // show.
    WatchAndIngestTesting::setNewFileArrivalGeneration(coordinator->watching(), 1);
    test::settle();
    EXPECT_TRUE(stack.isVisible());
    CanvasNotice *newFiles = stack.card(NoticeSlot::NewFiles);
    ASSERT_TRUE(newFiles);
    EXPECT_EQ(newFiles->messageLabel()->text(), QStringLiteral("发现 2 个新文件"));
    // This click is only logged, so the card is still there for the close click that follows it.
    QTest::mouseClick(newFiles->actionButtons().at(0), Qt::LeftButton);
    QTest::mouseClick(newFiles->closeButton(), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(commands, (QList<NoticeCommand>{NoticeCommand::OpenReviewInbox, NoticeCommand::DismissNewFileToast}));
    EXPECT_FALSE(stack.card(NoticeSlot::NewFiles));

    // A newer arrival brings it back.
    WatchAndIngestTesting::setNewFileArrivalGeneration(coordinator->watching(), 2);
    // The close click stored generation 1 as dismissed, and 2 is past it. The pending paths have
    // not changed, so the new generation alone brings the notice back.
    test::settle();
    EXPECT_TRUE(stack.card(NoticeSlot::NewFiles));

    // An import and its error: progress above the error; closing the error leaves the progress.
    ViewRequestsTesting::setExternalImportCount(coordinator->viewRequests(), 2);
    ViewRequestsTesting::setExternalImportError(coordinator->viewRequests(), QStringLiteral("无法保存 a.pdf"));
    test::settle();
    // The new-files notice was brought back above and not closed again, so it still stands on top
    // of the two import notices.
    const QList<NoticeSlot> expected{NoticeSlot::NewFiles, NoticeSlot::SavingDroppedFiles, NoticeSlot::ImportError};
    QList<NoticeSlot> shown;
    for (const NoticeSpec &notice : stack.notices())
        shown.append(notice.slot);
    EXPECT_EQ(shown, expected);
    // Progress offers nothing to close; it goes when the import count falls to 0.
    EXPECT_FALSE(stack.card(NoticeSlot::SavingDroppedFiles)->closeButton());
    QTest::mouseClick(stack.card(NoticeSlot::ImportError)->closeButton(), Qt::LeftButton);
    test::settle();
    EXPECT_FALSE(stack.card(NoticeSlot::ImportError));
    EXPECT_TRUE(stack.card(NoticeSlot::SavingDroppedFiles));
}

// One slot serves two messages here, and the fixture's clock is moved by hand to see which of them
// holds it and when.
TEST_F(NoticeStackTest, TheDocksPlaceTellsOfAFullDockAndOfAnApplicationThatDidNotStart)
{
    auto system = std::make_shared<test::RecordingDockSystem>();
    // Nine applications are installed but only the first eight, app0 to app7, are pinned. That
    // fills the dock to its limit and leaves app8 as the one that no longer fits.
    for (int i = 0; i < 9; ++i) {
        const QString id = QStringLiteral("org.pinned.app%1").arg(i);
        system->install(id);
        if (i < 8)
            SessionStore(queue).pinApplication({id, id, QStringLiteral("/apps/%1.desktop").arg(id)}, sessionId);
    }
    SessionCoordinator::Services services;
    // The coordinator has to run on the fixture's clock, or the advances below would not end its
    // hints.
    services.clock = clock;
    services.appDockSystem = system;
    // The test makes its own coordinator because the recording dock system has to be passed in at
    // creation.
    start(true, SessionCoordinator::create(queue, sessionId, at(0), services));
    // The stored pins arrive after creation. Without this wait the ninth pin might be tried
    // against a dock that does not look full yet.
    ASSERT_TRUE(test::settleUntil([&] { return coordinator->appDock().hasLoadedStoredAppDockPins(); }));
    // Looks the card up again on every call, since it may be replaced or gone by then; an empty
    // string stands for no card.
    const auto shown = [this]() -> QString {
        CanvasNotice *notice = stack.card(NoticeSlot::DockPinLimit);
        return notice ? notice->messageLabel()->text() : QString();
    };

    AppDockItem first;
    first.bundleIdentifier = QStringLiteral("org.pinned.app0");
    // From here the system refuses to start anything, although app0 is installed and pinned.
    system->failsToStart = true;
    EXPECT_FALSE(coordinator->appDock().activateAppDockApplication(first));
    test::settle();
    EXPECT_EQ(shown(), QStringLiteral("无法启动「app0」"));

    // The pin-limit hint takes the place while it shows; the failure shows again once it is gone.
    AppDockItem ninth = first;
    // The copy still carries app0's identity, so both the identifier and the URL have to be
    // replaced.
    ninth.bundleIdentifier = QStringLiteral("org.pinned.app8");
    ninth.applicationURL = test::RecordingDockSystem::app(ninth.bundleIdentifier).applicationURL;
    coordinator->appDock().pinAppDockApplication(ninth);
    test::settle();
    EXPECT_EQ(shown(), QStringLiteral("常驻区已满（最多 8 个）——右键已钉图标可移除"));
    // Moves just far enough to end the pin-limit hint. The launch failure began earlier but lasts
    // longer, so it comes into view again.
    clock->advance(std::chrono::milliseconds(AppDockRules::pinLimitHintMilliseconds));
    test::settle();
    EXPECT_EQ(shown(), QStringLiteral("无法启动「app0」"));
    // A full failure period on top of the time already passed, so the failure is over as well.
    clock->advance(std::chrono::milliseconds(AppDockRules::launchFailureMilliseconds));
    test::settle();
    EXPECT_EQ(shown(), QString());
}

TEST_F(NoticeStackTest, ReceiptUndoIsGreyedWhileAnApplyResultShows)
{
    start();
    AuditTesting::setLastFileMoveOutcome(coordinator->audit(), FileMoveOutcome{QStringLiteral("P"), 2, FileMoveOutcome::Operation::Trash, 1});
    // The apply result has to be present together with the receipt, since it is what greys the
    // undo.
    AuditTesting::setApplyResultSummary(coordinator->audit(), ApplyResultSummary{3, 0, 0});
    WatchAndIngestTesting::setLastIgnoreOutcome(coordinator->watching(), IgnoreOutcome{{QStringLiteral("/s/x")}, {}, {}});
    test::settle();
    CanvasNotice *receipt = stack.card(NoticeSlot::FileMoveReceipt);
    ASSERT_TRUE(receipt);
    EXPECT_EQ(receipt->messageLabel()->text(),
              QStringLiteral("已把 2 项移到回收站；1 项无法移入回收站（该卷可能不支持）"));
    QAbstractButton *undo = receipt->actionButtons().at(0);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(undo->toolTip(), QStringLiteral("先完成或关闭当前移动结果，再撤销"));
    // A disabled button takes no click, so the log must stay empty.
    QTest::mouseClick(undo, Qt::LeftButton);
    EXPECT_TRUE(commands.isEmpty());
    // The ignore receipt is up at the same time and keeps its undo: an open apply result does not
    // hold it back.
    EXPECT_TRUE(stack.card(NoticeSlot::IgnoreReceipt)->actionButtons().at(0)->isEnabled());

    AuditTesting::setApplyResultSummary(coordinator->audit(), {});
    test::settle();
    // Fetched again, because the card may have been rebuilt when the apply result went.
    receipt = stack.card(NoticeSlot::FileMoveReceipt);
    // The undo is only logged and does not clear the receipt, so the close button can still be
    // clicked right after it.
    QTest::mouseClick(receipt->actionButtons().at(0), Qt::LeftButton);
    QTest::mouseClick(receipt->closeButton(), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(commands, (QList<NoticeCommand>{NoticeCommand::RevertLastFileMove, NoticeCommand::ClearLastFileMoveOutcome}));
    EXPECT_FALSE(stack.card(NoticeSlot::FileMoveReceipt));
}

TEST_F(NoticeStackTest, OrganizeHintLeavesWhenClosedOrWhenTheAuditDockOpens)
{
    // The hint needs at least one card in the space, and it has to be there before start() reads
    // the state.
    addCard(addRef("/s/a.pdf"));
    start();
    ASSERT_TRUE(stack.card(NoticeSlot::OrganizeHint));
    AuditTesting::setAuditSessionActive(coordinator->audit(), true);
    test::settle();
    EXPECT_FALSE(stack.card(NoticeSlot::OrganizeHint));
    // Opening the dock did not mark the hint as seen, so it comes back when the dock closes.
    AuditTesting::setAuditSessionActive(coordinator->audit(), false);
    test::settle();
    QTest::mouseClick(stack.card(NoticeSlot::OrganizeHint)->closeButton(), Qt::LeftButton);
    test::settle();
    EXPECT_FALSE(stack.card(NoticeSlot::OrganizeHint));
    // A single command is expected: leaving because of the dock reports nothing, and only the
    // click does.
    EXPECT_EQ(commands, QList<NoticeCommand>{NoticeCommand::MarkOrganizeHintSeen});
}

TEST_F(NoticeStackTest, ExportReceiptRevealsItsFilesAndScreenshotsInBothLooks)
{
    // Both files lie in one folder, so the receipt can name it.
    exportedPaths = {QStringLiteral("/home/u/导出/a.pdf"), QStringLiteral("/home/u/导出/b.pdf")};
    addCard(addRef("/s/a.pdf"));
    start();
    FileTransfersTesting::setRecentExportReport(coordinator->transfers(), ApplyEngine::ExecutionReport{QStringLiteral("P"), 2, 0, 0});
    CoordinatorFields::setCanvasUndoHint(*coordinator, QStringLiteral("已撤销移动"));
    WatchAndIngestTesting::setLastIgnoreOutcome(coordinator->watching(),
                                                IgnoreOutcome{{QStringLiteral("/s/x")}, {QStringLiteral("/s/d")}, {}});
    WatchAndIngestTesting::setLastIgnoreRevertFailed(coordinator->watching(), true);
    test::settle();
    CanvasNotice *pill = stack.card(NoticeSlot::ExportReceipt);
    ASSERT_TRUE(pill);
    EXPECT_EQ(pill->messageLabel()->text(), QStringLiteral("已导出 2 个到 导出"));
    // Revealing is only logged and leaves the receipt in place for the screenshots.
    QTest::mouseClick(pill->actionButtons().at(0), Qt::LeftButton);
    EXPECT_EQ(commands, QList<NoticeCommand>{NoticeCommand::RevealExportedFiles});

    for (const bool dark : {false, true}) {
        test::ScopedAppearance appearance(dark);
        EXPECT_TRUE(test::saveScreenshot(&stack, dark ? QStringLiteral("notice-stack-dark")
                                                      : QStringLiteral("notice-stack-light")));
    }
}

// A trash the space could not start (another run holds it applying) says so in the stack, with the reason under it,
// and leaves when closed; the file stays.
TEST_F(NoticeStackTest, AFailedTrashShowsItsReasonUntilClosedInBothLooks)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("合同.pdf"));
    {
        // The inner scope closes the file, so its content is written before the trash is tried.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    const QString card = addCard(addRef(path));
    start();
    // Marks the session as applying through a store of its own on the same queue, which is how
    // another run would appear to the coordinator.
    SessionStore(queue).beginApplying(sessionId);
    // Runs the event loop until the coroutine has finished. An empty result means that the trash
    // did not take place.
    EXPECT_FALSE(QCoro::waitFor(coordinator->transfers().trashFiles({card})).has_value());
    test::settle();

    CanvasNotice *notice = stack.card(NoticeSlot::TransferFailure);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->messageLabel()->text(), QStringLiteral("移入回收站没有完成"));
    // The expected reason is read from the coordinator, so the test does not depend on its exact
    // wording, only on the card showing the same text.
    const std::optional<TransferFailure> failure = coordinator->transfers().transferFailure();
    // Both levels are checked because the description is dereferenced below.
    ASSERT_TRUE(failure && failure->errorDescription);
    // The reason may wrap over lines.
    EXPECT_EQ(notice->shownDetail().remove(u'\n'), *failure->errorDescription)
        << "the reason shows under the message";
    EXPECT_TRUE(QFile::exists(path));

    for (const bool dark : {false, true}) {
        test::ScopedAppearance appearance(dark);
        EXPECT_TRUE(test::saveScreenshot(&stack, dark ? QStringLiteral("notice-transfer-failure-dark")
                                                      : QStringLiteral("notice-transfer-failure-light")));
    }

    QTest::mouseClick(notice->closeButton(), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(commands, QList<NoticeCommand>{NoticeCommand::DismissTransferFailure});
    // The failure must be gone from the coordinator as well as from the screen, or the next read
    // would bring the notice back.
    EXPECT_FALSE(coordinator->transfers().transferFailure());
    EXPECT_FALSE(stack.card(NoticeSlot::TransferFailure));
}

/// The lines a message label draws at its width, broken as the label breaks them.
int noticeMessageLines(const QLabel &label)
{
    QTextLayout layout(label.text(), label.font());
    QTextOption option;
    // The same wrapping rule as the label's, or the count would not be that of the lines on
    // screen.
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    // createLine gives an invalid line once the text is used up, which ends the loop.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A line takes up its text only when its width is set, so this has to come before the next
        // createLine.
        line.setLineWidth(label.width());
        ++lines;
    }
    layout.endLayout();
    return lines;
}

// The organize hint is as wide as its text in the font it is drawn in, in both languages and after its font changed,
// so it never breaks off its last character or word; the new-files notice sits below it, and a message too long for
// the widest card wraps inside its own card, which the next card clears. Drawn in light and dark.
TEST_F(NoticeStackTest, ANoticeFitsItsTextAndTheCardsStayApart)
{
    addCard(addRef("/s/a.pdf"));
    start();
    // Checks each card against the maximum width, its label against the card, and each card
    // against the next one below it. The list must not be empty, as its last card is read at the
    // end.
    const auto expectApart = [this] {
        const QList<CanvasNotice *> cards = stack.cards();
        for (qsizetype i = 0; i < cards.size(); ++i) {
            SCOPED_TRACE(cards.at(i)->messageLabel()->text().toStdString());
            EXPECT_LE(cards.at(i)->width(), CanvasNotice::maximumWidth);
            EXPECT_TRUE(cards.at(i)->rect().contains(cards.at(i)->messageLabel()->geometry()));
            // The label must be at least as high as its text needs at the width it was given, or
            // the last lines would be cut off.
            EXPECT_GE(cards.at(i)->messageLabel()->height(),
                      cards.at(i)->messageLabel()->heightForWidth(cards.at(i)->messageLabel()->width()));
            // The last card has no card below it to compare with.
            if (i + 1 < cards.size())
                EXPECT_LT(cards.at(i)->geometry().bottom(), cards.at(i + 1)->geometry().top());
        }
        EXPECT_TRUE(stack.rect().contains(cards.constLast()->geometry()));
    };
    const struct
    {
        bool english;
        const char *hint;
    } cases[] = {
        {false, "试试整理（Shift+Ctrl+O）——AI 先给提议，不会直接动文件"},
        {true, "Try Organize (Ctrl+Shift+O): AI proposes first and never touches files directly"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hint);
        // Stays empty in the Chinese pass. In the English pass it holds the texts until the pass
        // ends, after which the fixture's Chinese ones are in force.
        std::optional<test::ScopedKitTexts> english;
        if (c.english)
            english.emplace(QStringList{QStringLiteral("en-US")});
        // The cards are built afresh in the language now shown.
        stack.setNotices({});
        // The emptied stack has no card left to reuse, and the coordinator's state is unchanged,
        // so this read builds the same notices in the new texts.
        stack.refresh();
        WatchAndIngestTesting::setPendingNewFilePaths(coordinator->watching(), {QStringLiteral("/s/new1.pdf")});
        WatchAndIngestTesting::setNewFileArrivalGeneration(coordinator->watching(), 1);
        test::settle();
        // The organize hint and the new-files notice; the second pass sets the same generation
        // again, and nothing was dismissed in between.
        ASSERT_EQ(stack.cards().size(), 2);
        QLabel *hint = stack.card(NoticeSlot::OrganizeHint)->messageLabel();
        EXPECT_EQ(hint->text(), QString::fromUtf8(c.hint));
        // A single line means that the card grew with its text, not that the text was broken to
        // fit it.
        EXPECT_EQ(noticeMessageLines(*hint), 1);
        expectApart();

        for (const bool dark : {false, true}) {
            test::ScopedAppearance appearance(dark);
            EXPECT_TRUE(test::saveScreenshot(&stack, QStringLiteral("notice-organize-hint-%1-%2")
                                                         .arg(c.english ? QLatin1String("en") : QLatin1String("zh"),
                                                              dark ? QLatin1String("dark") : QLatin1String("light"))));
        }

        // Drawn in a larger font, it is measured in that font (the Chinese one still fits the widest card).
        if (c.english)
            continue;
        // Starts from the label's own font, so only the size changes and not the family.
        QFont larger = hint->font();
        larger.setPixelSize(17);
        hint->setFont(larger);
        test::settle();
        EXPECT_EQ(noticeMessageLines(*hint), 1);
        expectApart();
    }

    // 4 characters and 8 times 9 make 76, too long for one line of the widest card.
    CoordinatorFields::setCanvasUndoHint(*coordinator, QStringLiteral("已撤销：")
                                                           + QStringLiteral("移动了很多张卡片，").repeated(8));
    test::settle();
    QLabel *longHint = stack.card(NoticeSlot::CanvasHint)->messageLabel();
    // The text must really wrap here, or the check after it would say nothing about wrapped cards.
    EXPECT_GT(noticeMessageLines(*longHint), 1);
    expectApart();
    EXPECT_TRUE(test::saveScreenshot(&stack, QStringLiteral("notice-stack-wrapping")));
}

// A drop being saved shows its progress notice; a failed one its error until closed. Both drawn in light and dark.
TEST_F(NoticeStackTest, DroppedFilesSavingAndFailingInBothLooks)
{
    start();
    // One file on its way is enough for the progress notice, and its text gives no number.
    ViewRequestsTesting::setExternalImportCount(coordinator->viewRequests(), 1);
    test::settle();
    CanvasNotice *saving = stack.card(NoticeSlot::SavingDroppedFiles);
    ASSERT_TRUE(saving);
    EXPECT_EQ(saving->messageLabel()->text(), QStringLiteral("正在保存拖入的文件…"));
    for (const bool dark : {false, true}) {
        test::ScopedAppearance appearance(dark);
        EXPECT_TRUE(test::saveScreenshot(&stack, dark ? QStringLiteral("notice-import-saving-dark")
                                                      : QStringLiteral("notice-import-saving-light")));
    }

    const QString failed = QStringLiteral("文件未能完整保存。请检查源文件和保存位置后重试。 No space left on device");
    // Falling to 0 is what removes the progress notice; the error is set separately and does not
    // replace it by itself.
    ViewRequestsTesting::setExternalImportCount(coordinator->viewRequests(), 0);
    ViewRequestsTesting::setExternalImportError(coordinator->viewRequests(), failed);
    test::settle();
    EXPECT_FALSE(stack.card(NoticeSlot::SavingDroppedFiles));
    CanvasNotice *error = stack.card(NoticeSlot::ImportError);
    ASSERT_TRUE(error);
    // The error is shown word for word, with no prefix or shortening added by the notice.
    EXPECT_EQ(error->messageLabel()->text(), failed);
    for (const bool dark : {false, true}) {
        test::ScopedAppearance appearance(dark);
        EXPECT_TRUE(test::saveScreenshot(&stack, dark ? QStringLiteral("notice-import-error-dark")
                                                      : QStringLiteral("notice-import-error-light")));
    }
    QTest::mouseClick(error->closeButton(), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(commands, QList<NoticeCommand>{NoticeCommand::DismissExternalImportError});
    EXPECT_FALSE(stack.card(NoticeSlot::ImportError));
}

} // namespace
} // namespace zelvo
