// The application model's side of the shelf on a real database: the feature switch against the launch's request,
// showing the shelf, the space that owns new shelf files, and putting items back into the open or a closed space.

#include "app/shelf/shelf_panel_controller.h"
#include "app/shelf/shelf_panel_model.h"
#include "app/shell/app_model.h"
#include "kit/base/named_pools.h"
#include "kit/base/preferences.h"
#include "kit/canvas_interaction/canvas_drag_mime.h"
#include "kit/coordinator/editing/group_editing.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/watching/watch_and_ingest.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/launcher/session_launcher.h"
#include "kit/shelf/shelf_store.h"
#include "kit/store/session_store.h"
#include "tests/app/shell/app_model_fixture.h"
#include "tests/app/shell/app_shell_test_support.h"
#include "tests/support/task_wait.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

// Fixed UTC time given to the spaces, the shelf items and the later archive, so the stored times
// don't depend on the clock or time zone of the machine.
const QDateTime kShelfNow(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);

// Spaces and shelf items are written straight to the fixture's database through the stores, while
// the behaviour under test goes through the model, which is made on first use. A test can
// therefore prepare its rows before any model exists.
class AppModelShelfTest : public test::AppModelFixture
{
protected:
    // This hides the base method of the same name, so the call has to be qualified: an unqualified
    // one would find only this two-argument version and not compile.
    QString spaceWithCards(const QString &name, int files) { return AppModelFixture::spaceWithCards(name, files, kShelfNow); }
    AppModel &model()
    {
        // Made on the first call and shared afterwards. Spaces created before that call are
        // already in the database when the model starts.
        if (!m_model)
            m_model = AppModel::create(m_db, m_prefs);
        return *m_model;
    }
    void setFeature(bool on)
    {
        // The preference is stored before model() can create anything, so even a model made by
        // this very call starts with the new value in place; the refresh then makes an existing
        // model take it up.
        m_prefs.setValue(QString::fromLatin1(AppModel::shelfEnabledKey), on);
        model().refreshShelfFeature();
    }
    /// A file of the space put on the shelf from it; the item's id.
    QString shelved(const QString &space, const QString &name)
    {
        const QString path = m_dir.writeFile(QStringLiteral("loose/") + name, "y");
        // One path goes in, so the front ref is the one for the file just written. The ref is made
        // in the store of the given space, and the same space is recorded as the item's source.
        const std::vector<FileRefRecord> refs =
            FileRefStore(m_db, space).reuseOrCreateRefs({path}, FileRefStore::ImportScope::FilesOnly);
        return ShelfStore(m_db).enqueue(refs.front().id, space, kShelfNow).id;
    }
    // Reads the stored rows rather than the panel's entries, so it also works in tests that never
    // start the panel.
    bool contains(const QString &itemId) const
    {
        for (const ShelfItemRecord &item : ShelfStore(m_db).items())
            if (item.id == itemId)
                return true;
        return false;
    }

};

TEST_F(AppModelShelfTest, TheSwitchStartsThePanelOnlyAfterTheLaunchAskedForIt)
{
    // Switched on before the launch asked: nothing is made.
    setFeature(true);
    // The switch and the panel are separate states: the feature already counts as enabled while
    // there is still no controller.
    EXPECT_TRUE(model().shelfFeatureEnabled());
    EXPECT_EQ(model().shelfPanelController(), nullptr);
    // An unchanged preference changes nothing.
    model().refreshShelfFeature();
    EXPECT_EQ(model().shelfPanelController(), nullptr);

    model().startShelfPanel();
    ASSERT_NE(model().shelfPanelController(), nullptr);
    EXPECT_TRUE(model().shelfPanelController()->isStarted());

    model().showShelf();
    EXPECT_TRUE(model().shelfIsVisible());
    setFeature(false);
    // Switching off stops the controller but keeps the object, which is why it can still be
    // dereferenced here and started again below.
    EXPECT_FALSE(model().shelfPanelController()->isStarted());
    EXPECT_FALSE(model().shelfIsVisible());
    EXPECT_FALSE(model().canImportToShelf());
    // Off, showing does nothing; on again, the panel starts again.
    model().showShelf();
    EXPECT_FALSE(model().shelfIsVisible());
    setFeature(true);
    EXPECT_TRUE(model().shelfPanelController()->isStarted());
}

TEST_F(AppModelShelfTest, TheRunningShelfFollowsItsFilesWhenAnotherProgramMovesThem)
{
    const QString space = spaceWithCards(QStringLiteral("Trip"), 1);
    const QString item = shelved(space, QStringLiteral("plan.txt"));
    setFeature(true);
    model().startShelfPanel();
    ASSERT_NE(model().shelfPanelController(), nullptr);
    ShelfPanelModel &panel = model().shelfPanelController()->model();
    // The wait runs the event loop for up to ten seconds. The item has to be listed under its old
    // path before the move, otherwise a first read after the move could be mistaken for following
    // it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.entries().size() == 1; }, 10000));

    // Into a folder below, which no watch covers yet.
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("loose/later"))));
    // The target folder is made first because a rename doesn't create missing folders.
    ASSERT_TRUE(QFile::rename(m_dir.filePath(QStringLiteral("loose/plan.txt")),
                              m_dir.filePath(QStringLiteral("loose/later/plan.txt"))));
    const QString moved = m_dir.filePath(QStringLiteral("loose/later/plan.txt"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The size is checked first, since front() on an empty list is undefined. The id then
            // shows that this is still the same item and not a new one for the moved file.
            return panel.entries().size() == 1 && panel.entries().front().item.id == item
                   && panel.entries().front().fileRef.currentPath == moved;
        },
        20000));
    EXPECT_EQ(panel.entries().front().fileRef.status, FileRefRecord::Status::Relocated);
    setFeature(false);
}

TEST_F(AppModelShelfTest, ShowingTheShelfOverridesPuttingItAway)
{
    setFeature(true);
    model().startShelfPanel();
    model().showShelf();
    ASSERT_TRUE(model().shelfIsVisible());
    model().toggleShelf();
    EXPECT_FALSE(model().shelfIsVisible());
    // A toggle leaves an explicit choice in the controller as well as changing what is visible:
    // Hidden after the first, Shown after the second.
    EXPECT_EQ(model().shelfPanelController()->manualVisibility(), ShelfManualVisibility::Hidden);
    model().toggleShelf();
    EXPECT_TRUE(model().shelfIsVisible());
    EXPECT_EQ(model().shelfPanelController()->manualVisibility(), ShelfManualVisibility::Shown);
}

TEST_F(AppModelShelfTest, OwnerSpaceOfNewShelfFiles)
{
    const QString a = spaceWithCards(QStringLiteral("A"), 1);
    const QString b = spaceWithCards(QStringLiteral("B"), 1);
    // No open space: the first active space of the list (read on a worker).
    ASSERT_TRUE(test::waitForSpaceList(model(), m_db));
    // Only the presence of an owner is checked at this point; which of the two spaces comes first
    // is left open.
    const std::optional<QString> first = model().shelfOwnerSessionID();
    ASSERT_TRUE(first);
    model().openWorkspace(b);
    EXPECT_EQ(model().shelfOwnerSessionID(), std::optional<QString>(b));
    model().coordinator()->editGate().beginIngestPlacement();
    // While the open space is placing files there is no owner at all: the model doesn't fall back
    // to A, although A is active.
    EXPECT_EQ(model().shelfOwnerSessionID(), std::nullopt);
    EXPECT_FALSE(model().canImportToShelf());
    // Ends the placement begun above; while it lasts no owner is reported, so the checks below
    // depend on it being over.
    model().coordinator()->editGate().endIngestPlacement();
    // An archived open space owns nothing: the first active space does.
    QCoro::waitFor(model().coordinator()->watching().archiveCurrentSession());
    // The archive went through the coordinator, not the model, and B's coordinator is still the
    // open one, now with its gate archived.
    ASSERT_TRUE(model().coordinator()->editGate().isArchived());
    EXPECT_EQ(model().shelfOwnerSessionID(), std::optional<QString>(a));
}

TEST_F(AppModelShelfTest, PutBackGoesToTheOpenSpaceOrStraightIntoAClosedOne)
{
    const QString a = spaceWithCards(QStringLiteral("A"), 1);
    const QString b = spaceWithCards(QStringLiteral("B"), 1);
    model().openWorkspace(a);
    const QString fromOpen = shelved(a, QStringLiteral("open.txt"));
    const QString fromClosed = shelved(b, QStringLiteral("closed.txt"));
    const QString unknown = QStringLiteral("no-such-item");

    EXPECT_FALSE(test::waitForTask(model().putBackShelfItem(unknown)));
    // Refused while the open space places.
    model().coordinator()->editGate().beginIngestPlacement();
    // The item belongs to closed B, yet a placement in open A is enough to refuse it, and the item
    // stays on the shelf.
    EXPECT_FALSE(test::waitForTask(model().putBackShelfItem(fromClosed)));
    model().coordinator()->editGate().endIngestPlacement();
    EXPECT_TRUE(contains(fromClosed));

    // Counted after the refused attempts, so the comparison below covers the successful put back
    // alone.
    const qsizetype steps = model().coordinator()->history().canvasUndoStack().size();
    EXPECT_TRUE(test::waitForTask(model().putBackShelfItem(fromOpen)));
    EXPECT_FALSE(contains(fromOpen));
    // One step of the open space's history.
    EXPECT_EQ(model().coordinator()->history().canvasUndoStack().size(), steps + 1);

    EXPECT_TRUE(test::waitForTask(model().putBackShelfItem(fromClosed)));
    EXPECT_FALSE(contains(fromClosed));

    // An archived source space is refused.
    const QString archivedItem = shelved(b, QStringLiteral("late.txt"));
    // Archived directly in the store after the item was shelved, so the model isn't told of it
    // through any call of its own.
    SessionStore(m_db).archive(b, kShelfNow);
    EXPECT_FALSE(test::waitForTask(model().putBackShelfItem(archivedItem)));
    EXPECT_TRUE(contains(archivedItem));
}

TEST_F(AppModelShelfTest, CanvasCardsDroppedOnThePanelKeepTheGroupTheirDragNamed)
{
    const QString a = spaceWithCards(QStringLiteral("A"), 3);
    model().openWorkspace(a);
    setFeature(true);
    model().startShelfPanel();
    ASSERT_NE(model().shelfPanelController(), nullptr);
    QSet<QString> all;
    for (const CardRecord &card : model().coordinator()->publisher().snapshot().cards)
        all.insert(card.id);
    ASSERT_EQ(all.size(), 3);
    QStringList ids(all.cbegin(), all.cend());
    ids.sort();
    // The first two cards form the group and the third stays loose, which gives the table below
    // one grouped and one ungrouped drag.
    const std::optional<QString> group =
        model().coordinator()->groupEditing().createGroupSelecting({ids.at(0), ids.at(1)});
    ASSERT_TRUE(group);
    ShelfPanelModel &panel = model().shelfPanelController()->model();

    struct Case
    {
        const char *name;
        QStringList dropped;
        std::optional<QString> draggedGroup;
        // Both counts are totals over the whole shelf, which isn't emptied between cases, so the
        // order of the table matters. The first drop leaves 2 items, both tagged; the second adds
        // one loose card, giving 3 items with still 2 tagged.
        int items;
        int tagged;
    };
    const Case cases[] = {
        {"the whole group's drag", {ids.at(0), ids.at(1)}, group, 2, 2},
        {"a loose card's drag after it", {ids.at(2)}, std::nullopt, 3, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CanvasDragMime::ActiveDrag drag;
        drag.canvasCardIds = QSet<QString>(c.dropped.cbegin(), c.dropped.cend());
        drag.canvasGroupId = c.draggedGroup;
        // acceptCanvasCards is passed card ids but no group, so the drag that names the group has
        // to be active during the drop and is ended only after it.
        const quint64 token = CanvasDragMime::beginActiveDrag(drag);
        EXPECT_TRUE(panel.acceptCanvasCards(c.dropped, ShelfStore::TransferMode::Copy));
        CanvasDragMime::endActiveDrag(token);
        // Read with no wait in between: the drop must have stored its items by the time it
        // returns.
        const std::vector<ShelfItemRecord> items = ShelfStore(m_db).items();
        int tagged = 0;
        for (const ShelfItemRecord &item : items)
            tagged += item.groupToken.has_value() ? 1 : 0;
        EXPECT_EQ(int(items.size()), c.items);
        EXPECT_EQ(tagged, c.tagged);
    }
}

} // namespace
} // namespace zelvo
