#include "tests/kit/coordinator/coordinator_fixture.h"

#include "kit/base/named_pools.h"
#include "kit/coordinator/core/canvas_row_cache.h"
#include "kit/coordinator/core/canvas_undo_capture.h"
#include "kit/coordinator/core/group_reflow.h"
#include "kit/coordinator/core/stored_viewport_writes.h"
#include "kit/coordinator/core/undo_row_sharing.h"
#include "kit/canvas_model/canvas_record_changes.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "tests/support/temp_dir.h"
#include "kit/database/database.h"
#include "kit/database/database_stamp.h"
#include "kit/fileref/file_ref_drift_reconciler.h"
#include "kit/fileref/file_ref_store.h"

#include <QImage>

#include <QFuture>
#include <QFutureInterface>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <thread>
#include <chrono>

namespace zelvo::test {
namespace {

/// A space on a database file, so that a second connection can write beside the cache's own.
class CanvasRowCacheTest : public CoordinatorFixture
{
protected:
    void SetUp() override { freshSpace("db.sqlite"); }

    /// A space of its own in a new database file: a group with a child group, cards in both, a loose card, a card of
    /// another space and an association.
    void freshSpace(const QString &file)
    {
        databaseFile = dbDir.filePath(file);
        queue = DatabaseQueue::open(databaseFile);
        CoordinatorFixture::SetUp();
        otherSpace = SessionStore(queue).createSession("Other", {}, at(0)).id;
        group = addGroup("plain", {}, QRectF(0, 0, 400, 400));
        child = addGroup("plain", group, QRectF(20, 60, 200, 200));
        cards.clear();
        for (int i = 0; i < 3; ++i)
            cards.append(addCard(addRef(QString("/f/%1.png").arg(i)), i == 0 ? child : group, 40.0 * i, 80));
        loose = addCard(addRef("/f/loose.png"), {}, 900, 0);
        elsewhere = addCard(addRef("/f/elsewhere.png"), {}, 0, 0, otherSpace);
        addAssociation(addRef("/f/a.png"), addRef("/f/b.png"));
    }

    /// What a full read of the space gives now.
    CanvasUndoSnapshot fresh() const
    {
        return queue->read([&](Database &db) { return readCanvasUndoSnapshot(db, sessionId, QDateTime()); });
    }

    static void expectRows(const CanvasUndoSnapshot &kept, const CanvasUndoSnapshot &expected)
    {
        EXPECT_EQ(kept.groups, expected.groups);
        EXPECT_EQ(kept.cards, expected.cards);
        EXPECT_EQ(kept.associations, expected.associations);
    }

    /// Where each row stands, counted afresh.
    template<typename Record>
    static QHash<QString, qsizetype> positionsOf(const QList<Record> &rows)
    {
        QHash<QString, qsizetype> positions;
        for (qsizetype i = 0; i < rows.size(); ++i)
            positions.insert(rows[i].id, i);
        return positions;
    }

    /// The window's indexes tell where each of the rows it answered stands, and which cards each group holds, as
    /// indexes made afresh would.
    static void expectIndexes(CanvasRowCache::EditWindow &window)
    {
        const CanvasUndoSnapshot &rows = window.rows();
        EXPECT_EQ(window.cardIndex(), positionsOf(rows.cards));
        EXPECT_EQ(window.groupIndex(), positionsOf(rows.groups));
        EXPECT_EQ(window.cardsByGroup(), GroupReflow::cardsByGroupOf(rows.cards));
    }

    /// Stores a viewport of the space as the view's link does, and waits for the write.
    void storeViewport()
    {
        static int offset = 0;
        const QString json = QStringLiteral("{\"x\":%1,\"y\":0,\"scale\":1}").arg(++offset);
        ASSERT_TRUE(StoredViewportWrites::submit(queue, sessionId, json).result());
    }

    TempDir dbDir;
    QString databaseFile;
    QString otherSpace, group, child, loose, elsewhere;
    QStringList cards;
};

// Inside an edit's window the cache takes the writes in place where it can and reads afresh where it cannot; either
// way the rows it answers are what a full read would give, in the same order.
TEST_F(CanvasRowCacheTest, RowsAfterAWriteInTheWindowAreWhatAFullReadGives)
{
    struct Case
    {
        const char *name;
        std::function<void()> write;
        bool readsAfresh;
    };
    const QList<Case> cases{
        {"cards move and change their stacking",
         [this] {
             execute("UPDATE cards SET x = x + 5, z_order = 9 WHERE id IN (?, ?)", {cards[1], loose});
         },
         false},
        {"a card changes its group",
         [this] { execute("UPDATE cards SET group_id = ? WHERE id = ?", {group, cards[0]}); },
         false},
        {"a card leaves its group for the loose cards and a loose card comes into another",
         [this] {
             execute("UPDATE cards SET group_id = NULL WHERE id = ?", {cards[1]});
             execute("UPDATE cards SET group_id = ? WHERE id = ?", {child, loose});
         },
         false},
        {"a group goes and its cards and child are let go by the database",
         [this] { execute("DELETE FROM groups WHERE id = ?", {group}); }, false},
        {"a card goes", [this] { execute("DELETE FROM cards WHERE id = ?", {loose}); }, false},
        {"cards apart from each other go, rows after each of them staying",
         [this] { execute("DELETE FROM cards WHERE id IN (?, ?)", {cards[0], cards[2]}); }, false},
        {"rows of another space change",
         [this] {
             execute("UPDATE cards SET x = 77 WHERE id = ?", {elsewhere});
             addCard(addRef("/f/more.png"), {}, 0, 0, otherSpace);
         },
         false},
        {"a write rolls back",
         [this] {
             EXPECT_THROW(queue->write([&](Database &db) {
                 db.execute("UPDATE cards SET x = 1234 WHERE id = ?", {cards[2]});
                 db.execute("DELETE FROM cards WHERE id = ?", {loose});
                 throw std::runtime_error("refused");
             }),
                          std::runtime_error);
         },
         false},
        {"a card is added", [this] { addCard(addRef("/f/new.png"), group, 5, 5); }, false},
        {"a group and a card in it are added",
         [this] { addCard(addRef("/f/inner.png"), addGroup("plain", group), 7, 7); }, false},
        {"a card is added and taken away again",
         [this] { execute("DELETE FROM cards WHERE id = ?", {addCard(addRef("/f/brief.png"), {}, 1, 1)}); }, false},
        {"a card moves to another file",
         [this] {
             execute("UPDATE cards SET file_ref_id = ? WHERE id = ?", {addRef("/f/swap.png"), cards[1]});
         },
         false},
        {"a card moves to another space",
         [this] {
             execute("UPDATE cards SET session_id = ?, group_id = NULL WHERE id = ?", {otherSpace, cards[2]});
         },
         true},
        {"an association is added",
         [this] { addAssociation(addRef("/f/c.png"), addRef("/f/d.png"), 5); }, false},
        {"a card is written anew under its own id",
         [this] {
             queue->write([&](Database &db) {
                 const std::optional<CardRecord> card = CardRecord::fetchOne(db, cards[0]);
                 db.execute("DELETE FROM cards WHERE id = ?", {cards[0]});
                 card->insert(db);
             });
         },
         false},
    };
    int spaces = 0;
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        freshSpace(QString("case%1.sqlite").arg(++spaces));
        CanvasRowCache cache(queue, sessionId);
        {
            CanvasRowCache::EditWindow window(cache);
            expectRows(window.rows(), fresh());
            // The cards are filed by group before the write, so that the write's patch has them to keep up to date.
            expectIndexes(window);
            ASSERT_EQ(cache.fullReadCount(), 1);
            const QList<CardRecord> cardsBefore = window.rows().cards;
            const qint64 cardsVersion = cache.cardsVersion();
            test.write();
            expectRows(window.rows(), fresh());
            expectIndexes(window);
            // The cards' version stands still only while the cards are what they were.
            if (cache.cardsVersion() == cardsVersion)
                EXPECT_EQ(window.rows().cards, cardsBefore);
            EXPECT_EQ(cache.fullReadCount(), test.readsAfresh ? 2 : 1);
        }
        // Once the window closes the rows carry the stamp of that moment: the next edit takes them as they are.
        const qint64 reads = cache.fullReadCount();
        expectRows(cache.rows(), fresh());
        EXPECT_EQ(cache.fullReadCount(), reads);
    }
}

// An edit of links alone leaves the cards' version where it was (what was made from the cards still holds); any
// write of a card of the space moves it on, as the rows' version moves on with either.
TEST_F(CanvasRowCacheTest, TheCardsVersionMovesOnWithTheCardsAlone)
{
    CanvasRowCache cache(queue, sessionId);
    CanvasRowCache::EditWindow window(cache);
    window.rows();
    const auto step = [&](const char *name, const std::function<void()> &write, bool cardsMove) {
        SCOPED_TRACE(name);
        const qint64 rowsBefore = cache.rowsVersion();
        const qint64 cardsBefore = cache.cardsVersion();
        write();
        expectRows(window.rows(), fresh());
        EXPECT_NE(cache.rowsVersion(), rowsBefore);
        EXPECT_EQ(cache.cardsVersion() != cardsBefore, cardsMove);
    };
    step("a link drawn", [this] { addAssociation(addRef("/f/c.png"), addRef("/f/d.png"), 5); }, false);
    step("a group moved", [this] { execute("UPDATE groups SET x = x + 5 WHERE id = ?", {child}); }, false);
    step("a card moved", [this] { execute("UPDATE cards SET x = x + 5 WHERE id = ?", {loose}); }, true);
    step("a card added", [this] { addCard(addRef("/f/more.png"), {}, 3, 3); }, true);
    step("a group gone, its cards let go", [this] { execute("DELETE FROM groups WHERE id = ?", {child}); }, true);
}

// Between edits a copy of the rows is made on a worker for the next edit to patch: the rows an edit started from (the
// state its step records) never change under it, whether the next edit finds the copy ready or not, and the rows
// stay what a full read gives.
TEST_F(CanvasRowCacheTest, RowsAnEditStartedFromStayAsTheyWereAcrossLaterEdits)
{
    struct Case
    {
        const char *name;
        bool copyReady;
        std::function<void()> write;
    };
    const QList<Case> cases{
        {"cards move", true, [this] { execute("UPDATE cards SET x = x + 5 WHERE id IN (?, ?)", {cards[1], loose}); }},
        {"a card changes its group", true,
         [this] { execute("UPDATE cards SET group_id = ? WHERE id = ?", {group, cards[0]}); }},
        {"a group is renamed", true, [this] { execute("UPDATE groups SET name = 'Renamed' WHERE id = ?", {child}); }},
        {"a card is added", true, [this] { addCard(addRef("/f/new.png"), group, 5, 5); }},
        {"a card goes", true, [this] { execute("DELETE FROM cards WHERE id = ?", {cards[2]}); }},
        {"cards move before the copy is ready", false,
         [this] { execute("UPDATE cards SET y = y + 3 WHERE id = ?", {cards[1]}); }},
    };
    CanvasRowCache cache(queue, sessionId);
    QList<std::pair<CanvasUndoSnapshot, CanvasUndoSnapshot>> started; // what each edit started from, and a read of it
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        if (test.copyReady)
            NamedPools::drain();
        {
            CanvasRowCache::EditWindow window(cache);
            started.append({window.rows(), fresh()});
            expectIndexes(window);
            test.write();
            expectRows(window.rows(), fresh());
            expectIndexes(window);
        }
        expectRows(cache.rows(), fresh());
        for (const auto &[kept, read] : std::as_const(started))
            expectRows(kept, read);
    }
    EXPECT_EQ(cache.fullReadCount(), 1);
    NamedPools::drain();
}

// An edit of several steps: each step reads the rows and holds them (as its undo state), the next writes and reads
// again. Each later patch takes a copy made ahead on a worker, and every step's rows stay as they were read.
TEST_F(CanvasRowCacheTest, EachStepOfOneEditPatchesACopyMadeAheadWhileTheEarlierStepsHoldTheirRows)
{
    CanvasRowCache cache(queue, sessionId);
    cache.rows();
    NamedPools::drain();
    const qint64 takenBefore = cache.spareCopiesTaken();
    CanvasRowCache::EditWindow window(cache);
    QList<std::pair<CanvasUndoSnapshot, CanvasUndoSnapshot>> held; // what each step read, and a full read of it
    held.append({window.rows(), fresh()});
    const QList<std::function<void()>> steps{
        [this] { execute("UPDATE cards SET x = x + 5 WHERE id = ?", {cards[1]}); },
        [this] { execute("UPDATE cards SET group_id = ?, z_order = 9 WHERE id = ?", {group, cards[0]}); },
        [this] { execute("UPDATE groups SET z_order = 4 WHERE id IN (?, ?)", {group, child}); },
    };
    for (qsizetype i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        NamedPools::drain(); // the step ran long enough for the copy to be made
        steps[i]();
        held.append({window.rows(), fresh()});
        expectRows(held.last().first, held.last().second);
        expectIndexes(window);
        for (const auto &[kept, read] : std::as_const(held))
            expectRows(kept, read);
    }
    // One copy for each table a step changed: the cards twice, the groups once.
    EXPECT_EQ(cache.spareCopiesTaken() - takenBefore, 3);
    EXPECT_EQ(cache.fullReadCount(), 1);
    NamedPools::drain();
}

/// Whether two lists of cards hold their rows in the same storage, row by row (as far as their ids tell).
bool sameRowStorage(const QList<CardRecord> &a, const QList<CardRecord> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].id.constData() != b[i].id.constData())
            return false;
    }
    return true;
}

void expectSameRecordChanges(const std::shared_ptr<const CanvasRecordChanges> &named,
                             const std::shared_ptr<const CanvasRecordChanges> &full)
{
    ASSERT_EQ(bool(named), bool(full));
    if (!full)
        return;
    EXPECT_EQ(named->basisSerial, full->basisSerial);
    EXPECT_EQ(named->addedRefIds, full->addedRefIds);
    EXPECT_EQ(named->removedRefIds, full->removedRefIds);
    EXPECT_EQ(named->changedRefIds, full->changedRefIds);
    EXPECT_EQ(named->cardVisits, full->cardVisits);
    EXPECT_EQ(named->matchedCards, full->matchedCards);
    EXPECT_EQ(named->removedCardIndexes, full->removedCardIndexes);
    EXPECT_EQ(named->cardsRealigned, full->cardsRealigned);
    EXPECT_EQ(named->relationGroupsKept, full->relationGroupsKept);
    EXPECT_EQ(named->associationsKept, full->associationsKept);
    EXPECT_EQ(named->cardCount, full->cardCount);
    EXPECT_EQ(named->refCount, full->refCount);
}

// The journal of the cards each patch changed: over a run of edits (moves, a card that came, values written again
// unchanged, an undo and a redo written back, a card taken out, and another connection's write that has the rows read
// afresh), what it says between any two states gives the same sharing of the undo states and the same record changes
// as comparing every card does, and it says nothing where it cannot vouch for the cards.
TEST_F(CanvasRowCacheTest, TheJournalOfChangedCardsGivesWhatComparingEveryCardGives)
{
    const std::shared_ptr<DatabaseQueue> other = DatabaseQueue::open(databaseFile);
    struct State
    {
        QList<CardRecord> cards;
        qint64 version = 0;
        QHash<QString, qsizetype> index;
        int reads = 0; // reads afresh so far: the journal keeps nothing from before the last one
        int cuts = 0;  // patches that took cards out so far: the journal reaches across none
    };
    QList<State> states;
    const auto restore = [this](const QList<CardRecord> &rows, const QStringList &ids) {
        for (const CardRecord &card : rows) {
            if (ids.contains(card.id))
                execute("UPDATE cards SET x = ?, y = ?, z_order = ?, group_id = ? WHERE id = ?",
                        {card.x, card.y, card.zOrder, card.groupId ? SqlValue(*card.groupId) : SqlValue(), card.id});
        }
    };
    struct Step
    {
        const char *name;
        std::function<void()> write;
        bool inWindow;
        bool readsAfresh;
        bool takesOut;
    };
    QString added;
    const QList<Step> steps{
        {"cards move", [&] { execute("UPDATE cards SET x = x + 5 WHERE id IN (?, ?)", {cards[1], loose}); }, true,
         false, false},
        {"a card changes its group and its stacking",
         [&] { execute("UPDATE cards SET group_id = ?, z_order = 7 WHERE id = ?", {group, cards[0]}); }, true, false,
         false},
        {"the same values are written again", [&] { execute("UPDATE cards SET x = x WHERE id = ?", {cards[2]}); },
         true, false, false},
        {"a card is added", [&] { added = addCard(addRef("/f/new.png"), group, 5, 5); }, true, false, false},
        {"the last edit but one is undone", [&] { restore(states[1].cards, {cards[0]}); }, true, false, false},
        {"and redone", [&] { restore(states[2].cards, {cards[0]}); }, true, false, false},
        {"another connection moves a card",
         [&] { other->write([&](Database &db) { db.execute("UPDATE cards SET y = 1 WHERE id = ?", {loose}); }); },
         false, true, false},
        {"a card moves after the fresh read", [&] { execute("UPDATE cards SET y = y + 2 WHERE id = ?", {cards[1]}); },
         true, false, false},
        {"a card goes", [&] { execute("DELETE FROM cards WHERE id = ?", {cards[2]}); }, true, false, true},
        {"the added card moves", [&] { execute("UPDATE cards SET x = 50 WHERE id = ?", {added}); }, true, false,
         false},
    };
    CanvasRowCache cache(queue, sessionId);
    int reads = 0;
    int cuts = 0;
    int vouched = 0;
    // Every two states so far, once the latest is kept: the journal holds what came since the last read afresh.
    const auto compareAll = [&] {
        const qsizetype latest = states.size() - 1;
        for (qsizetype from = 0; from <= latest; ++from) {
            for (qsizetype to = from; to <= latest; ++to) {
                SCOPED_TRACE(QString("from state %1 to %2 of %3").arg(from).arg(to).arg(latest).toStdString());
                const State &before = states[from];
                const State &after = states[to];
                const std::optional<CanvasRowCache::CardChanges> changed =
                    cache.cardChangesBetween(before.version, after.version);
                // Any two states since the last read afresh with no cards taken out between; an earlier state than
                // the latest has no count of cards when no patch lies between.
                const bool reachable = before.reads == reads && after.reads == reads && before.cuts == after.cuts
                    && (from != to || to == latest);
                EXPECT_EQ(changed.has_value(), reachable);
                if (!changed)
                    continue;
                ++vouched;
                EXPECT_EQ(changed->countBefore, before.cards.size());

                QList<CardRecord> named = after.cards;
                QList<CardRecord> full = after.cards;
                EXPECT_TRUE(undo_row_sharing::shareNamedRows(named, before.cards, changed->ids, after.index));
                undo_row_sharing::shareUnchangedRows(full, before.cards);
                EXPECT_EQ(named, full);
                EXPECT_EQ(named.isSharedWith(before.cards), full.isSharedWith(before.cards));
                EXPECT_TRUE(sameRowStorage(named, full));

                CanvasSnapshot basis;
                basis.cards = before.cards;
                basis.serial = 1;
                CanvasSnapshot next;
                next.cards = after.cards;
                expectSameRecordChanges(CanvasRecordChanges::between(basis, next, {changed->ids, after.index}),
                                        CanvasRecordChanges::between(basis, next));
            }
        }
    };
    const auto keep = [&] {
        const CanvasUndoSnapshot &rows = cache.rows();
        EXPECT_EQ(cache.keptCardIndex(), positionsOf(rows.cards));
        EXPECT_EQ(cache.cardsVersionOf(rows.cards), cache.cardsVersion());
        states.append({rows.cards, cache.cardsVersion(), positionsOf(rows.cards), reads, cuts});
        compareAll();
    };
    keep();
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        NamedPools::drain();
        reads += step.readsAfresh ? 1 : 0;
        cuts += step.takesOut ? 1 : 0;
        if (step.inWindow) {
            CanvasRowCache::EditWindow window(cache);
            window.rows();
            step.write();
            expectRows(window.rows(), fresh());
        } else {
            step.write();
        }
        keep();
    }
    EXPECT_EQ(cache.fullReadCount(), 2) << "only the other connection's write had the rows read afresh";
    EXPECT_GT(vouched, 40);
    // Ids the journal does not name as changed are not vouched for by another list: the shortcut says so and leaves
    // the rest to the full comparison.
    QList<CardRecord> shorter = states.first().cards;
    shorter.removeLast();
    EXPECT_FALSE(undo_row_sharing::shareNamedRows(shorter, states.first().cards, {}, states.first().index));
    NamedPools::drain();
}

// Edits back to back: the next edit may patch the rows before the worker has finished copying them. It takes that
// copy all the same (waiting for the rest of it) instead of copying every row itself.
TEST_F(CanvasRowCacheTest, AnEditRightAfterAnotherTakesTheCopyStillBeingMade)
{
    CanvasRowCache cache(queue, sessionId);
    for (int edit = 0; edit < 4; ++edit) {
        SCOPED_TRACE(edit);
        const qint64 taken = cache.spareCopiesTaken();
        {
            CanvasRowCache::EditWindow window(cache);
            window.rows();
            execute("UPDATE cards SET x = x + 1 WHERE id = ?", {cards[edit % cards.size()]});
            expectRows(window.rows(), fresh());
        }
        if (edit > 0)
            EXPECT_EQ(cache.spareCopiesTaken(), taken + 1);
    }
    EXPECT_EQ(cache.fullReadCount(), 1);
    NamedPools::drain();
}

// Between edits the rows are kept only while the database stamp shows no writer at work.
TEST_F(CanvasRowCacheTest, AnotherWriterBetweenEditsMakesTheRowsBeReadAfresh)
{
    struct Case
    {
        const char *name;
        std::function<void()> write;
        bool readsAfresh;
    };
    const QList<Case> cases{
        {"nobody writes", [] {}, false},
        {"a write on the same connection",
         [this] { execute("UPDATE cards SET x = 3 WHERE id = ?", {cards[0]}); }, true},
        {"a write on another connection",
         [this] {
             const std::shared_ptr<DatabaseQueue> other = DatabaseQueue::open(databaseFile);
             other->write([&](Database &db) { db.execute("UPDATE cards SET y = 4 WHERE id = ?", {cards[1]}); });
         },
         true},
        // The stored viewport's writer notes how its write moved the stamp: the canvas rows stay as they were.
        {"the stored viewport", [this] { storeViewport(); }, false},
        {"the stored viewport twice",
         [this] {
             storeViewport();
             storeViewport();
         },
         false},
        {"the stored viewport, then a card",
         [this] {
             storeViewport();
             execute("UPDATE cards SET x = 5 WHERE id = ?", {cards[2]});
         },
         true},
        {"a card, then the stored viewport",
         [this] {
             execute("UPDATE cards SET x = 6 WHERE id = ?", {cards[2]});
             storeViewport();
         },
         true},
        {"a card on another connection, then the stored viewport",
         [this] {
             const std::shared_ptr<DatabaseQueue> other = DatabaseQueue::open(databaseFile);
             other->write([&](Database &db) { db.execute("UPDATE cards SET x = 7 WHERE id = ?", {cards[1]}); });
             storeViewport();
         },
         true},
        {"the viewport written by another way, which notes nothing",
         [this] { SessionStore(queue).setCanvasViewport(sessionId, QStringLiteral("{}")); }, true},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        CanvasRowCache cache(queue, sessionId);
        {
            CanvasRowCache::EditWindow window(cache);
            window.rows();
            execute("UPDATE cards SET x = x + 1 WHERE id = ?", {loose});
        }
        ASSERT_EQ(cache.fullReadCount(), 1);
        test.write();
        {
            CanvasRowCache::EditWindow window(cache);
            expectRows(window.rows(), fresh());
        }
        EXPECT_EQ(cache.fullReadCount(), test.readsAfresh ? 2 : 1);
    }
}

// The file references' checks against the disk (as every file of a space is checked after it opens) write only the
// references' rows: their writes note how they moved the stamp, and the kept rows hold across them. Any write of a
// canvas row between, before or after them still makes the rows be read again.
TEST_F(CanvasRowCacheTest, TheFileChecksKeepTheRowsWhileAnyCanvasWriteBesideThemIsRead)
{
    struct Case
    {
        const char *name;
        /// Adds the references the case checks, before the rows are kept; gives their ids.
        std::function<QStringList()> refs;
        std::function<void(CanvasRowCache &, const QStringList &)> write;
        bool readsAfresh;
    };
    TempDir files;
    const auto refresh = [this](const QString &refId) { FileRefStore(queue, sessionId).refresh(refId); };
    const auto checkAll = [this] {
        const std::vector<FileRefRecord> refs = FileRefStore(queue, sessionId).allRefs();
        ASSERT_GT(refs.size(), size_t(DatabaseStampSteps::keptSteps));
        const FileRefDriftReconciler::Result result = FileRefDriftReconciler::reconcile(queue, refs);
        EXPECT_TRUE(result.failures.isEmpty());
        EXPECT_FALSE(result.changes.isEmpty());
    };
    // More references than the steps kept, some of them of files that are there (each such check writes twice).
    const auto manyRefs = [&] {
        QStringList ids;
        for (int i = 0; i < DatabaseStampSteps::keptSteps + 4; ++i)
            ids.append(addRef(i % 2 ? QStringLiteral("/gone/%1.doc").arg(i)
                                    : files.writeFile(QStringLiteral("f%1.doc").arg(i), "x")));
        return ids;
    };
    const auto oneRef = [this](const QString &path, const QString &status = "ok") {
        return [this, path, status] { return QStringList{addRef(path, status)}; };
    };
    const auto refreshFirst = [&](CanvasRowCache &, const QStringList &ids) { refresh(ids[0]); };
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QString widePath = files.filePath("wide.png");
    ASSERT_TRUE(image.save(widePath));
    const QList<Case> cases{
        {"a file found gone", oneRef("/gone/a.doc"), refreshFirst, false},
        {"a file found edited", oneRef(files.writeFile("edited.doc", "x")), refreshFirst, false},
        {"a missing file back at its path", oneRef(files.writeFile("back.doc", "x"), "missing"), refreshFirst, false},
        {"a trashed file back at its path", oneRef(files.writeFile("trashed.doc", "x"), "trashed"), refreshFirst,
         false},
        {"every file of the space checked, more writes than steps are kept", manyRefs,
         [&](CanvasRowCache &, const QStringList &) { checkAll(); }, false},
        {"an image's missing shape filled in",
         [&] { return QStringList{addRef(widePath, "ok", "image", std::nullopt)}; },
         [&](CanvasRowCache &, const QStringList &) {
             EXPECT_EQ(FileRefStore(queue, sessionId).backfillMissingImageAspects(), 1);
         },
         false},
        {"checks with the stored viewport between them", manyRefs,
         [&](CanvasRowCache &, const QStringList &ids) {
             refresh(ids[0]);
             storeViewport();
             refresh(ids[1]);
         },
         false},
        // The rows are stamped between two checks of one run: the later checks join that run and still lead on.
        {"an edit's read between the checks", manyRefs,
         [&](CanvasRowCache &cache, const QStringList &ids) {
             refresh(ids[0]);
             {
                 CanvasRowCache::EditWindow window(cache);
                 window.rows();
             }
             checkAll();
         },
         false},
        {"an edit between the checks", manyRefs,
         [&](CanvasRowCache &cache, const QStringList &ids) {
             refresh(ids[0]);
             {
                 CanvasRowCache::EditWindow window(cache);
                 window.rows();
                 execute("UPDATE cards SET x = x + 1 WHERE id = ?", {loose});
             }
             checkAll();
         },
         false},
        {"a check, then a card", oneRef("/gone/e.doc"),
         [&](CanvasRowCache &, const QStringList &ids) {
             refresh(ids[0]);
             execute("UPDATE cards SET x = 11 WHERE id = ?", {cards[0]});
         },
         true},
        {"a card, then a check", oneRef("/gone/f.doc"),
         [&](CanvasRowCache &, const QStringList &ids) {
             execute("UPDATE groups SET name = 'renamed' WHERE id = ?", {group});
             refresh(ids[0]);
         },
         true},
        {"checks with an association written between them", manyRefs,
         [&](CanvasRowCache &, const QStringList &ids) {
             refresh(ids[0]);
             addAssociation(ids[1], ids[2]);
             refresh(ids[3]);
         },
         true},
        {"a check through another connection", oneRef("/gone/i.doc"),
         [&](CanvasRowCache &, const QStringList &ids) {
             FileRefStore(DatabaseQueue::open(databaseFile), sessionId).refresh(ids[0]);
         },
         true},
        {"a reference's row written by another way, which notes nothing", oneRef("/gone/j.doc"),
         [&](CanvasRowCache &, const QStringList &ids) {
             execute("UPDATE file_refs SET size_bytes = 3 WHERE id = ?", {ids[0]});
         },
         true},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        freshSpace(QStringLiteral("checks%1.sqlite").arg(&test - cases.data()));
        const QStringList ids = test.refs();
        CanvasRowCache cache(queue, sessionId);
        {
            CanvasRowCache::EditWindow window(cache);
            window.rows();
            execute("UPDATE cards SET x = x + 1 WHERE id = ?", {loose});
        }
        ASSERT_EQ(cache.fullReadCount(), 1);
        test.write(cache, ids);
        {
            CanvasRowCache::EditWindow window(cache);
            expectRows(window.rows(), fresh());
        }
        EXPECT_EQ(cache.fullReadCount(), test.readsAfresh ? 2 : 1);
    }
}

// The noted writes are known to change no canvas row because nothing in the schema carries a write of one table into
// another: a trigger would have to be weighed before writes of the references' rows are noted.
TEST_F(CanvasRowCacheTest, NoTriggerCarriesAWriteIntoTheCanvasTables)
{
    const qint64 triggers = queue->read([](Database &db) {
        return db.fetchScalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'")->toInt64();
    });
    EXPECT_EQ(triggers, 0);
}

// A commit of another connection while a window is open is in none of the cache's notes.
TEST_F(CanvasRowCacheTest, AnotherConnectionsCommitDuringAnEditDropsTheRows)
{
    const std::shared_ptr<DatabaseQueue> other = DatabaseQueue::open(databaseFile);
    CanvasRowCache cache(queue, sessionId);
    {
        CanvasRowCache::EditWindow window(cache);
        window.rows();
        execute("UPDATE cards SET x = 8 WHERE id = ?", {cards[0]});
        other->write([&](Database &db) { db.execute("UPDATE cards SET y = 9 WHERE id = ?", {cards[1]}); });
        window.rows();
    }
    ASSERT_EQ(cache.fullReadCount(), 1);
    expectRows(cache.rows(), fresh());
    EXPECT_EQ(cache.fullReadCount(), 2);
}

// Windows nest: the inner one neither stamps nor stops the notes of the outer one.
TEST_F(CanvasRowCacheTest, AnInnerWindowLeavesTheOuterOneNoting)
{
    CanvasRowCache cache(queue, sessionId);
    {
        CanvasRowCache::EditWindow outer(cache);
        outer.rows();
        {
            CanvasRowCache::EditWindow inner(cache);
            execute("UPDATE cards SET x = 11 WHERE id = ?", {cards[0]});
        }
        execute("UPDATE cards SET x = 12 WHERE id = ?", {cards[1]});
        expectRows(outer.rows(), fresh());
    }
    expectRows(cache.rows(), fresh());
    EXPECT_EQ(cache.fullReadCount(), 1);
}

// Rows read ahead of any edit are taken once read, never waited for, and never in the place of rows the cache keeps
// or was offered since: those may be newer.
TEST_F(CanvasRowCacheTest, RowsReadAheadAreTakenOnlyOnceReadAndWhileNothingElseIsKeptOrOffered)
{
    const auto readAhead = [&] {
        const std::optional<DatabaseStamp> stamp = DatabaseStamp::read(*queue);
        EXPECT_TRUE(stamp);
        return CanvasRowCache::ReadAhead::of(fresh(), stamp.value_or(DatabaseStamp{}));
    };
    struct Case
    {
        const char *name;
        std::function<void(CanvasRowCache &)> before;
        /// Whether the reading ahead has finished when the rows are asked for.
        bool finished;
        /// Whether the rows answered are those read ahead, without a read of the cache's own.
        bool taken;
    };
    const Case cases[] = {
        {"nothing kept yet", [](CanvasRowCache &) {}, true, true},
        {"still reading", [](CanvasRowCache &) {}, false, false},
        {"rows kept", [](CanvasRowCache &cache) { cache.rows(); }, true, false},
        {"rows offered", [&](CanvasRowCache &cache) { cache.offer(readAhead()); }, true, false},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        CanvasRowCache cache(queue, sessionId);
        test.before(cache);
        const qint64 reads = cache.fullReadCount();
        // Rows nobody else read: a group added to them shows which rows were answered.
        const std::shared_ptr<CanvasRowCache::ReadAhead> ahead = readAhead();
        ahead->rows.groups.append(ahead->rows.groups.first());
        ahead->rows.groups.last().id = QStringLiteral("read-ahead");
        QFutureInterface<std::shared_ptr<CanvasRowCache::ReadAhead>> reading;
        reading.reportStarted();
        cache.readAhead(reading.future());
        if (test.finished) {
            reading.reportResult(ahead);
            reading.reportFinished();
        }
        const CanvasUndoSnapshot *current = cache.currentRows();
        EXPECT_EQ(current && current->groups.last().id == QStringLiteral("read-ahead"), test.taken);
        if (test.taken)
            EXPECT_EQ(cache.fullReadCount(), reads + 1);
        else
            expectRows(cache.rows(), fresh());
        if (!test.finished)
            reading.reportFinished();
    }
}

// Rows offered (read ahead at opening) still hold once the file checks after opening have written, for those writes
// touch no canvas row: the first edit takes them rather than reading every row. Any other write makes them stale.
TEST_F(CanvasRowCacheTest, OfferedRowsHoldThroughTheFileChecksAloneThatCameAfterThem)
{
    struct Case
    {
        const char *name;
        std::function<void(const QString &refId)> write;
        bool taken;
    };
    const auto refresh = [this](const QString &refId) { FileRefStore(queue, sessionId).refresh(refId); };
    const Case cases[] = {
        {"nothing written", [](const QString &) {}, true},
        {"a file checked", refresh, true},
        {"two files checked with a stored viewport between",
         [&](const QString &refId) {
             refresh(refId);
             storeViewport();
             refresh(refId);
         },
         true},
        {"a reference's row written by another way, which notes nothing",
         [&](const QString &refId) { execute("UPDATE file_refs SET size_bytes = 3 WHERE id = ?", {refId}); }, false},
        {"a check, then a card",
         [&](const QString &refId) {
             refresh(refId);
             execute("UPDATE cards SET x = 11 WHERE id = ?", {cards[0]});
         },
         false},
        {"a card, then a check",
         [&](const QString &refId) {
             execute("UPDATE cards SET x = 12 WHERE id = ?", {cards[0]});
             refresh(refId);
         },
         false},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        freshSpace(QStringLiteral("offered%1.sqlite").arg(&test - cases));
        const QString refId = addRef("/gone/checked.doc");
        CanvasRowCache cache(queue, sessionId);
        const std::optional<DatabaseStamp> stamp = DatabaseStamp::read(*queue);
        ASSERT_TRUE(stamp);
        // Rows nobody else read: a group added to them shows which rows were answered.
        std::shared_ptr<CanvasRowCache::ReadAhead> offered = CanvasRowCache::ReadAhead::of(fresh(), *stamp);
        offered->rows.groups.append(offered->rows.groups.first());
        offered->rows.groups.last().id = QStringLiteral("offered");
        cache.offer(std::move(offered));
        test.write(refId);

        const CanvasUndoSnapshot *current = cache.currentRows();
        EXPECT_EQ(current && current->groups.last().id == QStringLiteral("offered"), test.taken);
        if (test.taken) {
            // Taken at the stamp now: the edit after the checks reads nothing more.
            CanvasRowCache::EditWindow window(cache);
            EXPECT_EQ(window.rows().groups.last().id, QStringLiteral("offered"));
            EXPECT_EQ(cache.fullReadCount(), 1);
        } else {
            CanvasRowCache::EditWindow window(cache);
            expectRows(window.rows(), fresh());
        }
    }
}

// Rows read ahead between two stamps are stamped at the later one when only noted writes (a file check landing
// meanwhile) came between them, and are of no known stamp when anything else was written.
TEST_F(CanvasRowCacheTest, RowsReadBetweenStampsJoinedByNotedWritesAreStampedAtTheLater)
{
    const QString refId = addRef("/gone/checked.doc");
    struct Case
    {
        const char *name;
        std::function<void()> between;
        bool stamped;
    };
    const Case cases[] = {
        {"nothing written", [] {}, true},
        {"a file checked", [&] { FileRefStore(queue, sessionId).refresh(refId); }, true},
        {"a card written", [&] { execute("UPDATE cards SET x = x + 1 WHERE id = ?", {loose}); }, false},
        {"a file checked, then a card written",
         [&] {
             FileRefStore(queue, sessionId).refresh(refId);
             execute("UPDATE cards SET x = x + 1 WHERE id = ?", {loose});
         },
         false},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        const std::optional<DatabaseStamp> first = DatabaseStamp::read(*queue);
        CanvasUndoSnapshot rows = fresh();
        test.between();
        const std::optional<DatabaseStamp> second = DatabaseStamp::read(*queue);
        ASSERT_TRUE(first && second);
        const std::shared_ptr<CanvasRowCache::ReadAhead> read =
            CanvasRowCache::ReadAhead::between(*queue, first, std::move(rows), second);
        ASSERT_EQ(read != nullptr, test.stamped);
        if (read)
            EXPECT_EQ(read->stamp, *second);
    }
    EXPECT_EQ(CanvasRowCache::ReadAhead::between(*queue, std::nullopt, fresh(), DatabaseStamp::read(*queue)), nullptr);
}

// The first edit of a space may open its window while the rows are still being read ahead: it waits for that reading
// and takes its rows, instead of reading them all again on the GUI thread.
TEST_F(CanvasRowCacheTest, AnEditWindowOpenedWhileTheRowsAreReadAheadWaitsForThatReading)
{
    CanvasRowCache cache(queue, sessionId);
    const std::optional<DatabaseStamp> stamp = DatabaseStamp::read(*queue);
    ASSERT_TRUE(stamp);
    // Rows nobody else read: a group added to them shows which rows were answered.
    const std::shared_ptr<CanvasRowCache::ReadAhead> ahead = CanvasRowCache::ReadAhead::of(fresh(), *stamp);
    ahead->rows.groups.append(ahead->rows.groups.first());
    ahead->rows.groups.last().id = QStringLiteral("read-ahead");
    QFutureInterface<std::shared_ptr<CanvasRowCache::ReadAhead>> reading;
    reading.reportStarted();
    cache.readAhead(reading.future());
    // The reading ends on another thread, whenever that thread gets to it.
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        reading.reportResult(ahead);
        reading.reportFinished();
    });
    {
        CanvasRowCache::EditWindow window(cache);
        EXPECT_EQ(window.rows().groups.last().id, QStringLiteral("read-ahead"));
    }
    reader.join();
    EXPECT_EQ(cache.fullReadCount(), 1) << "the rows read ahead count as the one read";
}

// Rows read ahead before another writer wrote are let go: the rows answered are the database's now.
TEST_F(CanvasRowCacheTest, RowsReadAheadBeforeAnotherWriteAreLetGo)
{
    CanvasRowCache cache(queue, sessionId);
    const std::optional<DatabaseStamp> stamp = DatabaseStamp::read(*queue);
    ASSERT_TRUE(stamp);
    cache.readAhead(QtFuture::makeReadyFuture(CanvasRowCache::ReadAhead::of(fresh(), *stamp)));
    execute("UPDATE cards SET x = x + 15 WHERE id = ?", {loose});
    EXPECT_EQ(cache.currentRows(), nullptr);
    expectRows(cache.rows(), fresh());
}

// Once rows are offered, rows read ahead are of no use: a finished reading lets its rows (and the lists of the
// snapshot they were read beside) go at once, not when rows are next asked for; the offered rows are answered.
TEST_F(CanvasRowCacheTest, AnOfferLetsAFinishedReadingAheadGoAtOnce)
{
    const std::optional<DatabaseStamp> stamp = DatabaseStamp::read(*queue);
    ASSERT_TRUE(stamp);
    for (const bool finished : {true, false}) {
        SCOPED_TRACE(finished ? "finished" : "still reading");
        CanvasRowCache cache(queue, sessionId);
        std::shared_ptr<CanvasRowCache::ReadAhead> ahead = CanvasRowCache::ReadAhead::of(fresh(), *stamp);
        const std::weak_ptr<CanvasRowCache::ReadAhead> aheadHeld = ahead;
        QFutureInterface<std::shared_ptr<CanvasRowCache::ReadAhead>> reading;
        reading.reportStarted();
        cache.readAhead(reading.future());
        if (finished)
            reading.reportResult(std::exchange(ahead, nullptr));
        reading.reportFinished();
        reading = {};
        cache.offer(CanvasRowCache::ReadAhead::of(fresh(), *stamp));
        NamedPools::drain();
        if (finished)
            EXPECT_TRUE(aheadHeld.expired());
        const qint64 reads = cache.fullReadCount();
        ASSERT_NE(cache.currentRows(), nullptr);
        EXPECT_EQ(cache.fullReadCount(), reads + 1);
        expectRows(*cache.currentRows(), fresh());
    }
}

} // namespace
// An edit that wrote several times tells whether anything changed by comparing the rows before it with the rows
// after it: rows in another order are the same rows, and any changed, added or lost row is a change.
TEST_F(CanvasRowCacheTest, RowsCompareTheSameInAnyOrderAndDifferOnAnyChangedRow)
{
    const CanvasUndoSnapshot before = fresh();
    ASSERT_GE(before.cards.size(), 3);
    struct Case
    {
        const char *name;
        std::function<void(CanvasUndoSnapshot &)> change;
        bool same;
    };
    const QList<Case> cases{
        {"nothing changes", [](CanvasUndoSnapshot &) {}, true},
        {"the cards stand in another order",
         [](CanvasUndoSnapshot &rows) { std::reverse(rows.cards.begin(), rows.cards.end()); }, true},
        {"the groups stand in another order",
         [](CanvasUndoSnapshot &rows) { std::reverse(rows.groups.begin(), rows.groups.end()); }, true},
        {"two cards swap places and one of them moves",
         [](CanvasUndoSnapshot &rows) {
             rows.cards.swapItemsAt(0, 2);
             rows.cards[0].x += 1;
         },
         false},
        {"a card far down changes its stacking", [](CanvasUndoSnapshot &rows) { ++rows.cards.last().zOrder; }, false},
        {"a group is renamed", [](CanvasUndoSnapshot &rows) { rows.groups.last().name = "Renamed"; }, false},
        {"a card goes", [](CanvasUndoSnapshot &rows) { rows.cards.removeLast(); }, false},
        {"a card comes",
         [](CanvasUndoSnapshot &rows) {
             CardRecord added = rows.cards.first();
             added.id = "added";
             rows.cards.append(added);
         },
         false},
        {"a card is replaced by another of the same values under another id",
         [](CanvasUndoSnapshot &rows) { rows.cards.last().id = "another"; }, false},
        {"an association changes alone (no group or card does)",
         [](CanvasUndoSnapshot &rows) { rows.associations.clear(); }, true},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        CanvasUndoSnapshot now = before;
        test.change(now);
        EXPECT_EQ(CanvasRowCache::sameCanvasRows(before, now, positionsOf(now.cards), positionsOf(now.groups)),
                  test.same);
        // Either way round.
        EXPECT_EQ(CanvasRowCache::sameCanvasRows(now, before, positionsOf(before.cards), positionsOf(before.groups)),
                  test.same);
    }
}

} // namespace zelvo::test
