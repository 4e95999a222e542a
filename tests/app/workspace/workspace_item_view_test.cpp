// The space list row and its reorder drag: the drag state's rules, the menu by status, the pending chip, removal
// with its confirmation, alert and pin, and reordering by synthesized drag events against the real model.

#include "app/window/confirmation_dialog.h"
#include "app/window/space_editor_host.h"
#include "app/workspace/workspace_item_view.h"
#include "app/workspace/workspace_list_drag_state.h"
#include "kit/base/named_pools.h"
#include "tests/app/window/space_model_fixture.h"
#include "tests/support/pool_drain.h"
#include "tests/app/window/window_widget_support.h"
#include "tests/support/task_wait.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace zelvo {
namespace {

// Sets only the id, name, source, count and status. Pending count, color, base folder and
// description keep their defaults, so a test that needs one of them sets it on the result.
WorkspaceSummary rowSummary(const QString &id, SessionRecord::Status status = SessionRecord::Status::Active)
{
    WorkspaceSummary summary;
    summary.id = id;
    summary.name = QStringLiteral("Space ") + id;
    summary.source = QStringLiteral("~/Desk");
    summary.count = 4;
    summary.status = status;
    return summary;
}

// Rows fall into two groups, archived and everything else. A target is accepted when it lies in
// the dragged row's group and has another id: an applying row can land on an active one, while an
// archived row cannot land on an applying one.
TEST(WorkspaceListDragStateTest, AcceptsOnlyOtherRowsOfTheDraggedGroup)
{
    using Status = SessionRecord::Status;
    struct Case
    {
        const char *name;
        Status dragged;
        QString target;
        Status targetStatus;
        bool accepted;
    };
    const Case cases[] = {
        {"active onto active", Status::Active, QStringLiteral("b"), Status::Active, true},
        {"its own row", Status::Active, QStringLiteral("a"), Status::Active, false},
        {"active onto archived", Status::Active, QStringLiteral("b"), Status::Archived, false},
        {"archived onto archived", Status::Archived, QStringLiteral("b"), Status::Archived, true},
        {"archived onto applying", Status::Archived, QStringLiteral("b"), Status::Applying, false},
        {"applying counts as not archived", Status::Applying, QStringLiteral("b"), Status::Active, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own state, since the first check below needs one in which no drag has
        // begun.
        WorkspaceListDragState state;
        // Without a source there is no group to compare with, so even the targets that are
        // accepted after the start are refused here.
        EXPECT_FALSE(state.accepts(rowSummary(c.target, c.targetStatus))); // no drag yet
        state.begin(rowSummary(QStringLiteral("a"), c.dragged));
        EXPECT_EQ(state.accepts(rowSummary(c.target, c.targetStatus)), c.accepted);
    }
}

TEST(WorkspaceListDragStateTest, PlacementByHalfAndTheEndMeasuredInTheHoverRegion)
{
    // The arguments are the pointer's height within the row and the row's own height. With 40 the
    // border lies at 20: 19.9 still gives before, and 20 exactly gives after.
    EXPECT_EQ(WorkspaceListDragState::placementAt(0, 40), WorkspaceListPlacement::before);
    EXPECT_EQ(WorkspaceListDragState::placementAt(19.9, 40), WorkspaceListPlacement::before);
    EXPECT_EQ(WorkspaceListDragState::placementAt(20, 40), WorkspaceListPlacement::after); // the middle is after
    EXPECT_EQ(WorkspaceListDragState::placementAt(39, 40), WorkspaceListPlacement::after);

    QWidget region;
    // The region is 200 wide and 300 high. The local point (10, 10) is therefore inside it, and
    // (500, 10), used for the second drag, is past its right edge. Both are turned into global
    // points because that is what the end of a drag is given.
    region.setGeometry(100, 100, 200, 300);
    region.show();
    WorkspaceListDragState state;
    state.setHoverRegion(&region);
    state.begin(rowSummary(QStringLiteral("a")));
    state.setTargetID(QStringLiteral("b"));
    state.setPlacement(WorkspaceListPlacement::after);
    state.end(region.mapToGlobal(QPoint(10, 10)));
    EXPECT_EQ(state.endedInside(), std::optional<bool>(true));
    EXPECT_EQ(state.sourceID(), std::nullopt);
    EXPECT_EQ(state.targetID(), std::nullopt);
    EXPECT_EQ(state.placement(), WorkspaceListPlacement::after); // kept for the next drag's first look
    // A new start wipes the earlier result, so a reader can tell a running drag (no value) from
    // one that ended inside or outside.
    state.begin(rowSummary(QStringLiteral("a")));
    EXPECT_EQ(state.endedInside(), std::nullopt);
    state.end(region.mapToGlobal(QPoint(500, 10)));
    EXPECT_EQ(state.endedInside(), std::optional<bool>(false));

    // Without a region in a window the flag stays as the start left it.
    WorkspaceListDragState loose;
    // This state never gets a hover region, so its end has nothing to measure the point against
    // and the empty value from the start remains.
    loose.begin(rowSummary(QStringLiteral("a")));
    loose.end(QPoint(0, 0));
    EXPECT_EQ(loose.endedInside(), std::nullopt);
}

// Flattens a menu into one string per action so that a single list comparison covers order,
// separators and enabled state. A disabled entry gets "(off)" appended, and a separator becomes
// "-" whether enabled or not.
QStringList menuTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions())
        texts.append(action->isSeparator() ? QStringLiteral("-")
                                           : action->text() + (action->isEnabled() ? QString() : QStringLiteral("(off)")));
    return texts;
}

// The status picks the entries, and the edit permission only switches some of them off. Without it
// the settings and unarchive entries are disabled, while archive and removal stay usable. Removal
// needs both an archived row and a removal callback, so the active cases lack it although they
// have the callback. An applying row ends in a separator with nothing after it.
TEST(WorkspaceItemViewTest, MenuFollowsTheStatusAndTheEditPermission)
{
    using Status = SessionRecord::Status;
    struct Case
    {
        const char *name;
        Status status;
        bool canEdit;
        // Decides whether the removal callback is set at all; the row has no separate flag for it.
        bool removable;
        QStringList entries;
    };
    const Case cases[] = {
        {"active", Status::Active, true, true, {"空间设置…", "-", "归档"}},
        {"active while placing", Status::Active, false, true, {"空间设置…(off)", "-", "归档"}},
        {"archived", Status::Archived, true, true, {"空间设置…", "-", "取消归档", "-", "移除空间…"}},
        {"archived while placing", Status::Archived, false, true, {"空间设置…(off)", "-", "取消归档(off)", "-", "移除空间…"}},
        {"archived without removal", Status::Archived, true, false, {"空间设置…", "-", "取消归档"}},
        {"applying", Status::Applying, true, true, {"空间设置…", "-"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WorkspaceItemInputs inputs;
        inputs.summary = rowSummary(QStringLiteral("a"), c.status);
        inputs.canEdit = c.canEdit;
        inputs.editUnavailableReason = QStringLiteral("正在放到画布…");
        // Left empty, the callback makes the row drop the removal entry together with the
        // separator before it, as the case without removal expects.
        if (c.removable)
            inputs.onRemove = [] { return answeredAtOnce(true); };
        WorkspaceItemView row(inputs);
        // The menu is built without a parent and held here, so this pointer is its owner. Being
        // declared after the row, it is destroyed first, while the row its actions may refer to
        // still exists.
        std::unique_ptr<QMenu> menu(row.buildMenu(nullptr));
        EXPECT_EQ(menuTexts(menu.get()), c.entries);
    }
}

// The optional parts of a row exist as widgets only when their data does. The test therefore looks
// for null lookups in a bare row, and not for hidden widgets, before it fills in the data and
// builds a second one.
TEST(WorkspaceItemViewTest, PendingChipAndLines)
{
    WorkspaceItemInputs inputs;
    inputs.summary = rowSummary(QStringLiteral("a"));
    inputs.summary.spaceDescription = QString();
    {
        WorkspaceItemView row(inputs);
        EXPECT_EQ(row.pendingChip(), nullptr);
        // An empty description shows no line.
        EXPECT_EQ(test::findByIdentifier(&row, QStringLiteral("workspaceItem.description")), nullptr);
        EXPECT_EQ(test::findByIdentifier(&row, QStringLiteral("workspaceItem.baseDir")), nullptr);
        EXPECT_EQ(test::findByIdentifier(&row, QStringLiteral("workspaceItem.colorBar")), nullptr);
    }
    // The bare row is already destroyed here, so these changes to the inputs only concern the
    // second row.
    inputs.summary.pendingCount = 3;
    inputs.summary.color = QStringLiteral("#4FA3A0");
    inputs.summary.baseDir = QStringLiteral("/srv/sorted");
    // Disabling keeps the chip in place with its count. Only the click is blocked, and the help
    // text shows up as the tooltip.
    inputs.pendingReviewDisabled = true;
    inputs.pendingReviewHelp = QStringLiteral("解封后可检查 3 个待移动文件");
    int reviews = 0;
    inputs.onReviewPending = [&] { ++reviews; };
    WorkspaceItemView row(inputs);
    auto *chip = qobject_cast<QPushButton *>(row.pendingChip());
    ASSERT_NE(chip, nullptr);
    EXPECT_TRUE(chip->text().contains(u'3'));
    EXPECT_FALSE(chip->isEnabled());
    EXPECT_EQ(chip->toolTip(), inputs.pendingReviewHelp);
    EXPECT_NE(test::findByIdentifier(&row, QStringLiteral("workspaceItem.colorBar")), nullptr);
    auto *base = test::findByIdentifier<QLabel>(&row, QStringLiteral("workspaceItem.baseDir"));
    ASSERT_NE(base, nullptr);
    // Only the end of the tooltip is compared, which leaves room for a label in front of the path.
    EXPECT_TRUE(base->toolTip().endsWith(QStringLiteral("/srv/sorted")));
    inputs.pendingReviewDisabled = false;
    // Applies new inputs to a living row. The chip is fetched again afterwards because the earlier
    // pointer need not survive the update.
    row.setInputs(inputs);
    test::settle();
    QTest::mouseClick(row.pendingChip(), Qt::LeftButton);
    // Exactly one call: nothing before the click, including the update of the inputs, may trigger
    // the review.
    EXPECT_EQ(reviews, 1);
}

// Gives the tests rows wired to a real model and records what the rows report: taps, pins and drag
// payloads. The callbacks capture the fixture and write into its members, so the rows must not
// outlive it.
class WorkspaceItemModelTest : public test::SpaceModelFixture
{
protected:
    // The order matters. The rows go first, so that no view is left to react, then the worker
    // pools are drained while events are still served, and the last settle handles what the
    // workers posted back. All of this runs before the members and the base fixture are destroyed.
    ~WorkspaceItemModelTest() override
    {
        m_rows.clear();
        test::drainPoolsServingEvents();
        test::settle();
    }

    /// A row bound to the model the way the flyout binds it.
    WorkspaceItemView *row(const QString &id, WorkspaceListDragState *drag = nullptr)
    {
        // The rows show the space list the model reads on a worker.
        EXPECT_TRUE(waitForSpaceList());
        WorkspaceItemInputs inputs;
        // The summary is copied out of the model's list once. A later change in the model does not
        // reach a row that has already been built.
        for (const WorkspaceSummary &summary : m_model->workspaceSummaries()) {
            if (summary.id == id)
                inputs.summary = summary;
        }
        // The callbacks live inside the rows, so a strong pointer would let a row keep the model
        // alive. Each callback locks this one when it is called and answers at once with false or
        // an empty text if the model is gone.
        const std::weak_ptr<AppModel> weak = m_model;
        inputs.onTap = [this, id] { m_tapped.append(id); };
        inputs.onEditingPinned = [this](bool pinned) { m_pins.append(pinned); };
        // The refusal flag is read at the time of the call and not when the row is built, so a
        // test can set it at any moment before confirming. When it is set, the model is not asked
        // at all.
        inputs.onRemove = [this, weak, id] {
            const auto live = weak.lock();
            return !m_refuseRemoval && live ? live->removeWorkspace(id) : answeredAtOnce(false);
        };
        inputs.removalMessage = [weak, id] {
            const auto live = weak.lock();
            return live ? live->removalMessage(id) : answeredAtOnce(QString());
        };
        inputs.listDrag = drag;
        // A row built without a drag state gets no reorder callback either, so the removal tests
        // run with rows that take no part in dragging.
        if (drag) {
            inputs.onReorder = [weak](const QString &source, const QString &target, WorkspaceListPlacement placement) {
                const auto live = weak.lock();
                return live ? live->moveWorkspace(source, target,
                                                  placement == WorkspaceListPlacement::before
                                                      ? AppModel::ListPlacement::Before
                                                      : AppModel::ListPlacement::After)
                            : answeredAtOnce(false);
            };
        }
        auto view = std::make_unique<WorkspaceItemView>(inputs);
        // Takes the place of starting a system drag, which would block in its own event loop. The
        // payload is stored and owned by the fixture, and the test sends the enter and drop events
        // itself.
        view->setDragStarter([this](WorkspaceItemView *, QMimeData *payload) { m_payloads.emplace_back(payload); });
        // The fixed size gives the synthesized mouse positions a meaning: (20, 20) is within the
        // row and (20, 500) far below it.
        view->resize(260, 56);
        view->show();
        // The vector holds pointers, so growing it moves those and not the views. Row pointers
        // returned earlier stay valid when further rows are added.
        m_rows.push_back(std::move(view));
        return m_rows.back().get();
    }
    // Reads the database through a store of its own, so the answer does not depend on what the
    // model has cached. A missing id is recognized by the exception, and every other standard
    // exception counts as absent too.
    bool exists(const QString &id) const
    {
        try {
            SessionStore(m_db).session(id);
            return true;
        } catch (const std::exception &) {
            return false;
        }
    }
    // The ids in the order the model lists them, archived spaces included, which is what the
    // reorder test compares before and after the drop.
    QStringList order()
    {
        QStringList ids;
        for (const WorkspaceSummary &summary : m_model->workspaceSummaries())
            ids.append(summary.id);
        return ids;
    }

    std::vector<std::unique_ptr<WorkspaceItemView>> m_rows;
    std::vector<std::unique_ptr<QMimeData>> m_payloads;
    QStringList m_tapped;
    // Logs each report in order and not just the latest state. A full cycle reads true, false, so
    // a doubled or missing report shows up in the comparison.
    QList<bool> m_pins;
    bool m_refuseRemoval = false;
};

// Follows the whole path: the request reads the message and opens the dialog, confirming calls the
// removal callback, and its successful answer releases the pin.
TEST_F(WorkspaceItemModelTest, RemovalConfirmsThenRemovesAndReleasesThePin)
{
    makeModel();
    const QString a = archivedSpace(QStringLiteral("Old"));
    WorkspaceItemView *r = row(a);
    r->requestRemoval();
    // The confirmation opens once its text was read on the settings worker.
    ASSERT_TRUE(test::settleUntil([&] { return r->removalConfirmation() != nullptr; }));
    ConfirmationDialog *confirmation = r->removalConfirmation();
    // Compared with the model's own answer, so the test checks that the text is passed through and
    // does not fix its wording.
    EXPECT_EQ(confirmation->message(), test::waitForTask(m_model->removalMessage(a)));
    EXPECT_EQ(confirmation->confirmButton()->text(), QStringLiteral("移除空间"));
    EXPECT_EQ(confirmation->cancelButton()->text(), QStringLiteral("取消"));
    // One entry means that the row pinned once and has not let go while the question is open.
    EXPECT_EQ(m_pins, QList<bool>{true});
    confirmation->confirmButton()->click();
    // The space is gone on the worker before the row hears of it and lets the list go.
    EXPECT_TRUE(test::settleUntil([&] { return !exists(a) && m_pins.last() == false; }));
    EXPECT_EQ(r->removalFailedAlert(), nullptr);
}

// The refusal is answered by the fixture with false, which the row must treat as a failure: it
// shows the alert, and the pin is held until that alert is closed.
TEST_F(WorkspaceItemModelTest, AFailedRemovalShowsTheAlertAndKeepsTheSpace)
{
    makeModel();
    const QString a = archivedSpace(QStringLiteral("Old"));
    m_refuseRemoval = true;
    WorkspaceItemView *r = row(a);
    r->requestRemoval();
    ASSERT_TRUE(test::settleUntil([&] { return r->removalConfirmation() != nullptr; }));
    r->removalConfirmation()->confirmButton()->click();
    test::settle();
    QMessageBox *alert = r->removalFailedAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("移除未完成"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("本次操作未作任何更改。"));
    EXPECT_TRUE(exists(a));
    EXPECT_EQ(m_pins, QList<bool>{true}); // still pinned while the alert shows
    // Stops the test here if there is no button, since the next line takes the first one.
    ASSERT_EQ(alert->buttons().size(), 1);
    alert->buttons().front()->click();
    test::settle();
    EXPECT_EQ(m_pins, (QList<bool>{true, false}));

    // Cancelling the confirmation removes nothing and releases the pin.
    m_pins.clear();
    r->requestRemoval();
    ASSERT_TRUE(test::settleUntil([&] { return r->removalConfirmation() != nullptr; }));
    r->removalConfirmation()->cancelButton()->click();
    test::settle();
    EXPECT_EQ(m_pins, (QList<bool>{true, false}));
    EXPECT_TRUE(exists(a));
}

// The rows share one drag state, which is how a target row knows what is being dragged. Mouse and
// drag events go straight to the rows' main areas, and the result is read from the model's order.
TEST_F(WorkspaceItemModelTest, ClicksOpenAndDragsReorderWithinTheirGroup)
{
    makeModel();
    const QString a = space(QStringLiteral("A"));
    const QString b = space(QStringLiteral("B"));
    const QString c = space(QStringLiteral("C"));
    const QString old = archivedSpace(QStringLiteral("Old"));
    WorkspaceListDragState drag;
    WorkspaceItemView *rowA = row(a, &drag);
    WorkspaceItemView *rowC = row(c, &drag);
    WorkspaceItemView *rowOld = row(old, &drag);
    const QStringList before = order();

    // A press and a release that moved less than 4 points is a click; outside the row it is nothing.
    QWidget *mainA = rowA->mainArea();
    // From (20, 20) to (22, 21) is about 2.2 points, below the threshold, so the release still
    // counts as a click.
    QTest::mousePress(mainA, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseMove(mainA, QPoint(22, 21));
    QTest::mouseRelease(mainA, Qt::LeftButton, {}, QPoint(22, 21));
    EXPECT_EQ(m_tapped, QStringList{a});
    QTest::mousePress(mainA, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseRelease(mainA, Qt::LeftButton, {}, QPoint(20, 500));
    EXPECT_EQ(m_tapped, QStringList{a});

    // Four points start the drag; its release opens nothing.
    QTest::mousePress(mainA, Qt::LeftButton, {}, QPoint(20, 20));
    // Built by hand so that the move explicitly carries the held left button. It goes from (20,
    // 20) to (20, 24), exactly 4 points, and so checks that the threshold itself already starts a
    // drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(20, 24), mainA->mapToGlobal(QPointF(20, 24)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(mainA, &move);
    ASSERT_EQ(m_payloads.size(), 1u);
    QTest::mouseRelease(mainA, Qt::LeftButton, {}, QPoint(20, 24));
    EXPECT_EQ(m_tapped, QStringList{a});
    // The replaced starter returns without ending anything, so the source is still set after the
    // release. The drag lasts until the test ends it below.
    EXPECT_EQ(drag.sourceID(), std::optional<QString>(a));
    QMimeData *payload = m_payloads.front().get();

    // Over an archived row: refused, no line.
    QDragEnterEvent overOld(QPoint(20, 5), Qt::MoveAction, payload, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(rowOld->mainArea(), &overOld);
    EXPECT_FALSE(overOld.isAccepted());
    EXPECT_EQ(drag.targetID(), std::nullopt);
    // Another payload with the same text (another list, another application): refused.
    QMimeData forged;
    // Same type and same bytes as the real payload, but a different object. The real one is
    // accepted by this very row at the same point further down, so the refusal can only come from
    // the payload.
    forged.setData(QString::fromLatin1(WorkspaceListDragState::mimeType), a.toUtf8());
    QDragEnterEvent overForged(QPoint(20, 5), Qt::MoveAction, &forged, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(rowC->mainArea(), &overForged);
    EXPECT_FALSE(overForged.isAccepted());

    // Upper half of C: before; the drop in its lower half lands after, whatever the last move said.
    QDragEnterEvent overC(QPoint(20, 5), Qt::MoveAction, payload, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(rowC->mainArea(), &overC);
    EXPECT_TRUE(overC.isAccepted());
    EXPECT_EQ(drag.targetID(), std::optional<QString>(c));
    EXPECT_EQ(drag.placement(), WorkspaceListPlacement::before);
    // Two points above the bottom edge is in the lower half. The placement is worked out again
    // from the drop position, which overrides the before left by the enter event.
    QDropEvent dropC(QPointF(20, rowC->mainArea()->height() - 2), Qt::MoveAction, payload, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(rowC->mainArea(), &dropC);
    EXPECT_TRUE(dropC.isAccepted());
    test::settle();
    // No starter reports the end here, so the test does. The shared state has no hover region, and
    // the far-off point therefore decides nothing.
    drag.end(QPoint(-1000, -1000));
    EXPECT_EQ(drag.sourceID(), std::nullopt);

    QStringList expected = before;
    // The dragged id is taken out first so that the index of C is the one in the shortened list.
    // From A, B, C this leaves B, C with C at 1, and inserting at 2 gives B, C, A.
    expected.removeAll(a);
    expected.insert(expected.indexOf(c) + 1, a);
    EXPECT_TRUE(test::settleUntil([&] { return order() == expected; })) << order().join(',').toStdString();
    // A second check that does not rely on the computed list: moving behind C must also have
    // carried A past B.
    EXPECT_LT(order().indexOf(b), order().indexOf(a));
}

} // namespace
} // namespace zelvo
