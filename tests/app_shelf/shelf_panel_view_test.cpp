// The shelf panel's view over a real panel model and a temporary database: notice and empty hint by the model's
// state, row identities and group sections, removal of a whole group, the drag-state rule, the drop highlight, and
// rows built only while in view.

#include "app/shelf/shelf_localization.h"
#include "app/shelf/shelf_panel_model.h"
#include "app/shelf/shelf_panel_view.h"
#include "app/shelf/shelf_row.h"
#include "app/shelf/shelf_rows.h"
#include "kit/base/clock.h"
#include "kit/canvas_view/media_clock.h"
#include "kit/base/named_pools.h"
#include "kit/base/preferences.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/session_record.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/import/external_file_import_policy.h"
#include "kit/import/external_import_localization.h"
#include "kit/shelf/shelf_store.h"
#include "tests/support/qstring_printer.h"
#include "tests/support/task_wait.h"
#include "tests/support/temp_dir.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

// Holds a model over a temporary database and a view that watches it. Tests change the shelf
// either through the model, which updates the view, or directly in the store with shelve(), after
// which they must call reload() for the model to notice.
class ShelfPanelViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = DatabaseQueue::open(dir.filePath(QStringLiteral("db.sqlite")));
        DatabaseManager::migrator().migrate(*db);
        SessionRecord space;
        space.id = QStringLiteral("S");
        space.name = QStringLiteral("Photos");
        space.createdAt = QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
        db->write([&](Database &database) { space.insert(database); });
        files = dir.makeDir(QStringLiteral("files"));

        ShelfPanelModel::Dependencies deps;
        deps.db = db;
        deps.defaults = &defaults;
        // One flag drives both answers, so `canCreate = false` stands for a session that is busy
        // placing files; refuseADrop() relies on it. The lambdas read it at each call, so a test
        // can flip it after the model is built.
        deps.canCreateOrder = [this] { return canCreate; };
        deps.isIngestPlacementInFlight = [this] { return !canCreate; };
        deps.ownerSessionID = [] { return std::optional<QString>(QStringLiteral("S")); };
        // The model's time moves only when a test advances this clock, so a notice cannot expire
        // in the middle of a check.
        deps.clock = clock;
        model = std::make_unique<ShelfPanelModel>(std::move(deps));
        model->setExternalImportPolicy(ExternalFileImportPolicy({}, false, dir.path()));
        reload();
        // The view gets a plain pointer and does not own the model, so the model must outlive it.
        view = std::make_unique<ShelfPanelView>(model.get(), ShelfPanelView::Callbacks{});
        // 232 by 420 is the panel's width and its greatest content height, so row counts in the
        // tests can be worked out from it.
        view->resize(232, 420);
        view->show();
    }

    // The view goes before the model it points to. Event rounds and the pool drain then let
    // pending work end while the database and the temporary directory still exist.
    void TearDown() override
    {
        view.reset();
        model.reset();
        for (int i = 0; i < 6; ++i)
            QCoreApplication::processEvents();
        NamedPools::drain();
        QCoreApplication::processEvents();
    }

    // An ASSERT inside a helper returns only from the helper, so after a failed reload the test
    // goes on with the old entries.
    void reload() { ASSERT_TRUE(test::waitForTask(model->reload())); }

    // Creates the file on first use, with its name as content, and afterwards just returns the
    // path. The tests can therefore call it again to build an expected URL.
    QString file(const QString &name)
    {
        const QString path = QDir(files).filePath(name);
        if (!QFile::exists(path))
            dir.writeFile(QStringLiteral("files/") + name, name.toUtf8());
        return path;
    }

    /// Puts files on the shelf, first on top, in `group` when given; the item ids.
    QStringList shelve(const QStringList &names, std::optional<ShelfStore::GroupTag> group = std::nullopt)
    {
        QStringList paths;
        for (const QString &name : names)
            paths.append(file(name));
        QStringList refIds;
        for (const FileRefRecord &ref :
             FileRefStore(db, QStringLiteral("S")).reuseOrCreateRefs(paths, FileRefStore::ImportScope::FilesOnly))
            refIds.append(ref.id);
        QStringList ids;
        // The ids come back in shelf order, the first name on top, so ids[0] is the upper row of
        // its batch.
        for (const ShelfItemRecord &item : ShelfStore(db).enqueue(refIds, QStringLiteral("S"), group, clock->now()))
            ids.append(item.id);
        return ids;
    }

    // Reads the database and not the model, so it shows what has really been stored.
    QStringList storedIds() const
    {
        QStringList ids;
        for (const ShelfItemRecord &item : ShelfStore(db).items())
            ids.append(item.id);
        return ids;
    }

    /// A refused drop: files from outside while the open space places.
    void refuseADrop()
    {
        // The flag is lowered only for the one drop and raised again, so that later imports in the
        // same test are accepted. The refusal stays pending in the model.
        canCreate = false;
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file(QStringLiteral("refused.txt")))});
        EXPECT_FALSE(model->acceptExternalDrop(data));
        canCreate = true;
    }

    // Runs the event loop in steps of 10 ms, up to 500 times, so it gives up after about 5
    // seconds. The condition is asked once more at the end, so it must stay true once reached and
    // should have no side effects.
    static bool eventually(const std::function<bool()> &done)
    {
        for (int i = 0; i < 500 && !done(); ++i)
            QTest::qWait(10);
        return done();
    }

    // Declaration order is also a lifetime rule: members are destroyed from the bottom up, the
    // view before the model and both before the clock, the preferences and the directory.
    test::TempDir dir;
    Preferences defaults{dir.filePath(QStringLiteral("prefs.conf"))};
    std::shared_ptr<DatabaseQueue> db;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    QString files;
    bool canCreate = true;
    std::unique_ptr<ShelfPanelModel> model;
    std::unique_ptr<ShelfPanelView> view;
};

TEST_F(ShelfPanelViewTest, NoticeAndEmptyHintFollowTheModel)
{
    // Empty, nothing pending: the dashed hint alone.
    EXPECT_TRUE(view->showsEmptyHint());
    EXPECT_FALSE(view->showsList());
    EXPECT_FALSE(view->noticeMessage());
    // isVisibleTo() asks whether the row would show if the view did, so the check does not depend
    // on the window being on screen.
    EXPECT_FALSE(view->noticeRow()->isVisibleTo(view.get()));

    // A refusal on the empty shelf stands alone under the title bar.
    refuseADrop();
    ASSERT_TRUE(model->dropRejection().has_value());
    const QString refusal = ShelfLocalization::dropRejectionMessage(ShelfExternalDropPolicy::Rejection::IngestPlacing);
    EXPECT_EQ(view->noticeMessage(), refusal);
    EXPECT_TRUE(view->noticeRow()->isVisibleTo(view.get()));
    EXPECT_EQ(view->noticeRow()->message(), refusal);
    EXPECT_FALSE(view->showsEmptyHint());
    EXPECT_FALSE(view->emptyHint()->isVisibleTo(view.get()));

    // Files being saved win over the pending refusal.
    ASSERT_TRUE(model->importExternalURLs({file(QStringLiteral("new.txt"))}));
    // Checked before the event loop runs again, so the notice must change within the import call
    // itself and not when the task finishes.
    EXPECT_EQ(view->noticeMessage(), ExternalImportLocalization::text(ExternalImportLocalization::Key::Saving));

    // Once saved, the list shows; a refusal still up goes after its hint duration.
    ASSERT_TRUE(eventually([this] { return model->externalImportCount() == 0 && !model->entries().empty(); }));
    EXPECT_TRUE(view->showsList());
    // Whether the refusal outlives the import is left open; what counts is that the notice and the
    // model agree.
    EXPECT_EQ(view->noticeMessage().has_value(), model->dropRejection().has_value());
    // Moves only the manual clock. The model clears the refusal in a later event round, which is
    // why the next line waits.
    clock->advance(std::chrono::seconds(3));
    ASSERT_TRUE(eventually([this] { return !model->dropRejection(); }));
    EXPECT_FALSE(view->noticeMessage());
    EXPECT_FALSE(view->noticeRow()->isVisibleTo(view.get()));
    EXPECT_FALSE(view->showsEmptyHint());
}

TEST_F(ShelfPanelViewTest, RowsAreKeyedByIdAndGroupSectionsIndentTheirMembers)
{
    const QStringList loose = shelve({"c.txt"});
    const QStringList trip = shelve({"a.txt", "b.txt"}, ShelfStore::GroupTag(u"t"_qs, u"Trip"_qs));
    reload();
    // A section's row id joins the group id with the id of its first member, here "group:t:" and
    // trip[0]. If that first member changes, so does the id to look up.
    const QString header = QStringLiteral("group:t:") + trip[0];
    // The group was shelved after the loose file and therefore stands above it.
    EXPECT_EQ(view->rowIds(), QStringList({header, trip[0], trip[1], loose[0]}));

    ShelfGroupHeaderRow *headerRow = view->groupHeaderRow(header);
    ASSERT_NE(headerRow, nullptr);
    EXPECT_EQ(headerRow->inputs().name, u"Trip"_qs);
    ASSERT_EQ(headerRow->inputs().payloads.size(), 2);
    EXPECT_EQ(headerRow->inputs().payloads[0].itemID, trip[0]);
    EXPECT_EQ(headerRow->inputs().payloads[0].url, QUrl::fromLocalFile(file(u"a.txt"_qs)));
    ASSERT_NE(view->itemRow(trip[0]), nullptr);
    ASSERT_NE(view->itemRow(loose[0]), nullptr);
    EXPECT_TRUE(view->itemRow(trip[1])->inputs().isGrouped);
    EXPECT_FALSE(view->itemRow(loose[0])->inputs().isGrouped);
    // Grouped cards start 8 further in than loose ones.
    EXPECT_EQ(view->itemRow(trip[0])->cardLeading() - view->itemRow(loose[0])->cardLeading(), 8);

    // A selection change updates the row in place.
    ShelfItemRow *before = view->itemRow(loose[0]);
    model->selectOnly(loose[0]);
    // The same pointer means that the row was updated and not rebuilt; a rebuilt one would leave
    // `before` dangling for the next check.
    EXPECT_EQ(view->itemRow(loose[0]), before);
    EXPECT_TRUE(before->inputs().isSelected);

    // The header's remove takes the whole group off the shelf, the files stay.
    headerRow->inputs().onRemove();
    // The removal finishes later, and the store and the view may change at different moments, so
    // the wait covers both.
    ASSERT_TRUE(eventually([this, &loose] { return storedIds() == loose && view->rowIds() == loose; }));
    EXPECT_TRUE(QFile::exists(file(u"a.txt"_qs)));
}

// Starting a drag replaces the set, while ending one subtracts only its own ids. A late end of an
// earlier drag thus cannot unmark the current one: with {x} marked, ending {a} leaves {x}.
TEST_F(ShelfPanelViewTest, DragStateRuleReplacesOnStartAndSubtractsOnEnd)
{
    struct Case
    {
        const char *name;
        QSet<QString> current;
        QStringList ids;
        bool active;
        QSet<QString> expected;
    };
    const Case cases[] = {
        {"a new drag leaves only its items", {u"old"_qs}, {u"a"_qs, u"b"_qs}, true, {u"a"_qs, u"b"_qs}},
        {"an ended drag removes its items only", {u"a"_qs, u"other"_qs}, {u"a"_qs}, false, {u"other"_qs}},
        {"ending what is not marked changes nothing", {u"x"_qs}, {u"a"_qs}, false, {u"x"_qs}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShelfPanelView::draggingAfter(c.current, c.ids, c.active), c.expected);
    }
}

// One dragged member is enough to dim the header, while among the item rows only the dragged one
// is dimmed. The second member is used, so a header that looked only at its first would fail.
TEST_F(ShelfPanelViewTest, DraggedMembersDimTheirHeaderAndRows)
{
    const QStringList trip = shelve({"a.txt", "b.txt"}, ShelfStore::GroupTag(u"t"_qs, u"Trip"_qs));
    const QStringList loose = shelve({"c.txt"});
    reload();
    model->setDraggingItemIDs({trip[1]});
    EXPECT_TRUE(view->groupHeaderRow(QStringLiteral("group:t:") + trip[0])->inputs().isDragging);
    EXPECT_TRUE(view->itemRow(trip[1])->inputs().isDragging);
    EXPECT_FALSE(view->itemRow(trip[0])->inputs().isDragging);
    EXPECT_FALSE(view->itemRow(loose[0])->inputs().isDragging);
}

TEST_F(ShelfPanelViewTest, DropHighlightFollowsTheTarget)
{
    EXPECT_EQ(view->dropHighlight(), 0);
    model->setDropTargeted(true);
    // The highlight may pass through values between 0 and 1 on its way, so both directions are
    // waited for instead of checked at once.
    ASSERT_TRUE(eventually([this] { return view->dropHighlight() == 1; }));
    // Reduced motion leaves the highlight's fade as it is.
    view->setReduceMotion(true);
    model->setDropTargeted(false);
    ASSERT_TRUE(eventually([this] { return view->dropHighlight() == 0; }));
}

// Row ids cover the whole shelf, but widgets exist only for the part in view, so itemRow() cannot
// be counted on for a row that is scrolled out of sight.
TEST_F(ShelfPanelViewTest, OnlyRowsInViewAreBuilt)
{
    QStringList names;
    for (int i = 0; i < 120; ++i)
        names.append(QStringLiteral("f%1.txt").arg(i));
    shelve(names);
    reload();
    view->show();
    view->resize(232, 420);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->rowIds().size(), 120);
    EXPECT_GT(view->list()->builtRowCount(), 0);
    // The whole-number division gives 8 rows of 52 in 420, and two more allow for rows cut off at
    // the top and bottom: at most 10 out of 120.
    EXPECT_LE(view->list()->builtRowCount(), 420 / 52 + 2);
    // The height counts unbuilt rows too, so the scroll range is right from the start: 120 * 52 +
    // 8 = 6248. The 8 is the space outside the rows, 4 of it above the first.
    EXPECT_EQ(view->list()->contentHeight(), 120 * 52 + 8);
}

TEST_F(ShelfPanelViewTest, ListChangesSpringAndFadeOnTheListsClock)
{
    auto media = std::make_shared<ManualMediaClock>(1);
    // Set before anything is shelved, so that the very first fade already runs on the manual
    // clock.
    view->list()->setClock(media);
    const QStringList ids = shelve({"c.txt", "b.txt", "a.txt"});
    reload();
    // The list appearing fades its rows in where they lie.
    ASSERT_NE(view->itemRow(ids[0]), nullptr);
    // The clock has not moved since the reload, so the fade is still at its start. The row already
    // lies at its final y of 4, which shows that it fades without sliding.
    EXPECT_EQ(view->itemRow(ids[0])->presence(), 0);
    EXPECT_EQ(view->itemRow(ids[0])->y(), 4);
    // Motion takes two steps: advance() moves the time, and tick() makes the list apply it. One
    // second is ample for the fade to end.
    media->advance(1);
    view->list()->tick();
    EXPECT_EQ(view->itemRow(ids[0])->presence(), 1);
    EXPECT_FALSE(view->list()->isAnimating());

    // Removing the top row: it fades out where it was, without input, while the rows below spring up.
    ShelfItemRow *leaving = view->itemRow(ids[0]);
    ASSERT_TRUE(test::waitForTask(model->removeFromShelf({ids[0]})));
    EXPECT_EQ(view->rowIds(), (QStringList{ids[1], ids[2]}));
    // The same widget moves from the list's rows to its leaving rows, so the fade continues on
    // what was already on screen.
    ASSERT_EQ(view->list()->leavingRow(ids[0]), leaving);
    EXPECT_FALSE(leaving->isEnabled());
    EXPECT_TRUE(leaving->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The second row starts at its old place, 4 + 52 = 56, although its id is now first; the
    // spring carries it to 4 from there.
    EXPECT_EQ(view->itemRow(ids[1])->y(), 56);
    // Early enough to catch both motions half done. The spring is checked only by bounds, so its
    // exact curve can change without breaking the test.
    media->advance(0.05);
    view->list()->tick();
    EXPECT_LT(view->itemRow(ids[1])->y(), 56);
    EXPECT_GT(view->itemRow(ids[1])->y(), 4);
    EXPECT_EQ(leaving->y(), 4);
    EXPECT_GT(leaving->presence(), 0);
    EXPECT_LT(leaving->presence(), 1);
    media->advance(1);
    view->list()->tick();
    EXPECT_EQ(view->itemRow(ids[1])->y(), 4);
    // From here on the list no longer holds the row, so `leaving` must not be used again.
    EXPECT_EQ(view->list()->leavingRow(ids[0]), nullptr);
    EXPECT_FALSE(view->list()->isAnimating());
}

TEST_F(ShelfPanelViewTest, WithReducedMotionRowsOnlyFadeForATenthOfASecond)
{
    auto media = std::make_shared<ManualMediaClock>(1);
    view->list()->setClock(media);
    view->setReduceMotion(true);
    const QStringList ids = shelve({"b.txt", "a.txt"});
    reload();
    // Ends the fade of the first two rows, so that only the third one is moving afterwards.
    media->advance(1);
    view->list()->tick();

    const QStringList added = shelve({"c.txt"});
    reload();
    // The new row takes the top; the others are at their new places at once and only the new one fades in.
    EXPECT_EQ(view->itemRow(ids[0])->y(), 56);
    EXPECT_EQ(view->itemRow(added[0])->presence(), 0);
    media->advance(0.05);
    view->list()->tick();
    // The reduced fade is linear over 0.1 s, so 0.05 s is half of it.
    EXPECT_NEAR(view->itemRow(added[0])->presence(), 0.5, 0.01);
    // Together 0.101 s, just past the end, so rounding in the sum cannot leave the fade a hair
    // short of 1.
    media->advance(0.051);
    view->list()->tick();
    EXPECT_EQ(view->itemRow(added[0])->presence(), 1);
    EXPECT_FALSE(view->list()->isAnimating());
}

TEST_F(ShelfPanelViewTest, TheEmptyHintFadesInWhenTheShelfEmpties)
{
    auto media = std::make_shared<ManualMediaClock>(1);
    // The hint runs on the list's clock as well, but it is moved on by view->tickMotion() and not
    // by the list's tick().
    view->list()->setClock(media);
    // The first hint is simply there.
    EXPECT_EQ(view->emptyHint()->presence(), 1);
    const QStringList ids = shelve({"a.txt"});
    reload();
    EXPECT_FALSE(view->showsEmptyHint());

    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduced motion" : "with motion");
        view->setReduceMotion(reduce);
        // The first round leaves the shelf empty, so the second needs a file again before it can
        // be emptied. The first one uses the file shelved above.
        if (reduce) {
            shelve({"a.txt"});
            reload();
        }
        ASSERT_TRUE(view->showsList());
        ASSERT_TRUE(test::waitForTask(model->removeFromShelf(storedIds())));
        ASSERT_TRUE(view->showsEmptyHint());
        EXPECT_EQ(view->emptyHint()->presence(), 0);
        media->advance(0.05);
        view->tickMotion();
        const qreal partWay = view->emptyHint()->presence();
        EXPECT_GT(partWay, 0);
        EXPECT_LT(partWay, 1);
        // Only the reduced fade has a known midpoint, 0.05 of 0.1 s. With motion the value is
        // merely required to lie between the ends.
        if (reduce)
            EXPECT_NEAR(partWay, 0.5, 0.01);
        // The reduced fade is passed by a millisecond, 0.05 + 0.051 = 0.101 s; the other gets a
        // whole further second.
        media->advance(reduce ? 0.051 : 1.0);
        view->tickMotion();
        EXPECT_EQ(view->emptyHint()->presence(), 1);
    }
}

TEST_F(ShelfPanelViewTest, TheTitleBarHandleIsNoAccessibilityElement)
{
    QAccessibleInterface *panel = QAccessible::queryAccessibleInterface(view.get());
    ASSERT_NE(panel, nullptr);
    bool titleBarFound = false;
    for (int i = 0; i < panel->childCount(); ++i) {
        QAccessibleInterface *child = panel->child(i);
        ASSERT_NE(child, nullptr);
        // The drag handle and the highlight overlay are child widgets of the panel that only help
        // the mouse and the eye, so they must not turn up among its accessible children.
        EXPECT_NE(child->object(), view->titleDragRegion());
        EXPECT_NE(child->object(), view->dropHighlightOverlay());
        if (child->object()->objectName() == u"shelf.titleBar"_qs) {
            titleBarFound = true;
            EXPECT_EQ(child->text(QAccessible::Name), u"暂存架"_qs);
        }
    }
    // Without this flag the loop would also pass if the title bar were missing from the children
    // altogether.
    EXPECT_TRUE(titleBarFound);
    // A point on the title bar finds the title bar, not the handle lying over it.
    const QPoint onTitle = view->mapToGlobal(QPoint(40, 18));
    // The accessibility childAt() takes screen coordinates, hence the mapping above, while the
    // widget's own childAt() below takes local ones. The two must give different answers for the
    // same point.
    QAccessibleInterface *hit = panel->childAt(onTitle.x(), onTitle.y());
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->object()->objectName(), u"shelf.titleBar"_qs);
    // The handle still takes the presses that move the panel.
    EXPECT_EQ(view->childAt(QPoint(40, 18)), view->titleDragRegion());
}

} // namespace
} // namespace zelvo
