// New files written onto a space in one transaction: which files get cards, the loose masonry block, the group placed
// below what the canvas shows, z-orders, and a space that is gone.

#include "kit/base/ids.h"
#include "kit/database/card_record.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/group_record.h"
#include "kit/database/record_persistence.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/import/ingest_placement.h"
#include "kit/store/session_store.h"
#include "kit/store/store_error.h"
#include "tests/support/expect_error.h"
#include "tests/support/qstring_printer.h"
#include "tests/support/space_builder.h"
#include "tests/support/temp_dir.h"

#include <QDateTime>
#include <QRectF>

#include <gtest/gtest.h>

#include <algorithm>

namespace zelvo {
namespace {

// Runs IngestPlacement::commit against a migrated database file holding one space. Staged records
// go in, and the tests read the stored rows back as well as the returned result.
class IngestPlacementTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        queue = DatabaseQueue::open(dir.filePath(QStringLiteral("db.sqlite")));
        DatabaseManager::migrator().migrate(*queue);
        spaceId = SessionStore(queue)
                      .createSession(QStringLiteral("Space"), {}, QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC))
                      .id;
    }

    /// Staged records of new files "f0" … in the work folder, each with the given aspect ratio.
    std::vector<FileRefRecord> staged(int count, std::optional<double> aspect = std::nullopt)
    {
        QStringList paths;
        // The counter grows with each file and across calls: two files are f0-0 and f1-1, and the
        // next call starts at f2-0. A repeated name would be the same file again, which gets no
        // second card.
        for (int i = 0; i < count; ++i)
            paths.append(dir.writeFile(QStringLiteral("files/f%1-%2.txt").arg(m_fileCounter++).arg(i), "x"));
        FileRefStore store(queue, spaceId);
        store.setVolumeUUIDLookup([](const QString &) { return std::optional<QString>(); });
        // Staging only builds records. The table file_refs stays empty until commit(), which the
        // last test relies on.
        std::vector<FileRefRecord> records = store.stageRecords(paths, FileRefStore::ImportScope::FilesOnly, {});
        for (FileRefRecord &record : records)
            record.aspectRatio = aspect;
        return records;
    }

    /// A card already on the canvas for a new file, loose or in a group.
    CardRecord addCard(QPointF at, qint64 z, CardRecord::DisplayMode mode = CardRecord::DisplayMode::Normal,
                       bool trashed = false, std::optional<QString> group = std::nullopt)
    {
        // commit() makes the card together with its file reference, and the UPDATE then forces
        // place, z-order, mode and group. The returned record was read before that UPDATE, so use
        // its ids and read the card again for the rest.
        const IngestPlacement::Result stored = IngestPlacement::commit(queue, spaceId, staged(1), {}, std::nullopt);
        CardRecord card = *cards().begin();
        for (const CardRecord &c : cards())
            if (c.id == stored.cardIds.first())
                card = c;
        queue->write([&](Database &db) {
            db.execute(QStringLiteral("UPDATE cards SET x = ?, y = ?, z_order = ?, display_mode = ?, group_id = ? "
                                      "WHERE id = ?"),
                       {at.x(), at.y(), z, cardDisplayModeRawValue(mode),
                        group ? SqlValue(*group) : SqlValue(), card.id});
            // Only the file's status changes. The card row stays, which lets a test have a card
            // that counts for z-order but not for placement.
            if (trashed)
                db.execute(QStringLiteral("UPDATE file_refs SET status = 'trashed' WHERE id = ?"), {card.fileRefId});
        });
        return card;
    }

    void addGroup(const QString &id, QRectF frame, qint64 z)
    {
        queue->write([&](Database &db) {
            zelvo::test::insertGroup(db, {.id = id, .space = spaceId, .name = id, .frame = frame, .zOrder = z});
        });
    }

    std::vector<CardRecord> cards() const
    {
        return queue->read([&](Database &db) {
            return fetchRecords<CardRecord>(db, QStringLiteral("SELECT * FROM cards WHERE session_id = ? ORDER BY rowid"),
                                            SqlArguments{spaceId});
        });
    }
    std::optional<CardRecord> card(const QString &id) const
    {
        return queue->read([&](Database &db) { return CardRecord::fetchOne(db, id); });
    }
    qint64 count(const char *table) const
    {
        return queue->read([&](Database &db) {
            return qint64(db.fetchTexts(QStringLiteral("SELECT id FROM %1").arg(QLatin1String(table)), {}).size());
        });
    }

    test::TempDir dir;
    std::shared_ptr<DatabaseQueue> queue;
    QString spaceId;
    int m_fileCounter = 0;
};

TEST_F(IngestPlacementTest, WhichFilesGetCards)
{
    // Nothing staged: nothing written.
    IngestPlacement::Result result = IngestPlacement::commit(queue, spaceId, {}, QPointF(), QStringLiteral("G"));
    EXPECT_TRUE(result.refIds.isEmpty());
    EXPECT_TRUE(result.cardIds.isEmpty());
    EXPECT_EQ(count("file_refs"), 0);

    // The same file twice: one card, its reference listed twice.
    std::vector<FileRefRecord> twice = staged(1);
    // Two equal records stand for one file that was given twice in the same import.
    twice.push_back(twice.front());
    result = IngestPlacement::commit(queue, spaceId, twice, QPointF(), std::nullopt);
    ASSERT_EQ(result.refIds.size(), 2);
    EXPECT_EQ(result.refIds[0], result.refIds[1]);
    EXPECT_EQ(result.cardIds.size(), 1);

    // Files that all have cards already (one of them inside a group): no card and no group, even with a name.
    addGroup(QStringLiteral("g"), QRectF(0, 0, 300, 300), 1);
    // Puts the only card into g, so that the next commit shows that a card inside a group counts
    // as the file's card.
    queue->write([&](Database &db) {
        db.execute(QStringLiteral("UPDATE cards SET group_id = 'g' WHERE id = ?"), {result.cardIds.first()});
    });
    const qint64 cardsBefore = count("cards");
    result = IngestPlacement::commit(queue, spaceId, twice, QPointF(), QStringLiteral("G"));
    EXPECT_EQ(result.refIds.size(), 2);
    EXPECT_TRUE(result.cardIds.isEmpty());
    EXPECT_FALSE(result.group);
    EXPECT_FALSE(result.beforeGrouping);
    EXPECT_EQ(count("cards"), cardsBefore);
    EXPECT_EQ(count("groups"), 1);
}

TEST_F(IngestPlacementTest, LooseCardsFormAMasonryAboveTheTop)
{
    // The old card is far from the drop point and has z 7. The new one lands exactly at (100, 200)
    // and takes 7 + 1 = 8, so the old card affects its z-order but not its place.
    addCard(QPointF(-500, -500), 7);
    const IngestPlacement::Result one = IngestPlacement::commit(queue, spaceId, staged(1), QPointF(100, 200), {});
    ASSERT_EQ(one.cardIds.size(), 1);
    const CardRecord placed = *card(one.cardIds.first());
    EXPECT_EQ(QPointF(placed.x, placed.y), QPointF(100, 200));
    EXPECT_EQ(placed.zOrder, 8);
    EXPECT_EQ(placed.displayMode, CardRecord::DisplayMode::Normal);
    EXPECT_FALSE(placed.groupId);

    // The column count follows the block's area: 27 cards in 5 columns, 28 in 6, 100 in 10.
    for (const auto &[n, columns] : {std::pair{27, 5}, std::pair{28, 6}, std::pair{100, 10}}) {
        // √27 is about 5.20 and √28 about 5.29, so no plain rounding of the root gives both 5 and
        // 6; these two counts pin down where the area rule steps.
        SCOPED_TRACE(n);
        const IngestPlacement::Result result = IngestPlacement::commit(queue, spaceId, staged(n), QPointF(0, 0), {});
        ASSERT_EQ(result.cardIds.size(), n);
        // Cards of one column share an exact x, so the number of different values is the number of
        // columns.
        QSet<double> xs;
        qint64 previousZ = -1;
        for (const QString &id : result.cardIds) {
            const CardRecord c = *card(id);
            xs.insert(c.x);
            EXPECT_GT(c.zOrder, previousZ);
            previousZ = c.zOrder;
        }
        EXPECT_EQ(xs.size(), columns);
    }
}

TEST_F(IngestPlacementTest, AGroupOnAnEmptyCanvasStartsAtTheOrigin)
{
    const IngestPlacement::Result result =
        IngestPlacement::commit(queue, spaceId, staged(1), QPointF(30, 50), QStringLiteral("Trip"));
    ASSERT_TRUE(result.group);
    ASSERT_TRUE(result.beforeGrouping);
    EXPECT_EQ(QRectF(result.group->x, result.group->y, result.group->w, result.group->h), QRectF(30, 50, 186, 201));
    EXPECT_EQ(result.group->name, QStringLiteral("Trip"));
    EXPECT_FALSE(result.group->collapsed);
    const CardRecord inside = *card(result.cardIds.first());
    EXPECT_EQ(inside.groupId, result.group->id);
    // Inset from the frame's corner (30, 50) by 12 across and 43 down.
    EXPECT_EQ(QPointF(inside.x, inside.y), QPointF(42, 93));
    EXPECT_EQ(inside.zOrder, 0);
    // The baseline holds the new card loose, at its loose place, and no group.
    ASSERT_EQ(result.beforeGrouping->cards.size(), 1);
    EXPECT_FALSE(result.beforeGrouping->cards.first().groupId);
    EXPECT_EQ(QPointF(result.beforeGrouping->cards.first().x, result.beforeGrouping->cards.first().y), QPointF(30, 50));
    EXPECT_TRUE(result.beforeGrouping->groups.isEmpty());
}

TEST_F(IngestPlacementTest, AGroupGoesBelowWhatTheCanvasShows)
{
    addGroup(QStringLiteral("left"), QRectF(-50, 100, 300, 200), 3);
    addCard(QPointF(400, 500), 4, CardRecord::DisplayMode::Preview); // 480 × 670: its bottom is 1170
    addCard(QPointF(-900, 5000), 5, CardRecord::DisplayMode::Normal, true); // its file is in the Trash
    // The drop point (9000, 9000) must have no effect, as the canvas is not empty. The group
    // "left" ends at 100 + 200 = 300 and the preview card at 500 + 670 = 1170, so the new group
    // starts 40 below the lower one, at 1210. Its x is the smaller left edge, min(-50, 400) = -50.
    // The card at (-900, 5000) would change both numbers, but its file is in the Trash.
    const IngestPlacement::Result result =
        IngestPlacement::commit(queue, spaceId, staged(24), QPointF(9000, 9000), QStringLiteral("Below"));
    ASSERT_TRUE(result.group);
    EXPECT_EQ(QPointF(result.group->x, result.group->y), QPointF(-50, 1210));
    EXPECT_FALSE(result.group->collapsed);
    // One above the new loose cards (5 + 24), which then start again from 0 inside.
    EXPECT_EQ(result.group->zOrder, 30);
    // The 5 in that sum comes from the card in the Trash, which counts for z-order though not for
    // position. Moving into the group renumbers the new cards 0 to 23.
    for (qsizetype i = 0; i < result.cardIds.size(); ++i)
        EXPECT_EQ(card(result.cardIds[i])->zOrder, i);
    // The baseline is from before the grouping: its only group is "left", and its cards are the
    // two old ones, the trashed one among them, plus the 24 new.
    EXPECT_EQ(result.beforeGrouping->groups.size(), 1);
    EXPECT_EQ(result.beforeGrouping->cards.size(), 2 + 24);

    // One file more than the 24 above and the group starts collapsed, so the limit lies between 24
    // and 25.
    const IngestPlacement::Result large =
        IngestPlacement::commit(queue, spaceId, staged(25), QPointF(), QStringLiteral("Large"));
    ASSERT_TRUE(large.group);
    EXPECT_TRUE(large.group->collapsed);
}

TEST_F(IngestPlacementTest, AGoneSpaceWritesNothing)
{
    // Staged while the space still exists; the deletion then falls between staging and commit().
    const std::vector<FileRefRecord> records = staged(2);
    queue->write([&](Database &db) { db.execute(QStringLiteral("DELETE FROM sessions WHERE id = ?"), {spaceId}); });
    test::expectThrowsExactly(
        [&] { IngestPlacement::commit(queue, spaceId, records, QPointF(), QStringLiteral("G")); },
        SessionStore::StoreError::sessionNotFound(spaceId));
    // Both tables must be empty: a reference left behind would show that part of the commit had
    // been kept after it failed.
    EXPECT_EQ(count("file_refs"), 0);
    EXPECT_EQ(count("cards"), 0);
}

} // namespace
} // namespace zelvo
