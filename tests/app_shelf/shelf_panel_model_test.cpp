// The shelf panel model over a temporary database: what it publishes, selection, drags, removal and put back, canvas
// cards, imports from other applications with their refusals, items dragged out with a move, and the reference
// watch with a fake monitor.

#include "app/shelf/shelf_panel_model.h"

#include "app/shelf/shelf_localization.h"

#include "kit/base/clock.h"
#include "kit/canvas_interaction/canvas_drag_mime.h"
#include "kit/base/named_pools.h"
#include "kit/base/preferences.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/session_record.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/import/external_file_import_policy.h"
#include "kit/import/external_import_location.h"
#include "kit/shelf/shelf_store.h"
#include "tests/support/qstring_printer.h"
#include "tests/support/task_wait.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QThread>
#include <QMimeData>
#include <QPromise>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace zelvo {
namespace {

using MenuState = ShelfPutBackPolicy::MenuState;
using Rejection = ShelfExternalDropPolicy::Rejection;

// QPromise cancels its future when destroyed unfinished, so finish() has to run before the promise
// goes out of scope. The caller gets a future that is already done and can be awaited without any
// other thread finishing it.
QFuture<void> shelfFinishedFuture()
{
    QPromise<void> promise;
    QFuture<void> future = promise.future();
    promise.start();
    promise.finish();
    return future;
}

// Wraps the model's void task in one that yields a bool, the kind of result the tests hand to
// waitForTask. The value says only that the start ran to its end. The task keeps a bare pointer,
// so the model has to outlive it.
QCoro::Task<bool> shelfStartWatching(ShelfPanelModel *model)
{
    QCoro::Task<void> starting = model->startWatchingFileReferences();
    co_await starting;
    co_return true;
}

/// A monitor that records what the model asks of it; the test plays its callback.
class FakeShelfMonitor final : public ShelfReferenceMonitoring
{
public:
    // Shared by the fake and the test, so the counters and the callback stay readable after the
    // model has let go of its monitor. The counters are atomic so that they hold up whichever
    // thread the model calls from.
    struct Record
    {
        std::atomic<int> refreshes{0};
        std::atomic<int> stops{0};
        std::function<void()> onRefresh;
    };

    explicit FakeShelfMonitor(std::shared_ptr<Record> record) : m_record(std::move(record)) {}
    QFuture<void> refresh() override
    {
        ++m_record->refreshes;
        return shelfFinishedFuture();
    }
    QFuture<void> stop() override
    {
        ++m_record->stops;
        return shelfFinishedFuture();
    }

private:
    std::shared_ptr<Record> m_record;
};

/// Spaces "S" (active, "Photos"), "A" (archived) and "P" (applying); files in a folder of their own.
class ShelfPanelModelTest : public ::testing::Test
{
protected:
    // The schema has to be migrated before the spaces can be inserted. One space per status lets a
    // test pick a put-back source in each of the three states by its id alone.
    void SetUp() override
    {
        db = DatabaseQueue::open(dir.filePath(QStringLiteral("db.sqlite")));
        DatabaseManager::migrator().migrate(*db);
        for (const auto &[id, name, status] :
             {std::tuple{"S", "Photos", SessionRecord::Status::Active},
              std::tuple{"A", "Old", SessionRecord::Status::Archived},
              std::tuple{"P", "Busy", SessionRecord::Status::Applying}}) {
            SessionRecord space;
            space.id = QString::fromLatin1(id);
            space.name = QString::fromLatin1(name);
            space.status = status;
            space.createdAt = QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
            db->write([&](Database &database) { space.insert(database); });
        }
        files = dir.makeDir(QStringLiteral("files"));
        // Nothing counts as temporary, so files are referenced where they lie.
        policy = ExternalFileImportPolicy({}, false, dir.path());
    }

    // The model goes first, while the database, clock and flags its hooks refer to are still
    // alive. Events are run once before the pools are drained and once after, because work that
    // ends during the drain can still post results to this thread.
    void TearDown() override
    {
        model.reset();
        settle();
        NamedPools::drain();
        settle();
    }

    // Runs several passes because handling one event may post another. It does not wait for time
    // to pass or for work on other threads; a test that needs those uses eventually() or a signal
    // spy.
    static void settle()
    {
        for (int i = 0; i < 6; ++i)
            QCoreApplication::processEvents();
    }

    // The hooks capture the fixture rather than copies of its flags, so a test can change
    // canCreate or failLoads after the model is built and the next call sees the new value.
    ShelfPanelModel::Dependencies dependencies()
    {
        ShelfPanelModel::Dependencies deps;
        deps.db = db;
        deps.defaults = &defaults;
        deps.canCreateOrder = [this] { return canCreate; };
        deps.ownerSessionID = [] { return std::optional<QString>(QStringLiteral("S")); };
        deps.clock = clock;
        // The count goes up before the possible throw, so a failed load is counted as well. It
        // also means that a higher count shows a load has begun, not that its result has been
        // published.
        deps.loadEntries = [this] {
            ++loads;
            if (failLoads)
                throw std::runtime_error("disk gone");
            return ShelfStore(db).entries();
        };
        // Each call replaces the fixture's record with a fresh one, so a test that wants to look
        // at an earlier monitor must keep its own pointer to that record. The callback is stored
        // before the fake is handed over.
        deps.makeReferenceMonitor = [this](std::shared_ptr<DatabaseQueue>, std::function<void()> onRefresh) {
            ++monitorsMade;
            monitor = std::make_shared<FakeShelfMonitor::Record>();
            monitor->onRefresh = std::move(onRefresh);
            return std::make_unique<FakeShelfMonitor>(monitor);
        };
        return deps;
    }

    // Adjustments are made before the dependencies are moved into the model. Anything shelved
    // beforehand is published by the reload, and a test that needs another import policy must
    // assign it before this call. A failed ASSERT here returns from this helper only, not from the
    // calling test.
    void makeModel(std::function<void(ShelfPanelModel::Dependencies &)> adjust = {})
    {
        ShelfPanelModel::Dependencies deps = dependencies();
        if (adjust)
            adjust(deps);
        model = std::make_unique<ShelfPanelModel>(std::move(deps));
        model->setExternalImportPolicy(policy);
        ASSERT_TRUE(test::waitForTask(model->reload()));
    }

    /// Puts files on the shelf, first file on top, from `source` and in `group` when given; answers the item ids.
    QStringList shelve(const QStringList &names, std::optional<QString> source = std::nullopt,
                       std::optional<ShelfStore::GroupTag> group = std::nullopt)
    {
        QStringList paths;
        // A missing file is created with its own name as content; one that exists is left as it
        // is, so a name can be shelved again.
        for (const QString &name : names) {
            const QString path = QDir(files).filePath(name);
            if (!QFile::exists(path))
                dir.writeFile(QStringLiteral("files/") + name, name.toUtf8());
            paths.append(path);
        }
        // References are reused by path. Shelving a name a second time therefore finds the same
        // reference, and the enqueue below brings the item already on the shelf to the top under
        // its old id.
        const std::vector<FileRefRecord> refs =
            FileRefStore(db, QStringLiteral("S")).reuseOrCreateRefs(paths, FileRefStore::ImportScope::FilesOnly);
        QStringList refIds;
        for (const FileRefRecord &ref : refs)
            refIds.append(ref.id);
        QStringList ids;
        for (const ShelfItemRecord &item : ShelfStore(db).enqueue(refIds, source, group, clock->now()))
            ids.append(item.id);
        return ids;
    }

    // Ids in the order the model publishes them, top of the shelf first, which is also the order
    // shelve() answers in.
    QStringList modelIDs() const
    {
        QStringList ids;
        for (const ShelfStore::Entry &entry : model->entries())
            ids.append(entry.item.id);
        return ids;
    }

    void reload() { ASSERT_TRUE(test::waitForTask(model->reload())); }

    /// Runs the event loop until `done` holds (at most five seconds).
    static bool eventually(const std::function<bool()> &done)
    {
        // The condition is tested before the first wait and once more for the result, so it may
        // run many times and must have no side effects. qWait keeps delivering events between the
        // rounds.
        for (int i = 0; i < 500 && !done(); ++i)
            QTest::qWait(10);
        return done();
    }

    // Declared first because the preferences below take their path from it. Members are destroyed
    // in reverse order, so the directory also outlasts the preferences and the database that have
    // files in it.
    test::TempDir dir;
    Preferences defaults{dir.filePath(QStringLiteral("prefs.conf"))};
    std::shared_ptr<DatabaseQueue> db;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    ExternalFileImportPolicy policy;
    QString files;
    bool canCreate = true;
    bool failLoads = false;
    std::atomic<int> loads{0};
    int monitorsMade = 0;
    // Null until the model first asks for a monitor.
    std::shared_ptr<FakeShelfMonitor::Record> monitor;
    std::unique_ptr<ShelfPanelModel> model;
};

TEST_F(ShelfPanelModelTest, PublishesRowsAndPutBackStates)
{
    makeModel();
    EXPECT_TRUE(model->entries().empty());
    EXPECT_TRUE(model->rows().isEmpty());
    EXPECT_TRUE(model->putBackStates().isEmpty());

    // Each call puts its files above the earlier ones, so the shelf ends up in the reverse order
    // of these four calls: the group, then c.txt, b.txt and a.txt.
    const QStringList loose = shelve({"a.txt"});
    const QStringList fromArchived = shelve({"b.txt"}, QStringLiteral("A"));
    const QStringList fromApplying = shelve({"c.txt"}, QStringLiteral("P"));
    const QStringList grouped = shelve({"d.txt", "e.txt"}, QStringLiteral("S"),
                                       ShelfStore::GroupTag(QStringLiteral("t"), QStringLiteral("Trip")));
    QSignalSpy published(model.get(), &ShelfPanelModel::entriesChanged);
    reload();
    EXPECT_EQ(published.count(), 1);

    EXPECT_EQ(modelIDs(), grouped + fromApplying + fromArchived + loose);
    QStringList rowIds;
    for (const ShelfRow &row : model->rows())
        rowIds.append(row.id());
    // Five items give six rows: the group adds a header whose id joins the tag and its first
    // member's id, and the members follow it as rows of their own.
    EXPECT_EQ(rowIds, QStringList({"group:t:" + grouped.at(0), grouped.at(0), grouped.at(1), fromApplying.at(0),
                                   fromArchived.at(0), loose.at(0)}));
    EXPECT_EQ(model->groupedMemberIDs(), QSet<QString>(grouped.cbegin(), grouped.cend()));
    EXPECT_EQ(model->putBackState(grouped.at(0)), MenuState::enabled(QStringLiteral("Photos")));
    EXPECT_EQ(model->putBackState(fromArchived.at(0)), MenuState::disabledArchived(QStringLiteral("Old")));
    EXPECT_EQ(model->putBackState(fromApplying.at(0)), MenuState::disabledApplying(QStringLiteral("Busy")));
    EXPECT_EQ(model->putBackState(loose.at(0)), MenuState::hidden());
    EXPECT_EQ(model->putBackState(QStringLiteral("not on the shelf")), MenuState::hidden());
}

TEST_F(ShelfPanelModelTest, AFailedReloadLeavesThePublishedStateAlone)
{
    const QStringList ids = shelve({"a.txt", "b.txt"});
    makeModel();
    model->selectAll();
    // The hook reads this flag at each load, so the first load has succeeded and the next one
    // throws. The file shelved below is in the store but must not reach the model, which keeps its
    // two rows and its selection.
    failLoads = true;
    shelve({"c.txt"});
    EXPECT_FALSE(test::waitForTask(model->reload()));
    EXPECT_EQ(modelIDs(), ids);
    EXPECT_EQ(model->rows().size(), 2);
    EXPECT_EQ(model->selectedItemIDs(), QSet<QString>(ids.cbegin(), ids.cend()));
}

TEST_F(ShelfPanelModelTest, SelectionFollowsModifiersAndTheAnchor)
{
    const QStringList ids = shelve({"A", "B", "C", "D", "E"});
    makeModel();
    // Turns a letter into its place on the shelf: 'C' - 'A' is 2, so it gives the third item.
    const auto id = [&](char letter) { return ids.at(letter - 'A'); };
    const auto selected = [&](QString letters) {
        QSet<QString> set;
        for (QChar letter : letters)
            set.insert(id(char(letter.unicode())));
        return set;
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    // The steps run on one model and each starts from the result of the one before, so their order
    // matters. With anchor B, Shift on D gives B to D, and Shift on A replaces that with A to B.
    // Shift with Ctrl on E adds B to E to what is there. Ctrl toggles one item and moves the
    // anchor to it, even when it has just been deselected.
    const struct
    {
        char item;
        Qt::KeyboardModifiers modifiers;
        const char *selection;
        char anchor;
    } steps[] = {
        {'B', none, "B", 'B'},
        {'D', shift, "BCD", 'B'},
        {'A', shift, "AB", 'B'},
        {'E', shift | ctrl, "ABCDE", 'B'},
        {'C', ctrl, "ABDE", 'C'},
        {'C', ctrl, "ABCDE", 'C'},
        // A plain press on a selected item keeps the selection for a drag.
        {'D', none, "ABCDE", 'D'},
        {'A', ctrl, "BCDE", 'A'},
        {'A', none, "A", 'A'},
    };
    for (const auto &step : steps) {
        model->select(id(step.item), step.modifiers);
        EXPECT_EQ(model->selectedItemIDs(), selected(QString::fromLatin1(step.selection))) << step.item;
        EXPECT_EQ(model->selectionAnchor(), std::optional<QString>(id(step.anchor))) << step.item;
    }
    // The release without a drag leaves the pressed item alone.
    model->select(id('C'), ctrl);
    // A is already part of the selection, so this press must keep both A and C in case a drag
    // follows. Only selectOnly(), called on release, narrows the selection to A.
    model->select(id('A'), none);
    EXPECT_EQ(model->selectedItemIDs(), selected(QStringLiteral("AC")));
    model->selectOnly(id('A'));
    EXPECT_EQ(model->selectedItemIDs(), selected(QStringLiteral("A")));
    // Unknown items change nothing; Shift without a usable anchor acts as a plain press.
    model->select(QStringLiteral("unknown"), none);
    model->selectOnly(QStringLiteral("unknown"));
    EXPECT_EQ(model->selectedItemIDs(), selected(QStringLiteral("A")));
}

TEST_F(ShelfPanelModelTest, DragsCarryTheSelectionInShelfOrderOrTheItemAlone)
{
    const QStringList ids = shelve({"A", "B", "C"});
    makeModel();
    // C is picked before A, yet the payloads come back as A, then C: shelf order decides, not the
    // order of selection.
    model->select(ids.at(2), Qt::NoModifier);
    model->select(ids.at(0), Qt::ControlModifier);
    QList<ShelfPanelModel::DragPayload> payloads = model->dragPayloads(ids.at(2));
    ASSERT_EQ(payloads.size(), 2);
    EXPECT_EQ(payloads.at(0).itemID, ids.at(0));
    EXPECT_EQ(payloads.at(0).url, QUrl::fromLocalFile(QDir(files).filePath(QStringLiteral("A"))));
    EXPECT_EQ(payloads.at(1).itemID, ids.at(2));
    // B lies outside the selection, so it travels alone, and starting that drag leaves the two
    // selected items selected.
    payloads = model->dragPayloads(ids.at(1));
    ASSERT_EQ(payloads.size(), 1);
    EXPECT_EQ(payloads.at(0).itemID, ids.at(1));
    EXPECT_EQ(model->selectedItemIDs().size(), 2);
    EXPECT_TRUE(model->dragPayloads(QStringLiteral("unknown")).isEmpty());
}

TEST_F(ShelfPanelModelTest, RemovalPrunesTheSelectionAndTheAnchor)
{
    const QStringList ids = shelve({"A", "B", "C"});
    makeModel();
    model->selectAll();
    // Toggling B off also makes it the anchor. The removal below therefore hits an item that is
    // the anchor but is not selected, which shows that the anchor is pruned on its own account.
    model->select(ids.at(1), Qt::ControlModifier);
    ASSERT_EQ(model->selectionAnchor(), ids.at(1));
    EXPECT_TRUE(test::waitForTask(model->removeFromShelf({ids.at(1)})));
    // Published at once, before the reload.
    EXPECT_EQ(modelIDs(), QStringList({ids.at(0), ids.at(2)}));
    EXPECT_EQ(model->selectionAnchor(), std::nullopt);
    reload();
    EXPECT_EQ(modelIDs(), QStringList({ids.at(0), ids.at(2)}));
    EXPECT_EQ(model->selectedItemIDs(), QSet<QString>({ids.at(0), ids.at(2)}));

    EXPECT_TRUE(test::waitForTask(model->removeFromShelf({ids.at(0), ids.at(2)})));
    reload();
    EXPECT_TRUE(model->entries().empty());
    EXPECT_TRUE(model->selectedItemIDs().isEmpty());
    // With no items there is nothing to anchor on, so selecting all must leave the anchor empty
    // instead of pointing at a removed item.
    model->selectAll();
    EXPECT_EQ(model->selectionAnchor(), std::nullopt);
    // The files stay on disk.
    EXPECT_TRUE(QFile::exists(QDir(files).filePath(QStringLiteral("A"))));
    // An empty request answers false, since nothing was removed.
    EXPECT_FALSE(test::waitForTask(model->removeFromShelf({})));
}

TEST_F(ShelfPanelModelTest, ARefusedPutBackChangesNothingAndIsAnnounced)
{
    const QStringList ids = shelve({"A", "B"}, QStringLiteral("S"));
    QStringList asked;
    bool answer = false;
    makeModel([&](ShelfPanelModel::Dependencies &deps) {
        // The id is taken by value so that the coroutine frame owns it. Each request is recorded
        // before the answer is given, so refused ones show up in the list too.
        deps.putBackHandler = [&](QString itemID) -> QCoro::Task<bool> {
            asked.append(itemID);
            // An accepted put back takes the item off the shelf, as the application's handler does, so the reload
            // that follows agrees with what the model shows at once.
            if (answer)
                ShelfStore(db).dequeue(itemID);
            co_return answer;
        };
    });
    model->selectAll();
    QSignalSpy announced(model.get(), &ShelfPanelModel::accessibilityAnnouncement);
    QSignalSpy published(model.get(), &ShelfPanelModel::entriesChanged);
    // A refusal may only announce itself. The checks below make sure that no entries are published
    // and that order, selection and the enabled put-back state stay as they were.
    EXPECT_FALSE(test::waitForTask(model->putBackToSource(ids.at(0))));
    ASSERT_EQ(announced.count(), 1);
    EXPECT_EQ(announced.at(0).at(0).toString(), ShelfLocalization::putBackUnavailable());
    EXPECT_EQ(published.count(), 0);
    EXPECT_EQ(modelIDs(), ids);
    EXPECT_EQ(model->selectedItemIDs().size(), 2);
    EXPECT_EQ(model->putBackState(ids.at(0)), MenuState::enabled(QStringLiteral("Photos")));

    answer = true;
    EXPECT_TRUE(test::waitForTask(model->putBackToSource(ids.at(0))));
    EXPECT_EQ(modelIDs(), QStringList{ids.at(1)});
    // The same id appears twice because a refusal is not remembered: the second attempt asks the
    // handler again.
    EXPECT_EQ(asked, QStringList({ids.at(0), ids.at(0)}));
}

TEST_F(ShelfPanelModelTest, CanvasCardsLandThroughTheOpenSpace)
{
    const QStringList ids = shelve({"A", "B"});
    // Holds what the open space answers. It starts as no value and later becomes an empty list,
    // and the model has to report failure for both.
    std::optional<std::vector<ShelfStore::Entry>> transferred;
    std::vector<std::pair<QStringList, ShelfStore::TransferMode>> asked;
    // The reload that follows a transfer is held until the local order has been looked at: a read that finished
    // before its result was awaited would otherwise replace that order in the same turn.
    auto readsHeld = std::make_shared<std::atomic<bool>>(false);
    makeModel([&](ShelfPanelModel::Dependencies &deps) {
        deps.canvasCardsToShelf = [&](const QStringList &cardIDs, ShelfStore::TransferMode mode) {
            asked.emplace_back(cardIDs, mode);
            return transferred;
        };
        // The earlier loader is copied into the capture before the assignment replaces it, so the
        // wrapper does not call itself. The flag is released by the test thread, so this wait
        // works only because loading happens on another one. The flag is shared because the model
        // keeps the loader beyond the test body.
        deps.loadEntries = [load = deps.loadEntries, readsHeld] {
            while (readsHeld->load())
                QThread::msleep(1);
            return load();
        };
    });
    EXPECT_FALSE(model->acceptCanvasCards({QStringLiteral("card")}, ShelfStore::TransferMode::Move));
    transferred = std::vector<ShelfStore::Entry>{};
    EXPECT_FALSE(model->acceptCanvasCards({QStringLiteral("card")}, ShelfStore::TransferMode::Move));

    // The store put B and a new file on top; the panel shows them at once after the others, then as stored.
    const QStringList added = shelve({"C", "B"});
    const std::vector<ShelfStore::Entry> stored = ShelfStore(db).entries();
    // The two topmost entries are C and B, just what the transfer put there. B was on the shelf
    // before, so this covers both a new item and one that moves.
    transferred = std::vector<ShelfStore::Entry>(stored.begin(), stored.begin() + 2);
    QSignalSpy published(model.get(), &ShelfPanelModel::entriesChanged);
    // Must be set before the cards are accepted, because accepting them starts the reload that is
    // to be held.
    readsHeld->store(true);
    EXPECT_TRUE(model->acceptCanvasCards({QStringLiteral("c1"), QStringLiteral("c2")}, ShelfStore::TransferMode::Copy));
    ASSERT_GE(published.count(), 1);
    // The local order takes B out of its old place and appends both transferred items: A, C, B.
    // Once the store has been read again, the order is C, B, A.
    EXPECT_EQ(modelIDs(), QStringList({ids.at(0), added.at(0), ids.at(1)}));
    readsHeld->store(false);
    reload();
    EXPECT_EQ(modelIDs(), QStringList({added.at(0), ids.at(1), ids.at(0)}));
    // The two failed attempts count as well, since the model has to ask the open space before it
    // can know the answer.
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked.back().second, ShelfStore::TransferMode::Copy);
}

TEST_F(ShelfPanelModelTest, DropsOfOurCardsGoToTheOpenSpaceAndOthersAreImported)
{
    const QStringList ids = shelve({"A"});
    std::vector<ShelfStore::TransferMode> modes;
    makeModel([&](ShelfPanelModel::Dependencies &deps) {
        deps.canvasCardsToShelf = [&](const QStringList &, ShelfStore::TransferMode mode) {
            modes.push_back(mode);
            return std::optional<std::vector<ShelfStore::Entry>>(ShelfStore(db).entries());
        };
    });
    // Builds a drop that came from this application. Its source mask says which actions the drag
    // offers, and that mask together with the modifiers decides between move and copy.
    const auto ours = [](QStringList cards, QStringList items, Qt::DropActions mask) {
        CanvasDragMime::Drop drop;
        drop.ours = true;
        drop.canvasCardIds = std::move(cards);
        drop.shelfItemIds = std::move(items);
        drop.sourceMask = mask;
        return drop;
    };
    const Qt::DropActions both = Qt::CopyAction | Qt::MoveAction;
    // The same file URL goes along with each drop below, so the outcome depends on the decoded
    // drop and not on the presence of files.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QDir(files).filePath(QStringLiteral("A")))});
    using Mode = ShelfStore::TransferMode;
    // With both actions offered, a plain drop moves and Ctrl copies. If only copying is offered, a
    // plain drop copies. A drag offering neither is refused before the open space is asked, so
    // three modes are recorded for four drops.
    EXPECT_TRUE(model->acceptDrop(data, ours({"c"}, {}, both), Qt::NoModifier));
    EXPECT_TRUE(model->acceptDrop(data, ours({"c"}, {}, both), Qt::ControlModifier));
    EXPECT_TRUE(model->acceptDrop(data, ours({"c"}, {}, Qt::CopyAction), Qt::NoModifier));
    EXPECT_FALSE(model->acceptDrop(data, ours({"c"}, {}, Qt::LinkAction), Qt::NoModifier));
    EXPECT_EQ(modes, (std::vector<Mode>{Mode::Move, Mode::Copy, Mode::Copy}));
    // Our own shelf items dropped back add nothing.
    EXPECT_FALSE(model->acceptDrop(data, ours({}, ids, both), Qt::NoModifier));
    EXPECT_EQ(model->externalImportCount(), 0);
    // A drop whose formats were not honoured is a drop of files.
    QSignalSpy finished(model.get(), &ShelfPanelModel::externalImportFinished);
    EXPECT_TRUE(model->acceptDrop(data, CanvasDragMime::Drop{}, Qt::NoModifier));
    // The import has started but its result is delivered through the event loop, so it still
    // counts as running here.
    EXPECT_EQ(model->externalImportCount(), 1);
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(modes.size(), 3u);
}

TEST_F(ShelfPanelModelTest, RefusedDropsShowOneHintThatRestartsItsTime)
{
    makeModel();
    // Set after the model is built: the permission is asked for at the time of the drop, not kept
    // from construction.
    canCreate = false;
    QSignalSpy announced(model.get(), &ShelfPanelModel::accessibilityAnnouncement);
    QMimeData drop;
    drop.setUrls({QUrl::fromLocalFile(dir.writeFile(QStringLiteral("files/x.txt")))});
    EXPECT_FALSE(model->acceptExternalDrop(drop));
    EXPECT_EQ(model->dropRejection(), Rejection::IngestPlacing);
    EXPECT_EQ(model->externalImportCount(), 0);
    // The first refusal comes at 0 ms and the second at 2000. At 4000 the hint still shows, and at
    // 5000 it is gone, 3000 ms after the second refusal. Had the second not restarted the time,
    // the hint would have ended at 3000.
    clock->advance(std::chrono::milliseconds(2000));
    EXPECT_FALSE(model->importExternalURLs({QDir(files).filePath(QStringLiteral("x.txt"))}));
    clock->advance(std::chrono::milliseconds(2000));
    EXPECT_EQ(model->dropRejection(), Rejection::IngestPlacing);
    clock->advance(std::chrono::milliseconds(1000));
    EXPECT_EQ(model->dropRejection(), std::nullopt);
    // Each refusal is announced, even though the second one only prolongs a hint that is already
    // showing.
    EXPECT_EQ(announced.count(), 2);
    EXPECT_EQ(announced.at(0).at(0).toString(),
              ShelfLocalization::dropRejectionMessage(Rejection::IngestPlacing));

    // An unreadable drop is an import failure; an import that starts clears the hint.
    canCreate = true;
    // Carries text but no URLs, so there is nothing to import although importing is now allowed.
    QMimeData nothing;
    nothing.setText(QStringLiteral("plain words"));
    EXPECT_FALSE(model->acceptExternalDrop(nothing));
    EXPECT_EQ(model->dropRejection(), Rejection::ImportFailed);
    QSignalSpy finished(model.get(), &ShelfPanelModel::externalImportFinished);
    EXPECT_TRUE(model->acceptExternalDrop(drop));
    EXPECT_EQ(model->dropRejection(), std::nullopt);
    EXPECT_EQ(model->externalImportCount(), 1);
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    EXPECT_EQ(model->externalImportCount(), 0);
    // Starting the import must also have cancelled the hint's timer; a timer left behind could
    // later clear a newer hint.
    EXPECT_EQ(clock->pendingCount(), 0);
}

TEST_F(ShelfPanelModelTest, ImportedFilesGoToTheTopOfTheShelf)
{
    const QStringList ids = shelve({"old.txt"});
    makeModel();
    // An empty list is refused outright, without an import being counted.
    EXPECT_FALSE(model->importExternalURLs({}));
    EXPECT_EQ(model->externalImportCount(), 0);

    const QString first = dir.writeFile(QStringLiteral("files/new.txt"), "n");
    const QString folder = dir.makeDir(QStringLiteral("files/folder"));
    QSignalSpy finished(model.get(), &ShelfPanelModel::externalImportFinished);
    // Mixes a new file, a folder and a file already on the shelf. All three must end up on top in
    // the order given, the known one without a second item.
    ASSERT_TRUE(model->importExternalURLs({first, folder, QDir(files).filePath(QStringLiteral("old.txt"))}));
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    reload();
    QStringList paths;
    for (const ShelfStore::Entry &entry : model->entries())
        paths.append(entry.fileRef.currentPath);
    EXPECT_EQ(paths, QStringList({first, folder, QDir(files).filePath(QStringLiteral("old.txt"))}));
    // The old file kept its item; what came from another application has no put-back destination.
    EXPECT_EQ(modelIDs().last(), ids.at(0));
    EXPECT_EQ(model->putBackState(modelIDs().first()), MenuState::hidden());
}

TEST_F(ShelfPanelModelTest, AnImportOverTakenByAStopDiscardsItsCopies)
{
    // Files of this folder count as temporary and are copied into the chosen import folder.
    const QString temporary = dir.makeDir(QStringLiteral("temporary"));
    const QString imports = dir.makeDir(QStringLiteral("imports"));
    // Has to be replaced before the model is made, because makeModel() hands the policy over. The
    // same policy is also used to select the import folder.
    policy = ExternalFileImportPolicy({temporary}, false, dir.path());
    ExternalImportLocation::select(imports, defaults, policy);
    makeModel();
    const QString file = dir.writeFile(QStringLiteral("temporary/t.txt"), "temporary");

    QSignalSpy finished(model.get(), &ShelfPanelModel::externalImportFinished);
    ASSERT_TRUE(model->importExternalURLs({file}));
    EXPECT_EQ(model->externalImportCount(), 1);
    // No events have run since the import started, so the model cannot have taken in its result
    // yet. The reset therefore always overtakes it, and the import reports false.
    model->resetTransientState();
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    // The signal alone does not show that background work is over. Draining the pools first keeps
    // the check for an empty import folder from running ahead of the clean-up.
    NamedPools::drain();
    EXPECT_EQ(model->externalImportCount(), 0);
    EXPECT_EQ(model->dropRejection(), std::nullopt);
    EXPECT_TRUE(ShelfStore(db).entries().empty());
    EXPECT_TRUE(QDir(imports).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());

    // The same import left alone lands its copy.
    ASSERT_TRUE(model->importExternalURLs({file}));
    ASSERT_TRUE(finished.wait(5000));
    // The spy was not cleared, so the result of the second import is at index 1.
    EXPECT_TRUE(finished.at(1).at(0).toBool());
    const std::vector<ShelfStore::Entry> entries = ShelfStore(db).entries();
    ASSERT_EQ(entries.size(), 1u);
    // The item points at the copy in the import folder, while its reference still remembers where
    // the file was dropped from.
    EXPECT_TRUE(entries.front().fileRef.currentPath.startsWith(imports + QLatin1Char('/')));
    EXPECT_EQ(entries.front().fileRef.originalPath, file);
}

TEST_F(ShelfPanelModelTest, AFileMovedByTheReceiverLeavesTheShelf)
{
    const QStringList ids = shelve({"keep.txt", "move.txt", "copy.txt"});
    makeModel();
    const auto path = [&](const char *name) { return QDir(files).filePath(QString::fromLatin1(name)); };
    // Maps each item to the path its file had when the drag began. The check for a move compares
    // against these paths.
    const QHash<QString, QString> sources{{ids.at(0), path("keep.txt")}, {ids.at(1), path("move.txt")},
                                          {ids.at(2), path("copy.txt")}};

    // A copy records nothing; a drag that stayed in the application neither.
    model->dragEnded({ids.at(2)}, Qt::CopyAction, sources);
    // No source paths stands for a drag that ended inside the application, so even a move action
    // starts no watch.
    model->dragEnded({ids.at(2)}, Qt::MoveAction, std::nullopt);
    EXPECT_FALSE(model->isWaitingForExternalMoves());

    // The receiver gave the file a new name in its folder: that counts as moved.
    ASSERT_TRUE(QFile::rename(path("move.txt"), path("moved.txt")));
    // Both items are reported as moved, but only move.txt has left its path. The model must go by
    // the disk and take just that item off the shelf.
    model->dragEnded({ids.at(0), ids.at(1)}, Qt::MoveAction, sources);
    EXPECT_TRUE(model->isWaitingForExternalMoves());
    ASSERT_TRUE(eventually([&] { return modelIDs().size() == 2; }));
    EXPECT_EQ(modelIDs(), QStringList({ids.at(0), ids.at(2)}));

    // The file that stayed is watched for 30 seconds, then forgotten; its item stays.
    for (int round = 0; round < 80 && model->isWaitingForExternalMoves(); ++round) {
        // Time may only be advanced once the model has scheduled its next check; advancing earlier
        // would pass with no timer to fire. The limit of 80 rounds keeps a watch that never ends
        // from hanging the test.
        ASSERT_TRUE(eventually([&] { return clock->pendingCount() > 0 || !model->isWaitingForExternalMoves(); }));
        clock->advance(ShelfPanelModel::externalMovePollInterval);
    }
    EXPECT_FALSE(model->isWaitingForExternalMoves());
    reload();
    EXPECT_EQ(modelIDs(), QStringList({ids.at(0), ids.at(2)}));
}

TEST_F(ShelfPanelModelTest, OnlyTheLatestDragOfAnItemCounts)
{
    const QStringList ids = shelve({"a.txt"});
    makeModel();
    const QString current = QDir(files).filePath(QStringLiteral("a.txt"));
    // The first drag saw the file elsewhere, so by its record the file has moved; the second, ended before any
    // check could answer, saw it where it lies. Only the second counts: the item stays.
    model->dragEnded(ids, Qt::MoveAction, QHash<QString, QString>{{ids.at(0), dir.filePath(QStringLiteral("x"))}});
    model->dragEnded(ids, Qt::MoveAction, QHash<QString, QString>{{ids.at(0), current}});
    // A pending timer shows that the model is waiting for its next check. One more check is then
    // run, so the item has to survive more than the first look.
    ASSERT_TRUE(eventually([&] { return clock->pendingCount() > 0; }));
    clock->advance(ShelfPanelModel::externalMovePollInterval);
    ASSERT_TRUE(eventually([&] { return clock->pendingCount() > 0; }));
    EXPECT_EQ(modelIDs(), ids);

    // An item removed while its move is pending drops out of the watch at the next check.
    EXPECT_TRUE(test::waitForTask(model->removeFromShelf(ids)));
    clock->advance(ShelfPanelModel::externalMovePollInterval);
    ASSERT_TRUE(eventually([&] { return !model->isWaitingForExternalMoves(); }));
    // With nothing left to watch, the model must not schedule another check.
    EXPECT_EQ(clock->pendingCount(), 0);
}

TEST_F(ShelfPanelModelTest, TheReferenceWatchFollowsOnlyItsOwnMonitor)
{
    const QStringList ids = shelve({"a.txt", "b.txt"});
    makeModel();
    // Started twice on purpose: the second call must find the watch running and neither make
    // another monitor nor ask for another refresh.
    test::waitForTask(shelfStartWatching(model.get()));
    test::waitForTask(shelfStartWatching(model.get()));
    EXPECT_EQ(monitorsMade, 1);
    EXPECT_EQ(monitor->refreshes.load(), 1);
    QSignalSpy changed(model.get(), &ShelfPanelModel::fileReferencesChanged);

    // A pass after which nothing changed reports nothing.
    int before = loads.load();
    // Runs the callback on another thread, so the model has to bring the work back to its own. The
    // join only ensures that the callback has returned; the load it causes comes later and is
    // awaited through the counter.
    std::thread([callback = monitor->onRefresh] { callback(); }).join();
    ASSERT_TRUE(eventually([&] { return loads.load() > before; }));
    // The counter rises when a load begins, so events are run here to let its result arrive before
    // the absence of a signal is checked.
    settle();
    EXPECT_EQ(changed.count(), 0);

    // A file that moved is reported, and its new path wakes the monitor once more; a new order does not.
    const QString refId = model->entries().at(1).fileRef.id;
    // Written straight to the database so that the model learns of the new path only through the
    // monitor's callback.
    db->write([&](Database &database) {
        database.execute("UPDATE file_refs SET current_path = ? WHERE id = ?",
                         {QDir(files).filePath(QStringLiteral("renamed.txt")), refId});
    });
    const int refreshes = monitor->refreshes.load();
    std::thread([callback = monitor->onRefresh] { callback(); }).join();
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_EQ(changed.at(0).at(0).value<QSet<QString>>(), QSet<QString>{refId});
    // One refresh more than before, because the monitor has to take up the new path. Reordering
    // leaves the set of paths as it was, so the count then stays put.
    EXPECT_EQ(monitor->refreshes.load(), refreshes + 1);
    ShelfStore(db).reorder({ids.at(1), ids.at(0)});
    reload();
    EXPECT_EQ(monitor->refreshes.load(), refreshes + 1);

    // A file new on the shelf is reported as changed.
    const QString added = shelve({"c.txt"}).constFirst();
    changed.clear();
    std::thread([callback = monitor->onRefresh] { callback(); }).join();
    ASSERT_TRUE(changed.wait(5000));
    QString addedRef;
    // The signal carries ids of file references, not of shelf items, so the new item's reference
    // has to be looked up first.
    for (const ShelfStore::Entry &entry : model->entries()) {
        if (entry.item.id == added)
            addedRef = entry.fileRef.id;
    }
    EXPECT_EQ(changed.at(0).at(0).value<QSet<QString>>(), QSet<QString>{addedRef});

    // After the watch stops, a late callback of its monitor changes nothing.
    const std::shared_ptr<FakeShelfMonitor::Record> stopped = monitor;
    model->stopWatchingFileReferences();
    settle();
    EXPECT_EQ(stopped->stops.load(), 1);
    before = loads.load();
    // The record was kept, so its callback can still be called although the watch has stopped. The
    // model has to recognise that it belongs to a monitor it no longer uses.
    std::thread([callback = stopped->onRefresh] { callback(); }).join();
    settle();
    // Gives a load started by mistake time to reach the counter, since there is no signal to wait
    // for when nothing should happen.
    QTest::qWait(50);
    EXPECT_EQ(loads.load(), before);
    EXPECT_FALSE(model->isWatchingFileReferences());
}

} // namespace
} // namespace zelvo
