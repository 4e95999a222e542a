/*
 * Compares the quick reading of file references and plan items with the records' own decoding, and
 * pins which stored forms make the quick read stop with an exception. Two generators build twelve
 * references and twelve items, a helper stores them in a fresh test database, and two collectors
 * run the reader and gather what its callbacks hand over. The agreement test ties quick read,
 * record decoding and generated values together, so both decoders cannot drift the same way
 * unnoticed. The failure tests change one row by SQL and expect the collectors to throw.
 */
#include "kit/database/database.h"
#include "kit/database/database_error.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/plan_item_record.h"
#include "kit/database/run_record_reader.h"

#include "record_test_schema.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace zelvo {
namespace {

/// References in every stored form a plan run meets: absent values, empty texts and blobs, text beyond ASCII and
/// beyond the 16-bit plane, extreme integers, each enumeration value.
std::vector<FileRefRecord> readerRefs()
{
    // The different moduli below spread absent, empty and extreme values over the twelve rows in
    // changing combinations, so a field read from a neighbouring column tends to show up as a
    // mismatch.
    const std::vector<FileRefRecord::Status> statuses{FileRefRecord::Status::Ok, FileRefRecord::Status::Trashed,
                                                      FileRefRecord::Status::Relocated};
    std::vector<FileRefRecord> refs;
    for (int i = 0; i < 12; ++i) {
        FileRefRecord ref;
        ref.id = QStringLiteral("REF-%1").arg(i);
        ref.sessionId = i % 4 == 3 ? std::nullopt : std::optional<QString>(QStringLiteral("S"));
        // The length 3 is needed because the literal starts with a zero byte; built without it,
        // the array would be empty. Rows 0, 5 and 10 carry no bytes at all.
        ref.bookmarkData = i % 5 == 0 ? QByteArray() : QByteArray("\x00\x01\xfe", 3) + QByteArray::number(i);
        // Absent is tested before the sign: rows 1, 5 and 9 have no inode, rows 0, 3 and 6 hold
        // -1, and the others 1000 + i. Row 9 is divisible by 3 too but stays absent.
        ref.inode = i % 4 == 1 ? std::nullopt : std::optional<qint64>(i % 3 == 0 ? -1 : 1000 + i);
        ref.deviceID = i % 6 == 0 ? std::numeric_limits<qint64>::min() : 2049;
        ref.volumeUUID = i % 3 == 0 ? std::nullopt : std::optional<QString>(QStringLiteral("VOL"));
        const QString name = i % 3 == 1 ? QStringLiteral("报告-%1.pdf").arg(i)
                             : i % 3 == 2 ? QStringLiteral("smile-\U0001F600-%1.png").arg(i)
                                          : QStringLiteral("file-%1.txt").arg(i);
        // Row 7 has a null string here. Qt compares null and empty strings as equal, so the round
        // trip holds when the path comes back as empty text.
        ref.originalPath = i == 7 ? QString() : QStringLiteral("/data/") + name;
        ref.currentPath = QStringLiteral("/now/") + name;
        ref.fileType = i % 2 ? FileType::Doc : FileType::Image;
        ref.status = statuses[size_t(i) % statuses.size()];
        ref.sizeBytes = i % 5 == 2 ? std::nullopt : std::optional<qint64>(std::numeric_limits<qint64>::max() - i);
        // Far above 2^53: a reader that passed this value through a double would lose the last
        // digits, since doubles near 1.7e18 lie 256 apart, and the rows would no longer differ by
        // i.
        ref.mtime = i == 4 ? std::nullopt : std::optional<qint64>(1'700'000'000'000'000'000 + i);
        // Thirds, fifths and the like have no exact binary form, and the records are compared for
        // equality, so the stored double must come back bit for bit.
        ref.aspectRatio = i % 2 ? std::nullopt : std::optional<double>(1.0 / (i + 1));
        ref.nativeMeta = i % 4 == 0 ? std::optional<QString>(QStringLiteral(R"({"k":"é"})")) : std::nullopt;
        ref.itemKind = i % 3 == 0 ? std::nullopt
                                  : std::optional<FileRefRecord::ItemKind>(i % 2 ? FileRefRecord::ItemKind::File
                                                                                 : FileRefRecord::ItemKind::Directory);
        refs.push_back(std::move(ref));
    }
    return refs;
}

std::vector<PlanItemRecord> readerItems()
{
    using Op = PlanItemRecord::Op;
    using Status = PlanItemRecord::Status;
    // Both lists have four entries and are indexed by i % 4, so an operation comes with the same
    // status each time: Move with Pending, Rename with Done, Trash with Failed, Skip with
    // Reverted.
    const std::vector<Op> ops{Op::Move, Op::Rename, Op::Trash, Op::Skip};
    const std::vector<Status> statuses{Status::Pending, Status::Done, Status::Failed, Status::Reverted};
    std::vector<PlanItemRecord> items;
    for (int i = 0; i < 12; ++i) {
        PlanItemRecord item;
        item.id = QStringLiteral("ITEM-%1").arg(i);
        item.planId = QStringLiteral("P");
        // Odd items point to R1 and even ones to R2; the test that removes R2 relies on this
        // split.
        item.fileRefId = i % 2 ? QStringLiteral("R1") : QStringLiteral("R2");
        item.op = ops[size_t(i) % ops.size()];
        const QString name = i % 3 == 1 ? QStringLiteral("报告-%1.pdf").arg(i)
                             : i % 3 == 2 ? QStringLiteral("smile-\U0001F600-%1.png").arg(i)
                                          : QStringLiteral("file-%1.txt").arg(i);
        item.fromPath = QStringLiteral("/src/") + name;
        item.toPath = i == 5 ? QString() : QStringLiteral("/dst/") + name;
        item.status = statuses[size_t(i) % statuses.size()];
        // Three cases must stay apart: no error (0, 3, 6, 9), an error with empty text (1, 7) and
        // a real message (the rest). Reading empty text as absent would break the comparison.
        item.error
            = i % 3 == 0 ? std::nullopt : std::optional<QString>(i % 6 == 1 ? QString() : QStringLiteral("被占用"));
        item.executedAt = i % 4 == 1 ? std::optional<QDateTime>(test::recordTestDate(qint64(i) * 1000)) : std::nullopt;
        item.overwrite = i % 5 == 3;
        // Rows 2, 6 and 10, the same ones that get the Trash operation above.
        item.trashedPath = i % 4 == 2 ? std::optional<QString>(QStringLiteral("/trash/files/") + name) : std::nullopt;
        // Rows 3 and 9 hold an empty list, rows 5 and 11 two folders, and the others no list, so
        // empty and absent must be told apart here as well.
        if (i % 6 == 3)
            item.createdDirs = QStringList{};
        else if (i % 6 == 5)
            item.createdDirs = QStringList{QStringLiteral("/dst/a"), QStringLiteral("/dst/a/图")};
        items.push_back(std::move(item));
    }
    return items;
}

std::shared_ptr<DatabaseQueue> readerDatabase()
{
    auto queue = test::openRecordTestDatabase();
    queue->write([](Database &db) {
        // Parents go in before children: the references need session S, and the items need plan P
        // and the references R1 and R2.
        test::insertTestSession(db, QStringLiteral("S"));
        test::insertTestFileRef(db, QStringLiteral("R1"), QStringLiteral("S"));
        test::insertTestFileRef(db, QStringLiteral("R2"), QStringLiteral("S"));
        test::insertTestPlan(db, QStringLiteral("P"), QStringLiteral("S"));
        FileRefRecord::insertAll(db, readerRefs());
        PlanItemRecord::insertAll(db, readerItems());
    });
    return queue;
}

// The default tail keeps R1 and R2 out, as their ids do not match 'REF-%', and leaves the
// generated rows in insertion order.
std::vector<FileRefRecord> quickRefs(Database &db, const QString &tail = QStringLiteral("WHERE id LIKE 'REF-%' "
                                                                                         "ORDER BY rowid"))
{
    std::vector<FileRefRecord> read;
    RunRecordReader::fileRefs(db, tail, {}, [&](FileRefRecord &&ref) { read.push_back(std::move(ref)); });
    return read;
}

std::vector<PlanItemRecord> quickItems(Database &db, std::vector<qint64> *rowIds = nullptr)
{
    std::vector<PlanItemRecord> read;
    // The row id arrives beside the item, not inside it; both are appended in the same callback,
    // so the two vectors share their indexes.
    RunRecordReader::planItems(db, QStringLiteral("WHERE plan_id = ? ORDER BY rowid"), {QStringLiteral("P")},
                               [&](PlanItemRecord &&item, qint64 rowId) {
                                   read.push_back(std::move(item));
                                   if (rowIds)
                                       rowIds->push_back(rowId);
                               });
    return read;
}

TEST(RunRecordReader, ReadsReferencesAndItemsAsTheRecordsDecodeThem)
{
    auto queue = readerDatabase();
    queue->read([](Database &db) {
        std::vector<FileRefRecord> expectedRefs;
        const QString all = QStringLiteral("SELECT * FROM file_refs WHERE id LIKE 'REF-%' ORDER BY rowid");
        for (const Row &row : db.fetchAll(all))
            expectedRefs.push_back(FileRefRecord::fromRow(row));
        ASSERT_EQ(expectedRefs.size(), readerRefs().size());
        EXPECT_EQ(quickRefs(db), expectedRefs);
        // Checks the reference side itself: without it, a value lost in storing would pass as long
        // as both readers lost it alike.
        EXPECT_EQ(expectedRefs, readerRefs());

        std::vector<PlanItemRecord> expectedItems;
        std::vector<qint64> expectedRowIds;
        // The star does not bring the implicit rowid along, so it is selected separately under a
        // name the row can be asked for.
        for (const Row &row : db.fetchAll(QStringLiteral("SELECT rowid AS r, * FROM plan_items ORDER BY rowid"))) {
            expectedItems.push_back(PlanItemRecord::fromRow(row));
            expectedRowIds.push_back(row.int64(u"r"));
        }
        std::vector<qint64> rowIds;
        EXPECT_EQ(quickItems(db, &rowIds), expectedItems);
        EXPECT_EQ(rowIds, expectedRowIds);
        EXPECT_EQ(expectedItems, readerItems());
    });
}

TEST(RunRecordReader, ReadsEachItemWithItsReferenceOrNoneWhenItHasNoRow)
{
    auto queue = readerDatabase();
    queue->inDatabase([](Database &db) {
        // Items of references "R1" and "R2"; "R2" loses its row without the cascade.
        db.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
        db.execute(QStringLiteral("DELETE FROM file_refs WHERE id = 'R2'"));
        // Switching enforcement back on does not recheck existing rows, so the items that name R2
        // stay behind with a dangling reference.
        db.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    });
    queue->read([](Database &db) {
        const FileRefRecord r1 = FileRefRecord::fromRow(
            *db.fetchOne(QStringLiteral("SELECT * FROM file_refs WHERE id = 'R1'")));
        std::vector<PlanItemRecord> items;
        std::vector<qint64> rowIds;
        // The parameters fill the placeholders in order: plan P, row ids above 2, at most 5 rows.
        // That gives ITEM-2 to ITEM-6, of which only 3 and 5 still have a reference. Items without
        // one must count towards the limit; dropping them would give 3, 5, 7, 9 and 11 instead.
        RunRecordReader::planItemsWithRefs(
            db, QStringLiteral("WHERE pi.plan_id = ? AND pi.rowid > ? ORDER BY pi.rowid LIMIT ?"),
            {QStringLiteral("P"), qint64(2), qint64(5)},
            [&](PlanItemRecord &&item, qint64 rowId, std::optional<FileRefRecord> &&ref) {
                if (item.fileRefId == QLatin1String("R1"))
                    EXPECT_EQ(ref, std::optional<FileRefRecord>(r1));
                else
                    EXPECT_FALSE(ref.has_value());
                items.push_back(std::move(item));
                rowIds.push_back(rowId);
            });
        std::vector<qint64> expectedRowIds;
        for (const Row &row : db.fetchAll(QStringLiteral("SELECT rowid AS r FROM plan_items WHERE plan_id = 'P' AND "
                                                         "rowid > 2 ORDER BY rowid LIMIT 5")))
            expectedRowIds.push_back(row.int64(u"r"));
        EXPECT_EQ(rowIds, expectedRowIds);
        ASSERT_EQ(items.size(), 5u);
        const std::vector<PlanItemRecord> all = readerItems();
        // Row ids start at 1 and the vector at 0, so row id 3 is index 2, and the range ends
        // before index 7.
        EXPECT_EQ(items, std::vector<PlanItemRecord>(all.begin() + 2, all.begin() + 7));
    });
}

TEST(RunRecordReader, LeavesEveryOtherStoredFormToTheRecords)
{
    // Forms the records accept or refuse by their own rules: the quick read neither guesses nor refuses, it
    // stops so the caller reads them through the record.
    struct Case
    {
        const char *what;
        const char *table;
        const char *change;
    };
    // The texts put into number columns are not numeric on purpose: integer affinity would turn
    // '12' into the integer 12, and nothing unusual would be left to read. Blobs are not converted
    // by affinity.
    const std::vector<Case> cases{
        {"an inode stored as text", "file_refs", "UPDATE file_refs SET inode = 'twelve' WHERE id = 'REF-2'"},
        {"an aspect ratio stored as text", "file_refs",
         "UPDATE file_refs SET aspect_ratio = 'wide' WHERE id = 'REF-3'"},
        {"an unknown status", "file_refs", "UPDATE file_refs SET status = 'gone away' WHERE id = 'REF-3'"},
        {"an unknown item kind", "file_refs", "UPDATE file_refs SET item_kind = 'pipe' WHERE id = 'REF-5'"},
        {"a path stored as a blob", "file_refs", "UPDATE file_refs SET current_path = x'2f61' WHERE id = 'REF-1'"},
        {"a bookmark stored as text", "file_refs", "UPDATE file_refs SET bookmark_data = 'abc' WHERE id = 'REF-1'"},
        {"an unknown operation", "plan_items", "UPDATE plan_items SET op = 'copy' WHERE id = 'ITEM-2'"},
        {"an overwrite flag stored as text", "plan_items",
         "UPDATE plan_items SET overwrite = 'yes' WHERE id = 'ITEM-2'"},
        {"a path stored as a blob", "plan_items", "UPDATE plan_items SET to_path = x'2f61' WHERE id = 'ITEM-3'"},
    };
    for (const Case &tried : cases) {
        SCOPED_TRACE(tried.what);
        // A new database for each case, so that a throw can only come from the one change made
        // here.
        auto queue = readerDatabase();
        queue->write([&](Database &db) { db.execute(QString::fromLatin1(tried.change)); });
        queue->read([&](Database &db) {
            if (QLatin1String(tried.table) == QLatin1String("file_refs"))
                EXPECT_THROW(quickRefs(db), RunRecordReader::Unusual);
            else
                EXPECT_THROW(quickItems(db), RunRecordReader::Unusual);
        });
    }
}

TEST(RunRecordReader, ADateOrFolderListThatDoesNotDecodeFailsAsTheRecordFails)
{
    auto queue = readerDatabase();
    queue->write([](Database &db) {
        // The value is text, as the column expects, but does not parse. That is an error in the
        // content rather than another stored form, so the type expected is RowDecodingError and
        // not Unusual.
        db.execute(QStringLiteral("UPDATE plan_items SET created_dirs = 'not json' WHERE id = 'ITEM-1'"));
    });
    queue->read([](Database &db) { EXPECT_THROW(quickItems(db), RowDecodingError); });
}

} // namespace
} // namespace zelvo
