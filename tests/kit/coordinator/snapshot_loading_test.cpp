#include "tests/kit/coordinator/coordinator_fixture.h"

#include "kit/coordinator/core/canvas_row_sharing.h"
#include "kit/coordinator/core/canvas_undo_capture.h"
#include "kit/database/database.h"
#include "kit/store/bound_id_lists.h"
#include "kit/store/session_store.h"

#include <QDateTime>

#include <algorithm>
#include <functional>
#include <vector>

namespace zelvo::test {
namespace {

class SnapshotLoadingTest : public CoordinatorFixture
{
protected:
    CanvasSnapshot load() { return SnapshotPublisher::loadSnapshot(queue, sessionId); }

    static QStringList ids(const QList<CardRecord> &cards)
    {
        QStringList result;
        for (const CardRecord &card : cards)
            result.append(card.id);
        return result;
    }
    static QStringList ids(const QList<GroupRecord> &groups)
    {
        QStringList result;
        for (const GroupRecord &group : groups)
            result.append(group.id);
        return result;
    }
};

TEST_F(SnapshotLoadingTest, TrashedCardsLeaveTheCanvasButKeepTheirFacts)
{
    const QString kept = addRef("/s/a.txt");
    const QString trashed = addRef("/s/b.txt", "trashed");
    const QString keptCard = addCard(kept);
    addCard(trashed);

    const CanvasSnapshot snapshot = load();
    EXPECT_EQ(ids(snapshot.cards), QStringList{keptCard});
    EXPECT_TRUE(snapshot.refsById.contains(trashed));
    EXPECT_EQ(snapshot.spaceCountByRefId.value(trashed), 1);
}

TEST_F(SnapshotLoadingTest, HiddenPlainGroupsAndAlwaysPresentBlocks)
{
    const QString trashed = addRef("/s/t.txt", "trashed");
    const QString hiddenPlain = addGroup("plain");
    addCard(trashed, hiddenPlain);
    const QString flow = addGroup("flow", {}, QRectF(0, 0, 100, 100), R"({"stages":[{"id":"S","name":"S"}]})");
    addCard(trashed, flow);
    const QString emptyPlain = addGroup("plain");
    // A parent whose only members sit in its child counts as having members.
    const QString parent = addGroup("plain");
    const QString child = addGroup("plain", parent);
    addCard(trashed, child);

    const QStringList groups = ids(load().groups);
    EXPECT_FALSE(groups.contains(hiddenPlain));
    EXPECT_TRUE(groups.contains(flow));
    EXPECT_TRUE(groups.contains(emptyPlain));
    EXPECT_FALSE(groups.contains(parent));
    EXPECT_FALSE(groups.contains(child));
}

TEST_F(SnapshotLoadingTest, AssociationEndpointsBringTheirFilesWithoutCounts)
{
    const QString shown = addRef("/s/a.txt");
    addCard(shown);
    const QString elsewhere = addRef("/s/far.txt");
    const QString later = addAssociation(shown, elsewhere, 5);
    const QString earlier = addAssociation(elsewhere, addRef("/s/c.txt"), 1);

    const CanvasSnapshot snapshot = load();
    EXPECT_TRUE(snapshot.refsById.contains(elsewhere));
    EXPECT_FALSE(snapshot.spaceCountByRefId.contains(elsewhere));
    ASSERT_EQ(snapshot.associations.size(), 2);
    EXPECT_EQ(snapshot.associations[0].id, earlier);
    EXPECT_EQ(snapshot.associations[1].id, later);
}

// Every card and file names its space, a card its file and group: the snapshot holds each such text once, with the
// values as stored.
TEST_F(SnapshotLoadingTest, TextsTheRowsRepeatAreHeldOnce)
{
    const QString group = addGroup("plain");
    const QString firstRef = addRef("/s/a.txt");
    const QString secondRef = addRef("/s/b.txt");
    addCard(firstRef, group);
    addCard(secondRef, group);

    const CanvasSnapshot snapshot = load();
    ASSERT_EQ(snapshot.cards.size(), 2);
    ASSERT_EQ(snapshot.groups.size(), 1);
    const CardRecord &first = snapshot.cards[0];
    const CardRecord &second = snapshot.cards[1];
    const FileRefRecord ref = snapshot.refsById.value(first.fileRefId);
    EXPECT_EQ(first.sessionId, sessionId);
    EXPECT_EQ(ref.sessionId, sessionId);
    EXPECT_EQ(first.groupId, group);
    EXPECT_EQ(ref.id, first.fileRefId);
    EXPECT_EQ(ref.originalPath, ref.currentPath);

    EXPECT_TRUE(first.sessionId.isSharedWith(second.sessionId));
    EXPECT_TRUE(first.sessionId.isSharedWith(*ref.sessionId));
    EXPECT_TRUE(first.fileRefId.isSharedWith(ref.id));
    EXPECT_TRUE(first.groupId->isSharedWith(*second.groupId));
    EXPECT_TRUE(first.groupId->isSharedWith(snapshot.groups[0].id));
    EXPECT_TRUE(ref.originalPath.isSharedWith(ref.currentPath));
    const auto count = snapshot.spaceCountByRefId.constFind(first.fileRefId);
    ASSERT_NE(count, snapshot.spaceCountByRefId.cend());
    EXPECT_TRUE(count.key().isSharedWith(ref.id));
}

TEST_F(SnapshotLoadingTest, AReadAgainSharesWhatDidNotChangeWithTheSnapshotBefore)
{
    const QString group = addGroup("plain");
    const QString gone = addCard(addRef("/s/gone.txt"), group);
    const QString keptRef = addRef("/s/kept.txt");
    const QString movedRef = addRef("/s/moved.txt");
    const QString kept = addCard(keptRef, group);
    const QString moved = addCard(movedRef);
    const CanvasSnapshot before = load();
    ASSERT_EQ(before.cards.size(), 3);

    // The first card goes, so every other one sits one place earlier; one file moved.
    execute("DELETE FROM cards WHERE id = ?", {gone});
    execute("UPDATE file_refs SET current_path = '/s/elsewhere.txt' WHERE id = ?", {movedRef});
    const CanvasSnapshot after = SnapshotPublisher::loadSnapshotSharingTexts(queue, sessionId, before);

    ASSERT_EQ(ids(after.cards), (QStringList{kept, moved}));
    const auto cardBefore = [&before](const QString &id) {
        return *std::find_if(before.cards.cbegin(), before.cards.cend(),
                             [&id](const CardRecord &card) { return card.id == id; });
    };
    for (const CardRecord &card : after.cards)
        EXPECT_TRUE(card.id.isSharedWith(cardBefore(card.id).id)) << card.id.toStdString();
    EXPECT_TRUE(after.cards[0].groupId->isSharedWith(*cardBefore(kept).groupId));
    EXPECT_TRUE(after.groups[0].id.isSharedWith(before.groups[0].id));

    const auto keptAfter = after.refsById.constFind(keptRef);
    ASSERT_NE(keptAfter, after.refsById.cend());
    const FileRefRecord &keptBefore = before.refsById[keptRef];
    EXPECT_TRUE(keptAfter.key().isSharedWith(keptBefore.id));
    EXPECT_TRUE(keptAfter->currentPath.isSharedWith(keptBefore.currentPath));
    EXPECT_TRUE(after.cards[0].fileRefId.isSharedWith(keptBefore.id));
    // The moved file has its new path, read afresh; its unchanged original path is still the earlier string.
    const FileRefRecord &movedAfter = after.refsById[movedRef];
    const FileRefRecord &movedBefore = before.refsById[movedRef];
    EXPECT_EQ(movedAfter.currentPath, "/s/elsewhere.txt");
    EXPECT_EQ(movedAfter.originalPath, "/s/moved.txt");
    EXPECT_TRUE(movedAfter.originalPath.isSharedWith(movedBefore.originalPath));
    EXPECT_FALSE(movedAfter.currentPath.isSharedWith(movedBefore.currentPath));
    // Otherwise it reads as a load from nothing does.
    const CanvasSnapshot fresh = load();
    EXPECT_EQ(after.cards, fresh.cards);
    EXPECT_EQ(after.refsById, fresh.refsById);
    EXPECT_EQ(after.groups, fresh.groups);
}

// The snapshot shares its texts as each row is read; the records it keeps are still the rows as the store reads them,
// in the same order, for a first load and for a reload that shares with the snapshot before it after a change.
TEST_F(SnapshotLoadingTest, TheSnapshotHoldsTheRowsAsTheStoreReadsThem)
{
    const QString outer = addGroup("plain");
    const QString inner = addGroup("plain", outer);
    const QString movedRef = addRef("/s/moved.txt");
    const QString volumeRef = addRef("/v/on-volume.txt");
    const QString sharedRef = addRef("/s/shared.txt");
    addCard(movedRef, inner, 10, 20);
    addCard(volumeRef, {}, 30, 40);
    addCard(sharedRef, outer, 50, 60);
    addCard(sharedRef, {}, 70, 80);
    execute("UPDATE file_refs SET current_path = '/s/elsewhere.txt' WHERE id = ?", {movedRef});
    execute("UPDATE file_refs SET volume_uuid = 'VOLUME-1' WHERE id IN (?, ?)", {volumeRef, sharedRef});
    const SessionStore store(queue);
    const auto expectAsStored = [&](const CanvasSnapshot &snapshot) {
        const std::vector<CardRecord> cards = store.cards(sessionId);
        const std::vector<GroupRecord> groups = store.groups(sessionId);
        EXPECT_EQ(snapshot.cards, QList<CardRecord>(cards.cbegin(), cards.cend()));
        EXPECT_EQ(snapshot.groups, QList<GroupRecord>(groups.cbegin(), groups.cend()));
        QHash<QString, FileRefRecord> refs;
        for (const FileRefRecord &ref : store.refsForCards(sessionId))
            refs.insert(ref.id, ref);
        EXPECT_EQ(snapshot.refsById, refs);
    };

    const CanvasSnapshot first = load();
    ASSERT_EQ(first.cards.size(), 4);
    expectAsStored(first);
    const FileRefRecord &onVolume = first.refsById[volumeRef];
    EXPECT_TRUE(onVolume.volumeUUID->isSharedWith(*first.refsById[sharedRef].volumeUUID));
    EXPECT_EQ(first.refsById[movedRef].originalPath, "/s/moved.txt");

    // A card moved into the other group and one file renamed: the reload reads the change and shares the rest.
    execute("UPDATE cards SET group_id = ?, x = 90 WHERE file_ref_id = ?", {outer, volumeRef});
    execute("UPDATE file_refs SET current_path = '/v/renamed.txt' WHERE id = ?", {volumeRef});
    const CanvasSnapshot second = SnapshotPublisher::loadSnapshotSharingTexts(queue, sessionId, first);
    expectAsStored(second);
    EXPECT_EQ(second.refsById[volumeRef].currentPath, "/v/renamed.txt");
    EXPECT_TRUE(second.refsById[sharedRef].currentPath.isSharedWith(first.refsById[sharedRef].currentPath));
    EXPECT_TRUE(second.cards[1].groupId->isSharedWith(first.groups[0].id));
}

// An open space keeps its snapshot's list of cards for as long as it is open: the list is made at the space's size,
// not grown as the rows came (which leaves up to as much room again).
TEST_F(SnapshotLoadingTest, TheCardsListKeepsNoRoomToGrow)
{
    const QString ref = addRef("/s/a.txt");
    for (int i = 0; i < 400; ++i)
        addCard(ref, {}, i * 10.0, 0);
    const CanvasSnapshot snapshot = load();
    ASSERT_EQ(snapshot.cards.size(), 400);
    EXPECT_LE(snapshot.cards.capacity(), snapshot.cards.size() + 64);
}

// A row that does not decode empties its own part of the snapshot, whichever row it is, and only that part: the rows
// handed over before it leave with it.
TEST_F(SnapshotLoadingTest, ADamagedRowEmptiesOnlyItsPart)
{
    enum class Part { Cards, Groups, Files };
    for (const Part damaged : {Part::Cards, Part::Groups, Part::Files}) {
        SCOPED_TRACE(int(damaged));
        execute("DELETE FROM cards");
        execute("DELETE FROM groups");
        execute("DELETE FROM file_refs");
        QStringList refs, cards, groups;
        for (int i = 0; i < 3; ++i) {
            groups.append(addGroup("plain"));
            refs.append(addRef(QStringLiteral("/s/%1.txt").arg(i)));
            cards.append(addCard(refs.last(), groups.last()));
        }
        // The middle row of its table.
        switch (damaged) {
        case Part::Cards:
            execute("UPDATE cards SET display_mode = 'no-such-mode' WHERE id = ?", {cards[1]});
            break;
        case Part::Groups:
            execute("UPDATE groups SET kind = 'no-such-kind' WHERE id = ?", {groups[1]});
            break;
        case Part::Files:
            execute("UPDATE file_refs SET status = 'no-such-status' WHERE id = ?", {refs[1]});
            break;
        }

        const CanvasSnapshot snapshot = load();
        EXPECT_EQ(snapshot.cards.isEmpty(), damaged == Part::Cards);
        EXPECT_EQ(snapshot.groups.isEmpty(), damaged == Part::Groups);
        EXPECT_EQ(snapshot.refsById.isEmpty(), damaged == Part::Files);
        if (damaged != Part::Cards) {
            EXPECT_EQ(ids(snapshot.cards), cards);
            // Cards of files left without facts still show; no count is read for files that were not read.
            EXPECT_EQ(snapshot.spaceCountByRefId.isEmpty(), damaged == Part::Files);
        }
        if (damaged != Part::Groups && damaged != Part::Cards)
            EXPECT_EQ(ids(snapshot.groups), groups);
    }
}

/// The kept rows, read as the row cache reads them in full, with and without the published snapshot's storage.
class KeptRowsSharingTest : public SnapshotLoadingTest
{
protected:
    CanvasUndoSnapshot readFresh()
    {
        return queue->read([&](Database &db) { return readCanvasUndoSnapshot(db, sessionId, QDateTime()); });
    }
};

// A snapshot that shows every row as stored lends the kept rows its very lists.
TEST_F(KeptRowsSharingTest, RowsTheSnapshotShowsAsStoredShareItsLists)
{
    const QString group = addGroup("plain");
    const QString first = addRef("/s/a.txt");
    addCard(first, group);
    addCard(addRef("/s/b.txt"));
    addAssociation(first, addRef("/s/far.txt"));
    const CanvasSnapshot snapshot = load();

    const CanvasUndoSnapshot rows = readCanvasRowsSharingWith(*queue, sessionId, snapshot);
    EXPECT_EQ(rows, readFresh());
    EXPECT_TRUE(rows.cards.isSharedWith(snapshot.cards));
    EXPECT_TRUE(rows.groups.isSharedWith(snapshot.groups));
    EXPECT_TRUE(rows.associations.isSharedWith(snapshot.associations));
}

// Rows the snapshot does not show, or shows otherwise, keep the values stored and share only what is the same.
TEST_F(KeptRowsSharingTest, RowsThatDifferFromTheSnapshotReadAsFromNothing)
{
    const QString group = addGroup("plain");
    const QString flow = addGroup("flow", {}, QRectF(0, 0, 100, 100), R"({"stages":[{"id":"S","name":"S"}]})");
    const QString trashedCard = addCard(addRef("/s/gone.txt", "trashed"), group);
    const QString kept = addCard(addRef("/s/kept.txt"), group);
    const QString moved = addCard(addRef("/s/moved.txt"), group, 10, 10);
    const QString inFlow = addCard(addRef("/s/flow.txt"), flow);
    const CanvasSnapshot snapshot = load();
    ASSERT_EQ(snapshot.cards.size(), 3);

    // Written after the snapshot was read: a card moved to another group and place, a card and a group added, and
    // the group renamed.
    execute("UPDATE cards SET x = 50, group_id = NULL WHERE id = ?", {moved});
    execute("UPDATE groups SET name = 'Renamed' WHERE id = ?", {group});
    const QString later = addCard(addRef("/s/later.txt"), group);
    addGroup("plain");

    const CanvasUndoSnapshot rows = readCanvasRowsSharingWith(*queue, sessionId, snapshot);
    const CanvasUndoSnapshot fresh = readFresh();
    EXPECT_EQ(rows, fresh);
    ASSERT_EQ(rows.cards.size(), 5);
    EXPECT_FALSE(rows.cards.isSharedWith(snapshot.cards));

    const auto shown = [&snapshot](const QString &id) {
        return *std::find_if(snapshot.cards.cbegin(), snapshot.cards.cend(),
                             [&id](const CardRecord &card) { return card.id == id; });
    };
    const auto keptRow = [&rows](const QString &id) {
        return *std::find_if(rows.cards.cbegin(), rows.cards.cend(),
                             [&id](const CardRecord &card) { return card.id == id; });
    };
    // Unchanged rows are the snapshot's rows, texts and all.
    for (const QString &id : {kept, inFlow}) {
        EXPECT_TRUE(keptRow(id).id.isSharedWith(shown(id).id)) << id.toStdString();
        EXPECT_TRUE(keptRow(id).fileRefId.isSharedWith(shown(id).fileRefId)) << id.toStdString();
        EXPECT_TRUE(keptRow(id).groupId->isSharedWith(*shown(id).groupId)) << id.toStdString();
    }
    // A changed row shares what did not change, and holds its new values.
    EXPECT_TRUE(keptRow(moved).id.isSharedWith(shown(moved).id));
    EXPECT_TRUE(keptRow(moved).sessionId.isSharedWith(shown(moved).sessionId));
    EXPECT_EQ(keptRow(moved).x, 50);
    EXPECT_FALSE(keptRow(moved).groupId.has_value());
    // Rows the snapshot never showed name the space with its string.
    for (const QString &id : {trashedCard, later})
        EXPECT_TRUE(keptRow(id).sessionId.isSharedWith(shown(kept).sessionId)) << id.toStdString();
    const auto renamed = std::find_if(rows.groups.cbegin(), rows.groups.cend(),
                                      [&group](const GroupRecord &row) { return row.id == group; });
    ASSERT_NE(renamed, rows.groups.cend());
    EXPECT_EQ(renamed->name, "Renamed");
}

// Rows written after the snapshot was read, at its start, in its middle and at its end: the rows read sharing with
// it are the rows read from nothing, and every row it still holds unchanged is its row.
TEST_F(KeptRowsSharingTest, RowsWrittenSinceTheSnapshotAnywhereInTheRead)
{
    struct Case
    {
        const char *name;
        std::function<void(const QStringList &cards)> write;
        qsizetype changedRows;
    };
    const std::vector<Case> cases = {
        {"the first card moved",
         [this](const QStringList &cards) {
             execute("UPDATE cards SET x = 99 WHERE id = ?", {cards[0]});
         },
         1},
        {"a middle card gone",
         [this](const QStringList &cards) {
             execute("DELETE FROM cards WHERE id = ?", {cards[2]});
         },
         0},
        {"the last card gone",
         [this](const QStringList &cards) {
             execute("DELETE FROM cards WHERE id = ?", {cards[4]});
         },
         0},
        {"two cards added last",
         [this](const QStringList &) {
             addCard(addRef("/s/new1.txt"));
             addCard(addRef("/s/new2.txt"));
         },
         2},
        {"a middle card out of its group",
         [this](const QStringList &cards) {
             execute("UPDATE cards SET group_id = NULL WHERE id = ?", {cards[3]});
         },
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        execute("DELETE FROM cards WHERE session_id = ?", {sessionId});
        execute("DELETE FROM groups WHERE session_id = ?", {sessionId});
        const QString group = addGroup("plain");
        QStringList cards;
        for (int i = 0; i < 5; ++i)
            cards.append(addCard(addRef(QStringLiteral("/s/%1-%2.txt").arg(c.name).arg(i)), group, i * 10));
        const CanvasSnapshot snapshot = load();
        c.write(cards);

        const CanvasUndoSnapshot rows = readCanvasRowsSharingWith(*queue, sessionId, snapshot);
        EXPECT_EQ(rows, readFresh());
        EXPECT_FALSE(rows.cards.isSharedWith(snapshot.cards));
        EXPECT_TRUE(rows.groups.isSharedWith(snapshot.groups));
        qsizetype unshared = 0;
        for (const CardRecord &row : rows.cards) {
            const auto shown = std::find_if(snapshot.cards.cbegin(), snapshot.cards.cend(),
                                            [&row](const CardRecord &card) { return card.id == row.id; });
            if (shown != snapshot.cards.cend() && *shown == row)
                EXPECT_TRUE(row.fileRefId.isSharedWith(shown->fileRefId)) << row.id.toStdString();
            else
                ++unshared;
            EXPECT_TRUE(row.sessionId.isSharedWith(snapshot.cards.first().sessionId)) << row.id.toStdString();
        }
        EXPECT_EQ(unshared, c.changedRows);
        EXPECT_LE(rows.cards.capacity(), rows.cards.size() + 64);
    }
}

TEST_F(SnapshotLoadingTest, CountsSpacesThatShowTheSameFile)
{
    const QString ref = addRef("/s/a.txt");
    addCard(ref);
    addCard(ref);
    const QString other = SessionStore(queue).createSession("Other", {}, at(1)).id;
    addCard(ref, {}, 0, 0, other);
    EXPECT_EQ(load().spaceCountByRefId.value(ref), 2);
}

// More references than one statement may bind: the counts stay complete.
TEST_F(SnapshotLoadingTest, LargeSpacesKeepTheirCounts)
{
    const int count = int(bound_id_lists::kMaxBoundIds) + 5;
    queue->write([&](Database &db) {
        for (int i = 0; i < count; ++i) {
            const QString ref = insertRef(db, {.space = sessionId, .path = QString("/s/%1").arg(i)});
            insertCard(db, {.space = sessionId, .ref = ref});
        }
    });
    const CanvasSnapshot snapshot = load();
    EXPECT_EQ(snapshot.cards.size(), count);
    EXPECT_EQ(snapshot.spaceCountByRefId.size(), count);
}

TEST_F(SnapshotLoadingTest, RelationGroupsOfVisibleCardsByNaturalKey)
{
    const QString a = addRef("/s/a.txt");
    const QString b = addRef("/s/b.txt");
    const QString hidden = addRef("/s/h.txt", "trashed");
    addCard(a);
    addCard(b);
    addCard(hidden);
    const QString other = addRef("/s/o.txt");
    const auto relation = [&](const QString &id, const QString &key, const QStringList &members) {
        execute("INSERT INTO relation_groups (id, kind, status, natural_key, explain, created_at, updated_at) "
                "VALUES (?, 'duplicate', 'asserted', ?, '', ?, ?)",
                {id, key, at(0), at(0)});
        for (const QString &member : members)
            execute("INSERT INTO relation_members (group_id, ref_id) VALUES (?, ?)", {id, member});
    };
    relation("R2", "k2", {b, other});
    relation("R1", "k1", {a, b});
    relation("R3", "k0", {hidden, other});

    const CanvasSnapshot snapshot = load();
    ASSERT_EQ(snapshot.relationGroups.size(), 2);
    EXPECT_EQ(snapshot.relationGroups[0].group.id, "R1");
    EXPECT_EQ(snapshot.relationGroups[1].group.id, "R2");
    // All members, also those outside this space.
    EXPECT_EQ(snapshot.relationGroups[1].members.size(), 2);
}

TEST_F(SnapshotLoadingTest, ACardWithoutItsReferenceStaysWithoutFacts)
{
    const QString ref = addRef("/s/a.txt");
    queue->inDatabase([](Database &db) { db.execute("PRAGMA foreign_keys = OFF"); });
    // A damaged row, which no store writes: a card whose reference is gone.
    const QString card = newIdentifier();
    execute("INSERT INTO cards (id, session_id, file_ref_id, x, y) VALUES (?, ?, 'MISSING-REF', 0, 0)",
            {card, sessionId});
    addCard(ref);
    queue->inDatabase([](Database &db) { db.execute("PRAGMA foreign_keys = ON"); });

    const CanvasSnapshot snapshot = load();
    EXPECT_TRUE(ids(snapshot.cards).contains(card));
    EXPECT_FALSE(snapshot.refsById.contains("MISSING-REF"));
    const auto coordinator = open();
    EXPECT_EQ(coordinator->publisher().snapshot().cards.size(), 2);
}

// Files and their cards written between the load's read of the files and its read of the cards (an ingest landing
// in between) come with their files' facts.
TEST_F(SnapshotLoadingTest, ACardWrittenWithItsFileBetweenTheReadsComesWithItsFile)
{
    addCard(addRef("/s/a.txt"));
    static std::function<void()> between;
    QString late;
    between = [&] {
        late = addCard(addRef("/s/late.txt"));
        between = nullptr;
    };
    SnapshotPublisher::afterFilesReadForTests = [] {
        if (between)
            between();
    };
    const CanvasSnapshot snapshot = load();
    SnapshotPublisher::afterFilesReadForTests = nullptr;
    ASSERT_FALSE(late.isEmpty());
    const auto card = std::find_if(snapshot.cards.cbegin(), snapshot.cards.cend(),
                                   [&](const CardRecord &each) { return each.id == late; });
    ASSERT_NE(card, snapshot.cards.cend());
    ASSERT_TRUE(snapshot.refsById.contains(card->fileRefId));
    EXPECT_EQ(snapshot.refsById.value(card->fileRefId).currentPath, QStringLiteral("/s/late.txt"));
    EXPECT_EQ(snapshot.refsById.size(), 2);
}

TEST_F(SnapshotLoadingTest, UnknownSpaceOpensEmpty)
{
    addCard(addRef("/s/a.txt"));
    const auto coordinator = open({}, {}, "NO-SUCH-SPACE");
    EXPECT_TRUE(coordinator->publisher().snapshot().cards.isEmpty());
    EXPECT_TRUE(coordinator->publisher().snapshot().groups.isEmpty());
    EXPECT_FALSE(coordinator->editGate().isArchived());
}

// A row that cannot be decoded empties its part of the snapshot; the rest loads.
TEST_F(SnapshotLoadingTest, DamagedGroupRowEmptiesOnlyTheGroups)
{
    const QString ref = addRef("/s/a.txt");
    addCard(ref);
    const QString group = addGroup("plain");
    execute("UPDATE groups SET kind = 'no-such-kind' WHERE id = ?", {group});

    const CanvasSnapshot snapshot = load();
    EXPECT_TRUE(snapshot.groups.isEmpty());
    EXPECT_EQ(snapshot.cards.size(), 1);
    EXPECT_TRUE(snapshot.refsById.contains(ref));
}

TEST_F(SnapshotLoadingTest, CalendarMembersAreProjected)
{
    const QString calendar = addGroup("calendar", {}, QRectF(0, 0, 10, 10),
                                      R"({"stages":[],"calendar":{"mode":"month","weekStart":"2024-05-01"}})");
    const QString row = addGroup("plain", calendar);
    const QString card = addCard(addRef("/s/a.txt"), calendar, 999, 999);
    execute("UPDATE cards SET slot = '2024-05-03' WHERE id = ?", {card});

    const CanvasSnapshot snapshot = load();
    for (const GroupRecord &group : snapshot.groups) {
        if (group.id == row) {
            EXPECT_TRUE(group.isCalendarRow);
        }
    }
    ASSERT_EQ(snapshot.cards.size(), 1);
    EXPECT_FALSE(snapshot.cards[0].x == 999 && snapshot.cards[0].y == 999);
}

} // namespace
} // namespace zelvo::test
