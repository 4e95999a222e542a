// The archived-spaces sheet against a real application model: its list (read when shown and after each action),
// the per-row buttons and their enabling, undo and restore with their failures, and the removal confirmation
// (confirm, cancel, Escape, refusal).

#include "app/window/archived_spaces_sheet.h"
#include "app/window/workspace_presentation_localization.h"
#include "app/window/confirmation_dialog.h"
#include "app/window/dialog_localization.h"
#include "app/window/island_close_button.h"
#include "app/window/island_header.h"
#include "kit/database/database.h"
#include "kit/vocabulary/canvas_feedback_localization.h"
#include "app/window/source_picker.h"
#include "kit/vocabulary/kit_localization.h"
#include "kit/vocabulary/kit_text_bundle.h"
#include "tests/app/window/space_model_fixture.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"
#include "tests/app/window/window_widget_support.h"
#include "tests/support/task_wait.h"

#include <QLabel>
#include <algorithm>
#include <QPromise>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <qcoro/qcorofuture.h>

namespace zelvo {
namespace {

using Key = WorkspacePresentationLocalization::Key;
using Phrase = WorkspacePresentationLocalization::Phrase;

/// The model's undo of a space, counting the undos that came back (a closed space's canvas is read on a worker first,
/// so its end comes some turns of the event loop later).
QCoro::Task<bool> archivedSheetCountedUndo(std::weak_ptr<AppModel> model, QString id, int *ended)
{
    // Stays false when the model is already gone, so the sheet is told that the undo failed.
    bool undone = false;
    // The coroutine holds the model weakly while it is idle. The locked pointer then keeps the
    // model alive across the await, and it is released at the end of this block, before the count
    // goes up.
    if (const std::shared_ptr<AppModel> live = model.lock()) {
        QCoro::Task<bool> undoing = live->undoSession(id);
        undone = co_await undoing;
    }
    // Runs after the await, so the number counts finished undos and not started ones. It also
    // rises when the model was gone, so a test waiting for it does not hang. The counter must
    // outlive the task.
    ++*ended;
    co_return undone;
}

/// The model's read of the archived spaces, started only once `held` finishes.
QCoro::Task<void> archivedSheetHeldRead(QFuture<void> held, std::weak_ptr<AppModel> model)
{
    // The future is taken by value and so lives in the coroutine's own frame. The caller's copy
    // may go away while this is suspended.
    co_await held;
    // The model is looked up after the wait, not before, so a held read does not extend its life.
    // If the model has gone in the meantime, the task ends without reading.
    if (const std::shared_ptr<AppModel> live = model.lock()) {
        QCoro::Task<void> reading = live->refreshArchivedWorkspaces();
        co_await reading;
    }
}

// Drives the sheet through bindings to the fixture's model. Each test calls makeModel() itself
// before it asks for bindings or a sheet, and usually replaces one or two bindings to force the
// state it needs. Results are checked both in the widgets and in the database, through
// SessionStore.
class ArchivedSpacesSheetTest : public test::SpaceModelFixture
{
protected:
    // The lambdas capture the fixture and look up m_model when they are called, so they must not
    // be used after the fixture is gone. The struct is returned by value, so a test can replace
    // single entries without touching another sheet's bindings.
    ArchivedSpacesSheetBindings modelBindings()
    {
        ArchivedSpacesSheetBindings b;
        b.archivedSpaces = [this] { return m_model->archivedWorkspaces(); };
        b.canModify = [this] { return !m_model->isOpenSpacePlacing(); };
        b.modifyUnavailableReason = [this] { return m_model->orderChangeUnavailableReason(); };
        b.canUndo = [this](const QString &id) { return m_model->canUndoSession(id); };
        b.onUndo = [this](const QString &id) { return m_model->undoSession(id); };
        b.onReactivate = [this](const QString &id) { return m_model->reactivateWorkspace(id); };
        b.onRemove = [this](const QString &id) { return m_model->removeWorkspace(id); };
        b.refresh = [this] { return m_model->refreshArchivedWorkspaces(); };
        b.removalMessage = [this](const QString &id) { return m_model->removalMessage(id); };
        return b;
    }

    // The caller owns the sheet although it also has m_window as parent. Deleting it first takes
    // it out of the parent's children, so it is not deleted twice; that holds as long as the
    // returned pointer dies before the fixture. The sheet comes back with its first read finished,
    // so rows can be looked up at once.
    std::unique_ptr<ArchivedSpacesSheet> showSheet(ArchivedSpacesSheetBindings bindings)
    {
        auto sheet = std::make_unique<ArchivedSpacesSheet>(std::move(bindings), &m_window);
        m_window.show();
        sheet->show();
        // The list is read on the settings worker when the sheet shows.
        EXPECT_TRUE(test::settleUntil([&] { return !sheet->isRefreshing(); }));
        return sheet;
    }

    // Builds the identifier from the space's id and a part name: id "x" with ".undo" looks for
    // "archivedSpaces.row.x.undo". With no suffix it finds the row itself. The result is null when
    // the row or that part was not built, which several tests rely on.
    template<typename T = QWidget>
    T *find(QWidget *sheet, const QString &id, const char *suffix = "")
    {
        return test::findByIdentifier<T>(sheet, QStringLiteral("archivedSpaces.row.") + id + QLatin1String(suffix));
    }
    // Keeps the sheet's own order, so comparing with a list checks order as well as content.
    QStringList shownIds(const ArchivedSpacesSheet &sheet)
    {
        QStringList ids;
        for (const SessionRecord &r : sheet.shownSpaces())
            ids.append(r.id);
        return ids;
    }
    // A missing label and an empty one both give an empty string. An empty result therefore means
    // that no failure can be read there, and it is also what a row that has left the list gives.
    QString failureUnder(QWidget *sheet, const QString &id)
    {
        auto *label = find<QLabel>(sheet, id, ".failure");
        return label ? label->text() : QString();
    }
    // Clicks the row's remove button and waits for the confirmation. Returns null if the button is
    // missing or no confirmation appears in time, so callers assert on the result before using it.
    // The sheet keeps the dialog; the caller must not delete it, and must ask again after a
    // dismissal.
    ConfirmationDialog *askRemoval(ArchivedSpacesSheet &sheet, const QString &id)
    {
        QPushButton *remove = find<QPushButton>(&sheet, id, ".remove");
        // An EXPECT and not an ASSERT, because gtest's fatal assertions need a function that
        // returns void. The null check below does the early return instead.
        EXPECT_NE(remove, nullptr);
        if (!remove)
            return nullptr;
        QTest::mouseClick(remove, Qt::LeftButton);
        // The confirmation opens once its text was read on the settings worker.
        test::settleUntil([&] { return sheet.removalConfirmation() != nullptr; });
        return sheet.removalConfirmation();
    }

    // Parent of the sheets. As a fixture member it outlives the sheets, which are locals of the
    // test bodies.
    QWidget m_window;
};

// An empty list and a failed read must look the same to the user: header and empty state visible,
// list hidden. The active space in the first case shows that the empty state depends on archived
// spaces and not on having no spaces at all.
TEST_F(ArchivedSpacesSheetTest, NoArchivedSpaceOrAnUnreadableListShowsTheEmptyState)
{
    makeModel();
    space(QStringLiteral("Active"));
    ArchivedSpacesSheetBindings unreadable = modelBindings();
    // A model over a database without tables: its read throws.
    const std::shared_ptr<AppModel> unreadableModel = AppModel::create(DatabaseQueue::openInMemory(), m_prefs);
    // The lambdas hold the second model by shared pointer, so it lives as long as the bindings
    // that use it. The other bindings still point at the fixture's model.
    unreadable.archivedSpaces = [unreadableModel] { return unreadableModel->archivedWorkspaces(); };
    unreadable.refresh = [unreadableModel] { return unreadableModel->refreshArchivedWorkspaces(); };

    for (ArchivedSpacesSheetBindings bindings : {modelBindings(), unreadable}) {
        auto sheet = showSheet(bindings);
        EXPECT_TRUE(sheet->shownSpaces().empty());
        EXPECT_TRUE(test::findByIdentifier(sheet.get(), QStringLiteral("archivedSpaces.header"))->isVisible());
        EXPECT_TRUE(test::findByIdentifier(sheet.get(), QStringLiteral("archivedSpaces.empty"))->isVisible());
        EXPECT_FALSE(test::findByIdentifier(sheet.get(), QStringLiteral("archivedSpaces.list"))->isVisible());
        EXPECT_EQ(test::findByIdentifier<QLabel>(sheet.get(), QStringLiteral("archivedSpaces.empty.title"))->text(),
                  WorkspacePresentationLocalization::text(Key::noArchivedSpaces));
    }
}

// The list is read on the settings worker: until the first read comes back, the sheet shows neither rows nor the
// empty state (which could be wrong), and the rows come when it does.
TEST_F(ArchivedSpacesSheetTest, UntilTheFirstReadComesBackNeitherRowsNorTheEmptyStateShow)
{
    makeModel();
    const QString a = archivedSpace(QStringLiteral("A"));
    QPromise<void> held;
    // A started promise that is not finished keeps its future pending, so the sheet's first read
    // stays suspended until held.finish() below.
    held.start();
    ArchivedSpacesSheetBindings bindings = modelBindings();
    // Only the refresh is replaced. The archivedSpaces binding still reads the model directly, so
    // the sheet's empty list below comes from the read that has not returned.
    bindings.refresh = [future = held.future(), model = std::weak_ptr<AppModel>(m_model)] {
        return archivedSheetHeldRead(future, model);
    };
    // Built by hand because showSheet() waits for the refresh to end, and here it cannot end
    // before the promise is finished.
    auto sheet = std::make_unique<ArchivedSpacesSheet>(std::move(bindings), &m_window);
    m_window.show();
    sheet->show();
    // Gives the event loop its turns, so that a row or an empty state shown too early would be
    // there to be seen by the checks below.
    test::settle();
    EXPECT_TRUE(sheet->isRefreshing());
    EXPECT_TRUE(sheet->shownSpaces().empty());
    EXPECT_FALSE(test::findByIdentifier(sheet.get(), QStringLiteral("archivedSpaces.empty"))->isVisible());
    EXPECT_FALSE(test::findByIdentifier(sheet.get(), QStringLiteral("archivedSpaces.list"))->isVisible());

    // Resumes the held coroutine, which now does the real read. The wait that follows is needed
    // because that read also comes back through the event loop.
    held.finish();
    ASSERT_TRUE(test::settleUntil([&] { return !sheet->isRefreshing(); }));
    EXPECT_EQ(shownIds(*sheet), QStringList{a});
    EXPECT_TRUE(test::findByIdentifier(sheet.get(), QStringLiteral("archivedSpaces.list"))->isVisible());
}

TEST_F(ArchivedSpacesSheetTest, RowsFollowTheListWithSeparatorsBetweenThem)
{
    makeModel();
    space(QStringLiteral("Active"));
    struct Case
    {
        int archived;
        int separators;
    };
    // A separator stands between two rows and not after the last, so n rows have n - 1 of them: 1
    // row gives 0 and 3 rows give 2.
    for (const Case c : {Case{1, 0}, Case{3, 2}}) {
        SCOPED_TRACE(c.archived);
        QStringList ids;
        for (int i = 0; i < c.archived; ++i)
            ids.append(archivedSpace(QStringLiteral("S%1-%2").arg(c.archived).arg(i)));
        auto sheet = showSheet(modelBindings());
        QStringList expected;
        // The expected order comes from the store's own listing, filtered to archived spaces, and
        // not from the order of creation. The active space made above must drop out here as it
        // does in the sheet.
        for (const SessionRecord &r : SessionStore(m_db).listSessions()) {
            if (r.status == SessionRecord::Status::Archived)
                expected.append(r.id);
        }
        EXPECT_EQ(shownIds(*sheet), expected);
        EXPECT_TRUE(test::findByIdentifier(sheet.get(), QStringLiteral("archivedSpaces.list"))->isVisible());
        EXPECT_EQ(sheet->findChildren<QWidget *>(QStringLiteral("archivedSpaces.separator")).size(), c.separators);
        for (const QString &id : ids)
            ASSERT_NE(find(sheet.get(), id), nullptr);
        // Clears this case's spaces. Otherwise the second case would start with the row of the
        // first and show 4 rows with 3 separators instead of 3 with 2.
        for (const QString &id : ids)
            SessionStore(m_db).deleteSession(id);
    }
}

TEST_F(ArchivedSpacesSheetTest, TheTimeLineShowsOnlyWithAnArchiveTime)
{
    makeModel();
    const QString timed = archivedSpace(QStringLiteral("Timed"));
    const QString untimed = archivedSpace(QStringLiteral("Untimed"));
    // Written straight to the database, since the helper gives each archived space a time. The
    // space stays archived and loses only its timestamp.
    m_db->write([&](Database &db) {
        db.execute("UPDATE sessions SET archived_at = NULL WHERE id = ?", {untimed});
    });
    auto sheet = showSheet(modelBindings());
    auto *time = find<QLabel>(sheet.get(), timed, ".time");
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->text(), WorkspacePresentationLocalization::archivedAt(now()));
    // Without a time the label is not built at all, rather than left blank. The name check after
    // it proves that the row itself is there, so the null is not just a missing row.
    EXPECT_EQ(find(sheet.get(), untimed, ".time"), nullptr);
    EXPECT_NE(find(sheet.get(), untimed, ".name"), nullptr);
}

TEST_F(ArchivedSpacesSheetTest, ButtonsFollowUndoabilityAndWhetherChangesArePossible)
{
    makeModel();
    const QString a = archivedSpace(QStringLiteral("A"));
    // The two conditions act differently: undoable decides whether the undo button exists, while
    // canModify decides whether undo and restore are enabled and which tooltip they carry.
    struct Case
    {
        const char *name;
        bool undoable;
        bool canModify;
        std::optional<QString> reason;
    };
    const Case cases[] = {
        {"undoable, free", true, true, std::nullopt},
        {"not undoable", false, true, std::nullopt},
        {"blocked with a reason", true, false, QStringLiteral("正在放到画布…")},
        {"blocked without a reason", true, false, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ArchivedSpacesSheetBindings bindings = modelBindings();
        // These lambdas refer to the loop's case. That is valid because the bindings and the sheet
        // are made and destroyed within the same round.
        bindings.canUndo = [&](const QString &) { return c.undoable; };
        bindings.canModify = [&] { return c.canModify; };
        bindings.modifyUnavailableReason = [&] { return c.reason; };
        auto sheet = showSheet(bindings);
        auto *undo = find<QPushButton>(sheet.get(), a, ".undo");
        auto *restore = find<QPushButton>(sheet.get(), a, ".reactivate");
        auto *remove = find<QPushButton>(sheet.get(), a, ".remove");
        ASSERT_NE(restore, nullptr);
        ASSERT_NE(remove, nullptr);
        // A space that cannot be undone has no undo button, as opposed to a disabled one, so the
        // checks on its state below run only when it exists.
        EXPECT_EQ(undo != nullptr, c.undoable);
        // When changes are blocked without a reason, the tooltip is expected to be empty and not
        // the usual help, which would describe an action that cannot be taken.
        const QString blockedHelp = c.reason.value_or(QString());
        if (undo) {
            EXPECT_EQ(undo->isEnabled(), c.canModify);
            EXPECT_EQ(undo->toolTip(), c.canModify ? WorkspacePresentationLocalization::text(Key::undoApplyHelp) : blockedHelp);
        }
        EXPECT_EQ(restore->isEnabled(), c.canModify);
        EXPECT_EQ(restore->toolTip(),
                  c.canModify ? WorkspacePresentationLocalization::text(Key::reactivateHelp) : blockedHelp);
        // Removal stays clickable even while changes are blocked. The refusal is given later, in
        // the confirmation and under the row, as the test with a placing open space shows.
        EXPECT_TRUE(remove->isEnabled());
        EXPECT_EQ(remove->text(), WorkspacePresentationLocalization::text(Phrase::archivedRemove));
    }
}

TEST_F(ArchivedSpacesSheetTest, ARestoreOpensTheSpaceAndClosesTheSheet)
{
    makeModel();
    const QString a = archivedSpace(QStringLiteral("A"));
    auto sheet = showSheet(modelBindings());
    QTest::mouseClick(find<QPushButton>(sheet.get(), a, ".reactivate"), Qt::LeftButton);
    // The status is written on the settings worker; the sheet closes when it comes back.
    EXPECT_TRUE(test::settleUntil([&] { return !sheet->isVisible(); }));
    // Accepted marks a restore that went through; the sheet closed by Escape or its close button
    // gives Rejected instead.
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    // Read from the store, so a sheet that closed without the status being written would fail
    // here.
    EXPECT_EQ(SessionStore(m_db).session(a).status, SessionRecord::Status::Active);
    EXPECT_EQ(openId(), a);
}

TEST_F(ArchivedSpacesSheetTest, FailuresStayUnderTheirRowUntilAnotherReplacesThem)
{
    makeModel();
    const QString a = archivedSpace(QStringLiteral("A"));
    const QString b = archivedSpace(QStringLiteral("B"));
    const QString c = archivedSpace(QStringLiteral("C"));
    ArchivedSpacesSheetBindings bindings = modelBindings();
    bindings.canUndo = [](const QString &) { return true; }; // shown, but the space has no applied move to undo
    // Declared before the sheet because the undo binding writes to it. The count tells the end of
    // the first undo from the end of the second, which the failure text cannot do, being the same
    // both times.
    int undosEnded = 0;
    bindings.onUndo = [this, &undosEnded](const QString &id) {
        return archivedSheetCountedUndo(m_model, id, &undosEnded);
    };
    auto sheet = showSheet(bindings);

    QTest::mouseClick(find<QPushButton>(sheet.get(), a, ".undo"), Qt::LeftButton);
    ASSERT_TRUE(test::settleUntil([&] { return undosEnded == 1; }));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(failureUnder(sheet.get(), a), WorkspacePresentationLocalization::text(Key::undoFailed));

    // B vanished behind the sheet's back: the restore fails, and only B's failure shows.
    SessionStore(m_db).deleteSession(b);
    // B was deleted through the store, so the sheet has not heard of it and still has its row and
    // button to click.
    QTest::mouseClick(find<QPushButton>(sheet.get(), b, ".reactivate"), Qt::LeftButton);
    // Waits for both conditions, because the checks after it need the list from the new read and
    // no refresh still running.
    EXPECT_TRUE(test::settleUntil([&] { return !shownIds(*sheet).contains(b) && !sheet->isRefreshing(); }));
    EXPECT_TRUE(sheet->isVisible());
    // A's failure is gone although A is still listed: the failed restore of B replaced it. At most
    // one row's failure is shown here at a time.
    EXPECT_EQ(failureUnder(sheet.get(), a), QString());
    // The list was read again after the action, so B is gone with its failure.
    const QStringList shown = shownIds(*sheet);
    // Compared as sets, since the order of the remaining rows is covered by another test.
    EXPECT_EQ(QSet<QString>(shown.cbegin(), shown.cend()), (QSet<QString>{c, a}));

    // A successful removal of another space leaves a failure where it is.
    QTest::mouseClick(find<QPushButton>(sheet.get(), a, ".undo"), Qt::LeftButton);
    // The second undo puts A's failure back, so that the removal of C has something to leave in
    // place.
    ASSERT_TRUE(test::settleUntil([&] { return undosEnded == 2; }));
    ConfirmationDialog *confirmation = askRemoval(*sheet, c);
    ASSERT_NE(confirmation, nullptr);
    QTest::mouseClick(confirmation->confirmButton(), Qt::LeftButton);
    EXPECT_TRUE(test::settleUntil([&] { return shownIds(*sheet) == QStringList{a}; }));
    // The removal re-read the list, and A's failure has to survive that. It is lost when another
    // failure takes its place, not when the rows are refreshed.
    EXPECT_EQ(failureUnder(sheet.get(), a), WorkspacePresentationLocalization::text(Key::undoFailed));
}

TEST_F(ArchivedSpacesSheetTest, TheRemovalConfirmationAsksWithTheModelsMessage)
{
    makeModel();
    const QString a = archivedSpace(QStringLiteral("A"));
    auto sheet = showSheet(modelBindings());
    ConfirmationDialog *confirmation = askRemoval(*sheet, a);
    ASSERT_NE(confirmation, nullptr);
    EXPECT_EQ(confirmation->objectName(), QStringLiteral("archivedSpaces.removal"));
    EXPECT_EQ(confirmation->title(), DialogLocalization::WorkspaceRemoval::title(QStringLiteral("A")));
    // Compared first with what the model answers now, which proves that the sheet passes the text
    // on unchanged.
    EXPECT_EQ(confirmation->message(), test::waitForTask(m_model->removalMessage(a)));
    // Then compared with a fixed impact: {1, 0} is one card and no shared files, with nothing to
    // undo. That pins the content, which the comparison with the model alone would not.
    EXPECT_EQ(confirmation->message(), WorkspaceRemovalPrompt::message(SessionStore::DeletionImpact{1, 0}, false));
    EXPECT_EQ(confirmation->confirmButton()->text(), WorkspacePresentationLocalization::text(Phrase::removeSpace));
    EXPECT_EQ(confirmation->cancelButton()->text(), WorkspacePresentationLocalization::text(Phrase::cancel));
    // The destructive action first, "取消" last.
    EXPECT_LT(confirmation->confirmButton()->x(), confirmation->cancelButton()->x());
}

TEST_F(ArchivedSpacesSheetTest, CancelOrEscapeKeepsTheSpaceAndConfirmRemovesIt)
{
    makeModel();
    const QString a = archivedSpace(QStringLiteral("A"));
    auto sheet = showSheet(modelBindings());

    // Both ways run on the same sheet one after the other, so the second round also proves that a
    // dismissed confirmation can be opened again.
    const std::function<void(ConfirmationDialog *)> dismissals[] = {
        [](ConfirmationDialog *d) { QTest::mouseClick(d->cancelButton(), Qt::LeftButton); },
        [](ConfirmationDialog *d) { QTest::keyClick(d, Qt::Key_Escape); },
    };
    for (const auto &dismiss : dismissals) {
        ConfirmationDialog *confirmation = askRemoval(*sheet, a);
        ASSERT_NE(confirmation, nullptr);
        dismiss(confirmation);
        // Lets pending work run before the checks. A removal started by mistake would otherwise
        // not have reached the list or the database yet.
        test::settle();
        EXPECT_EQ(sheet->removalConfirmation(), nullptr);
        EXPECT_EQ(shownIds(*sheet), QStringList{a});
        EXPECT_EQ(SessionStore(m_db).session(a).status, SessionRecord::Status::Archived);
        EXPECT_TRUE(sheet->isVisible());
    }

    ConfirmationDialog *confirmation = askRemoval(*sheet, a);
    ASSERT_NE(confirmation, nullptr);
    QTest::mouseClick(confirmation->confirmButton(), Qt::LeftButton);
    EXPECT_TRUE(test::settleUntil([&] { return shownIds(*sheet).isEmpty(); }));
    // Unlike a restore, a removal leaves the sheet open, here with its empty state because the
    // last row is gone.
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(test::findByIdentifier(sheet.get(), QStringLiteral("archivedSpaces.empty"))->isVisible());
    // The store throws for an id it does not hold, so this proves that the record is deleted and
    // not merely hidden from the list.
    EXPECT_THROW(SessionStore(m_db).session(a), std::exception);
}

TEST_F(ArchivedSpacesSheetTest, WhileTheOpenSpacePlacesRemovalIsRefusedWithItsTexts)
{
    makeModel();
    const QString a = archivedSpace(QStringLiteral("A"));
    // The placement runs in another, open space. The archived one is idle, which shows that the
    // block comes from the model's open space and not from the row's own.
    m_model->openWorkspace(space(QStringLiteral("Open")));
    // Holds the open space in the placing state until endIngestPlacement() at the end of the test.
    // No real placement runs, so nothing ends it early.
    m_model->coordinator()->editGate().beginIngestPlacement();
    auto sheet = showSheet(modelBindings());
    EXPECT_FALSE(find<QPushButton>(sheet.get(), a, ".reactivate")->isEnabled());
    EXPECT_EQ(find<QPushButton>(sheet.get(), a, ".reactivate")->toolTip(), CanvasFeedbackLocalization::ingestPlacing());

    ConfirmationDialog *confirmation = askRemoval(*sheet, a);
    ASSERT_NE(confirmation, nullptr);
    // The confirmation still opens, but with the reason for the refusal in place of the usual
    // removal text.
    EXPECT_EQ(confirmation->message(), CanvasFeedbackLocalization::ingestPlacing());
    // Confirming anyway must not remove the space: the row stays and gets the inline failure.
    QTest::mouseClick(confirmation->confirmButton(), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(shownIds(*sheet), QStringList{a});
    EXPECT_EQ(failureUnder(sheet.get(), a), DialogLocalization::WorkspaceRemoval::failureInline());
    // Balances the begin above, so that the fixture is torn down with the edit gate out of its
    // placing state.
    m_model->coordinator()->editGate().endIngestPlacement();
}

TEST_F(ArchivedSpacesSheetTest, EscapeOrTheCloseButtonDismissesTheSheet)
{
    makeModel();
    archivedSpace(QStringLiteral("A"));
    // A fresh sheet for each way, since the first one is already closed and has its result set.
    for (bool escape : {true, false}) {
        auto sheet = showSheet(modelBindings());
        if (escape)
            QTest::keyClick(sheet.get(), Qt::Key_Escape);
        else
            QTest::mouseClick(
                test::findByIdentifier<IslandHeader>(sheet.get(), QStringLiteral("archivedSpaces.header"))->closeButton(),
                Qt::LeftButton);
        test::settle();
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_EQ(sheet->result(), QDialog::Rejected);
    }
}

// Needs no model or window: the message is a function of the impact, the undoability and the text
// context passed in.
TEST(WorkspaceRemovalPromptTest, LinesFollowTheImpactAndUndoability)
{
    // Passed explicitly, so the expected Chinese lines do not depend on the language the tests run
    // under.
    const KitTextContext zh = KitTextContext::canonicalZhHans();
    const QString recordsOnly = QStringLiteral("这个空间的画布记录将被删除；文件本身不会被移动或删除。");
    const QString losesUndo = QStringLiteral("该空间还有已落盘的整理记录：移除后这些文件改动将无法再撤销。");
    const QString final = QStringLiteral("此操作无法恢复。");
    struct Case
    {
        const char *name;
        std::optional<SessionStore::DeletionImpact> impact;
        bool canUndo;
        QStringList lines;
    };
    // The first line depends on the impact: an unreadable one and one with 0 cards both give the
    // records-only line, while {5, 2} gives a line for 5 cards and one for 2 shared files.
    // Undoability adds its warning before the last line, which is the same in all three cases.
    const Case cases[] = {
        {"unreadable impact", std::nullopt, false, {recordsOnly, final}},
        {"no cards, undoable", SessionStore::DeletionImpact{0, 0}, true, {recordsOnly, losesUndo, final}},
        {"cards and shared files", SessionStore::DeletionImpact{5, 2}, false,
         {DialogLocalization::WorkspaceRemoval::cardsMessage(5, zh),
          DialogLocalization::WorkspaceRemoval::sharedFilesMessage(2, zh), final}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WorkspaceRemovalPrompt::message(c.impact, c.canUndo, zh), c.lines.join(u'\n'));
    }
}

// The sheet's and the pickers' texts are in the catalogs: English shows its own words.
TEST(ArchivedSpacesSheetTextsTest, EveryTextHasAnEnglishEntry)
{
    const auto bundle = KitLocalization::bundle();
    for (const char *text : WorkspacePresentationLocalization::sourceTexts()) {
        // A template of placeholders alone ("%1$@ · %2$@") reads the same in every language.
        const QString source = QString::fromUtf8(text);
        // Chinese characters and their punctuation lie at U+3000 and above. In "%1$@ · %2$@" no
        // character reaches that, the middle dot being U+00B7, so the text is skipped; one Chinese
        // character is enough to have it checked.
        if (std::none_of(source.cbegin(), source.cend(), [](QChar c) { return c.unicode() >= 0x3000; }))
            continue;
        // A result equal to the source text counts as a missing translation.
        EXPECT_NE(bundle->lookup(QStringLiteral("en"), text, std::nullopt), QString::fromUtf8(text)) << text;
    }
    // Switches the language for the rest of the test. The loop above did not need it because it
    // names "en" in each lookup.
    auto english = test::ScopedKitTexts::english();
    EXPECT_EQ(SourcePicker::exportNamesUnavailableText(),
              QStringLiteral("Could not name the subfolders for the exported cards, so nothing was exported."));
    EXPECT_EQ(SourcePicker::addFolderText(), QStringLiteral("Add Folder…"));
    EXPECT_EQ(WorkspacePresentationLocalization::text(Key::undoFailed), QStringLiteral("Undo not finished — the space stays archived"));
}

TEST_F(ArchivedSpacesSheetTest, Screenshots)
{
    makeModel();
    archivedSpace(QStringLiteral("家庭照片 2024"));
    // Long enough to need shortening in its row, with a distinct ending so that the screenshot
    // shows whether the end of the name survives.
    const QString long_ = archivedSpace(QStringLiteral("一个名字非常非常长的归档空间，用来检查中间省略是否正常工作 — final part"));
    archivedSpace(QStringLiteral("Invoices"));
    for (bool dark : {false, true}) {
        test::ScopedAppearance appearance(dark);
        ArchivedSpacesSheetBindings bindings = modelBindings();
        // Only the long-named space gets an undo button, so one picture shows rows with and
        // without it.
        bindings.canUndo = [&](const QString &id) { return id == long_; };
        auto sheet = showSheet(bindings);
        // Undo is clicked to bring up the failure line, which then appears in the screenshot too.
        QTest::mouseClick(find<QPushButton>(sheet.get(), long_, ".undo"), Qt::LeftButton);
        // The failed undo comes back once the space's canvas was read on a worker.
        EXPECT_TRUE(test::settleUntil([&] {
            return failureUnder(sheet.get(), long_) == WorkspacePresentationLocalization::text(Key::undoFailed)
                && !sheet->isRefreshing();
        }));
        EXPECT_TRUE(test::saveScreenshot(sheet.get(), dark ? QStringLiteral("archived_spaces_dark")
                                                           : QStringLiteral("archived_spaces_light")));
    }
    // Removes all spaces, so that the last sheet is photographed in its empty state.
    for (const SessionRecord &r : SessionStore(m_db).listSessions())
        SessionStore(m_db).deleteSession(r.id);
    auto empty = showSheet(modelBindings());
    EXPECT_TRUE(test::saveScreenshot(empty.get(), QStringLiteral("archived_spaces_empty")));
}

} // namespace
} // namespace zelvo
