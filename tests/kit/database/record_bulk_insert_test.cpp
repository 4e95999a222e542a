/*
 * Compares bulk inserts with one-by-one inserts of the same records, and checks that a bulk insert
 * that fails leaves no rows behind. The varied builders derive each field from the row index
 * through different remainders, so that absent, empty and extreme values fall in changing
 * combinations and in rows handled by different statement sizes. Each comparison fills two
 * databases with the same parent rows, one per method, and compares the raw contents of their
 * tables. The failure tests plant one bad row at a chosen position, expect the write to throw, and
 * then look for an empty table.
 */
#include "kit/database/card_record.h"
#include "kit/database/database_error.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/plan_item_record.h"
#include "kit/database/record_persistence.h"

#include "record_test_schema.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <vector>

namespace zelvo {
namespace {

/// Every column of every row of `table`, in the order the rows were inserted.
std::vector<std::vector<SqlValue>> tableContents(DatabaseQueue &queue, const QString &table)
{
    // Rows are compared as raw column values, so a difference that decoding would hide still
    // shows. Ordering by rowid makes the insertion order part of the comparison. The table name is
    // pasted into the SQL because a placeholder cannot stand for an identifier.
    return queue.read([&](Database &db) {
        std::vector<std::vector<SqlValue>> rows;
        for (const Row &row : db.fetchAll(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table))) {
            std::vector<SqlValue> values;
            for (int i = 0; i < row.columnCount(); ++i)
                values.push_back(row[i]);
            rows.push_back(std::move(values));
        }
        return rows;
    });
}

/// References whose fields take every form a column can hold: absent values, an empty and a null text, an empty
/// blob, text beyond ASCII (and beyond the 16-bit plane), the extremes of 64-bit integers.
std::vector<FileRefRecord> variedRefs(int count)
{
    std::vector<FileRefRecord> refs;
    for (int i = 0; i < count; ++i) {
        FileRefRecord ref;
        // Six padded digits keep the ids unique and equally long, as in REF-000003, and let a test
        // find a row's record by its index.
        ref.id = QStringLiteral("REF-%1").arg(i, 6, 10, QLatin1Char('0'));
        ref.sessionId = i % 7 == 3 ? std::nullopt : std::optional<QString>(QStringLiteral("S"));
        // The length 3 is required: the first byte is zero, and without a length the array would
        // end before it.
        ref.bookmarkData = i % 5 == 0 ? QByteArray() : QByteArray("\x00\x01\xfe", 3) + QByteArray::number(i);
        // Row 1 has no inode, row 2 has 1002 and row 18 has -1. Row 9 would qualify for -1 too,
        // but 9 % 4 is 1 and the absent case is tested first.
        ref.inode = i % 4 == 1 ? std::nullopt : std::optional<qint64>(i % 9 == 0 ? -1 : 1000 + i);
        ref.deviceID = i % 11 == 0 ? std::numeric_limits<qint64>::min() : 2049;
        ref.volumeUUID = i % 3 == 0 ? std::nullopt : std::optional<QString>(QStringLiteral("VOL-%1").arg(i % 2));
        const QString name = i % 6 == 2   ? QStringLiteral("报告-%1.pdf").arg(i)
                             : i % 6 == 4 ? QStringLiteral("smile-\U0001F600-%1.png").arg(i)
                                          : QStringLiteral("file-%1.txt").arg(i);
        // Row 5 has a null original path and row 6 an empty current path, two states that QString
        // tells apart although they compare equal.
        ref.originalPath = i % 8 == 5 ? QString() : QStringLiteral("/data/") + name;
        ref.currentPath = i % 8 == 6 ? QStringLiteral("") : QStringLiteral("/data/") + name;
        // Every value of each enumeration: their names are bound as literals.
        constexpr FileType types[] = {FileType::Image,     FileType::Doc,     FileType::Video, FileType::Audio,
                                      FileType::Installer, FileType::Archive, FileType::Other};
        constexpr FileRefRecord::Status statuses[] = {FileRefRecord::Status::Ok, FileRefRecord::Status::Relocated,
                                                      FileRefRecord::Status::Missing, FileRefRecord::Status::Excluded,
                                                      FileRefRecord::Status::Trashed};
        // Seven types and five statuses share no factor, so 35 consecutive rows go through every
        // pairing.
        ref.fileType = types[i % 7];
        ref.status = statuses[i % 5];
        ref.sizeBytes = i % 10 == 7 ? std::nullopt : std::optional<qint64>(std::numeric_limits<qint64>::max() - i);
        ref.mtime = 1'700'000'000'000'000'000 + i;
        // Fractions such as 1/3 in row 2 have no exact binary form, so a detour through shortened
        // decimal text would show up as a difference.
        ref.aspectRatio = i % 2 ? std::nullopt : std::optional<double>(1.0 / (i + 1));
        ref.nativeMeta = i % 13 == 0 ? std::optional<QString>(QStringLiteral(R"({"k":"é"})")) : std::nullopt;
        ref.itemKind = i % 4 == 0 ? std::nullopt
                                  : std::optional<FileRefRecord::ItemKind>(i % 4 == 2 ? FileRefRecord::ItemKind::Directory
                                                                                      : FileRefRecord::ItemKind::File);
        refs.push_back(std::move(ref));
    }
    return refs;
}

// Card i points to refs[i], so those references must be stored before the cards. Session S and
// group G must exist as well; parentsDatabase supplies both.
std::vector<CardRecord> variedCards(const std::vector<FileRefRecord> &refs)
{
    std::vector<CardRecord> cards;
    for (size_t i = 0; i < refs.size(); ++i) {
        CardRecord card;
        card.id = QStringLiteral("CARD-%1").arg(i, 6, 10, QLatin1Char('0'));
        card.sessionId = QStringLiteral("S");
        card.fileRefId = refs[i].id;
        card.groupId = i % 5 == 1 ? std::optional<QString>(QStringLiteral("G")) : std::nullopt;
        card.x = 76.5 + double(i);
        card.y = -80.25 * double(i);
        card.zOrder = qint64(i) + 1;
        card.displayMode = i % 2 ? CardRecord::DisplayMode::Preview : CardRecord::DisplayMode::Normal;
        card.slot = i % 3 == 2 ? std::optional<QString>(QStringLiteral("lane")) : std::nullopt;
        card.slotOrder = qint64(i % 4);
        // Uses the same remainder as the slot above, so a card has an entry date exactly when it
        // has a slot.
        card.slotEnteredAt = i % 3 == 2 ? std::optional<QDateTime>(test::recordTestDate(qint64(i) * 1000)) : std::nullopt;
        cards.push_back(std::move(card));
    }
    return cards;
}

std::shared_ptr<DatabaseQueue> parentsDatabase()
{
    std::shared_ptr<DatabaseQueue> queue = test::openRecordTestDatabase();
    queue->write([](Database &db) {
        test::insertTestSession(db, QStringLiteral("S"));
        test::insertTestGroup(db, QStringLiteral("G"), QStringLiteral("S"));
    });
    return queue;
}

// Counts around the sizes the inserts are cut into (statements of 256, 16 and 1 rows).
TEST(RecordBulkInsert, StoresTheRowsOneByOneInsertsStoreInTheirOrder)
{
    // 275 rows split into one statement of 256, one of 16 and three single rows; 600 into two of
    // 256, five of 16 and eight singles. 255 stays just below the large size and needs fifteen of
    // 16 plus fifteen singles. With 0, both calls must accept an empty list.
    for (const int count : {0, 1, 15, 16, 17, 255, 256, 257, 256 + 16 + 3, 600}) {
        SCOPED_TRACE(count);
        const std::vector<FileRefRecord> refs = variedRefs(count);
        const std::vector<CardRecord> cards = variedCards(refs);
        const auto single = parentsDatabase();
        single->write([&](Database &db) {
            for (const FileRefRecord &ref : refs)
                ref.insert(db);
            for (const CardRecord &card : cards)
                card.insert(db);
        });
        const auto bulk = parentsDatabase();
        bulk->write([&](Database &db) {
            FileRefRecord::insertAll(db, refs);
            CardRecord::insertAll(db, cards);
        });
        const auto expectedRefs = tableContents(*single, QStringLiteral("file_refs"));
        // Without this check, two tables that both stayed empty would compare as equal.
        ASSERT_EQ(expectedRefs.size(), size_t(count));
        EXPECT_EQ(tableContents(*bulk, QStringLiteral("file_refs")), expectedRefs);
        EXPECT_EQ(tableContents(*bulk, QStringLiteral("cards")), tableContents(*single, QStringLiteral("cards")));
        // An empty list has no last element, so back() may not be called for count 0.
        if (count > 0) {
            const FileRefRecord read = *bulk->read([&](Database &db) { return FileRefRecord::fetchOne(db, refs.back().id); });
            EXPECT_EQ(read, refs.back());
        }
    }
}

TEST(RecordBulkInsert, AFailingRowLeavesNothingOfTheTransaction)
{
    // The duplicate sits in a later statement than rows already stored by the same call.
    std::vector<FileRefRecord> refs = variedRefs(300);
    // 300 rows split into 256, two times 16 and twelve singles. Row 290 is therefore the third
    // single row, while row 3, whose id it repeats, belongs to the first statement.
    refs[290].id = refs[3].id;
    const auto queue = parentsDatabase();
    EXPECT_THROW(queue->write([&](Database &db) { FileRefRecord::insertAll(db, refs); }), DatabaseError);
    EXPECT_TRUE(tableContents(*queue, QStringLiteral("file_refs")).empty());

    // A card of an unknown reference fails its foreign key.
    std::vector<FileRefRecord> good = variedRefs(40);
    std::vector<CardRecord> cards = variedCards(good);
    // With 40 cards, row 37 comes after two statements of 16, among the single rows. The
    // references are valid, but they share the write with the bad card and must vanish with it.
    cards[37].fileRefId = QStringLiteral("NO-SUCH-REF");
    EXPECT_THROW(queue->write([&](Database &db) {
        FileRefRecord::insertAll(db, good);
        CardRecord::insertAll(db, cards);
    }),
                 DatabaseError);
    EXPECT_TRUE(tableContents(*queue, QStringLiteral("file_refs")).empty());
    EXPECT_TRUE(tableContents(*queue, QStringLiteral("cards")).empty());
}

/// Plan items whose optional fields take every form: absent and present error, date, Trash place and created
/// folders (an empty list, several, text beyond ASCII), every operation and status, both overwrite values.
std::vector<PlanItemRecord> variedPlanItems(int count)
{
    constexpr PlanItemRecord::Op ops[] = {PlanItemRecord::Op::Move, PlanItemRecord::Op::Rename,
                                          PlanItemRecord::Op::MoveRename, PlanItemRecord::Op::Skip,
                                          PlanItemRecord::Op::Trash};
    constexpr PlanItemRecord::Status statuses[] = {PlanItemRecord::Status::Pending, PlanItemRecord::Status::Done,
                                                   PlanItemRecord::Status::Failed, PlanItemRecord::Status::Reverted};
    std::vector<PlanItemRecord> items;
    for (int i = 0; i < count; ++i) {
        PlanItemRecord item;
        item.id = QStringLiteral("ITEM-%1").arg(i, 6, 10, QLatin1Char('0'));
        item.planId = QStringLiteral("P");
        item.fileRefId = i % 2 ? QStringLiteral("R1") : QStringLiteral("R2");
        // Five operations against four statuses give all twenty pairings within twenty consecutive
        // rows.
        item.op = ops[i % 5];
        const QString name = i % 4 == 1 ? QStringLiteral("报告-%1.pdf").arg(i)
                             : i % 4 == 3 ? QStringLiteral("smile-\U0001F600-%1.png").arg(i)
                                          : QStringLiteral("file-%1.txt").arg(i);
        item.fromPath = QStringLiteral("/src/") + name;
        // Row 4 has a null target path. Since a NULL in to_path is refused on decoding, it has to
        // be stored as a text for the item to be read back.
        item.toPath = i % 9 == 4 ? QString() : QStringLiteral("/dst/") + name;
        item.status = statuses[i % 4];
        // Row 0 has no error, row 1 has one that is present but a null string, and row 2 has a
        // text. Row 1 must come back as present, so it may not collapse into the absent case.
        item.error = i % 3 == 0 ? std::nullopt : std::optional<QString>(i % 6 == 1 ? QString() : QStringLiteral("被占用"));
        item.executedAt = i % 5 == 2 ? std::optional<QDateTime>(test::recordTestDate(qint64(i) * 1000)) : std::nullopt;
        item.overwrite = i % 7 == 3;
        item.trashedPath = i % 8 == 5 ? std::optional<QString>(QStringLiteral("/trash/files/") + name) : std::nullopt;
        // Row 6 gets an empty list and row 8 two folders; the other remainders leave the field
        // absent.
        if (i % 10 == 6)
            item.createdDirs = QStringList{};
        else if (i % 10 == 8)
            item.createdDirs = QStringList{QStringLiteral("/dst/a"), QStringLiteral("/dst/a/图")};
        items.push_back(std::move(item));
    }
    return items;
}

// Supplies the parents that variedPlanItems refers to: plan P and the references R1 and R2, with
// session S stored ahead of them because they name it.
std::shared_ptr<DatabaseQueue> planParentsDatabase()
{
    std::shared_ptr<DatabaseQueue> queue = test::openRecordTestDatabase();
    queue->write([](Database &db) {
        test::insertTestSession(db, QStringLiteral("S"));
        test::insertTestFileRef(db, QStringLiteral("R1"), QStringLiteral("S"));
        test::insertTestFileRef(db, QStringLiteral("R2"), QStringLiteral("S"));
        test::insertTestPlan(db, QStringLiteral("P"), QStringLiteral("S"));
    });
    return queue;
}

TEST(RecordBulkInsert, PlanItemsAreStoredAsOneByOneInsertsStoreThem)
{
    for (const int count : {1, 15, 16, 17, 255, 256, 257, 256 + 16 + 3}) {
        SCOPED_TRACE(count);
        const std::vector<PlanItemRecord> items = variedPlanItems(count);
        const auto single = planParentsDatabase();
        single->write([&](Database &db) {
            for (const PlanItemRecord &item : items)
                item.insert(db);
        });
        const auto bulk = planParentsDatabase();
        bulk->write([&](Database &db) { PlanItemRecord::insertAll(db, items); });
        const auto expected = tableContents(*single, QStringLiteral("plan_items"));
        ASSERT_EQ(expected.size(), size_t(count));
        EXPECT_EQ(tableContents(*bulk, QStringLiteral("plan_items")), expected);
        // Equal tables only show that both ways of inserting agree. Reading each item back also
        // shows that what they stored decodes to the original.
        for (const PlanItemRecord &item : items) {
            const std::optional<PlanItemRecord> read
                = bulk->read([&](Database &db) { return PlanItemRecord::fetchOne(db, item.id); });
            // Stops the test before an absent item is dereferenced.
            ASSERT_TRUE(read);
            EXPECT_EQ(*read, item);
        }
    }
}

TEST(RecordBulkInsert, AFailingPlanItemLeavesNoItem)
{
    const struct
    {
        const char *what;
        // A plain function pointer is enough because the lambdas below capture nothing; each
        // damages the list it is handed.
        void (*spoil)(std::vector<PlanItemRecord> &);
    } cases[] = {
        {"an id used twice, in a later statement", [](std::vector<PlanItemRecord> &items) { items[260].id = items[2].id; }},
        {"an unknown reference, in the first statement", [](std::vector<PlanItemRecord> &items) { items[250].fileRefId = QStringLiteral("NO"); }},
        {"an unknown plan in the last single row", [](std::vector<PlanItemRecord> &items) { items.back().planId = QStringLiteral("NO"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // 274 items split into 256, 16 and two singles, so item 260 lies in the second statement,
        // item 250 in the first and the last item in the second single row. The indexes in the
        // cases depend on this count. List and database are built anew for each case, so no damage
        // carries over.
        std::vector<PlanItemRecord> items = variedPlanItems(256 + 16 + 2);
        c.spoil(items);
        const auto queue = planParentsDatabase();
        EXPECT_THROW(queue->write([&](Database &db) { PlanItemRecord::insertAll(db, items); }), DatabaseError);
        EXPECT_TRUE(tableContents(*queue, QStringLiteral("plan_items")).empty());
    }
}

TEST(RecordBulkInsert, RowsThatBindOtherThanOneValuePerColumnAreRefused)
{
    const auto queue = parentsDatabase();
    // The table has no constraints, so a refusal must come from the count of bound values and not
    // from the schema. It is created in a write of its own, which the failing writes below cannot
    // undo.
    queue->write([](Database &db) { db.execute(QStringLiteral("CREATE TABLE probe (a INTEGER, b TEXT)")); });
    const struct
    {
        std::size_t row;
        // 20 rows split into one statement of 16 and four singles. Rows 0 and 5 thus test the
        // shared statement with no value and with one too many, rows 18 and 19 the single
        // statements with one too few and one too many.
        int values;
    } cases[] = {{18, 1}, {5, 3}, {19, 3}, {0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_THROW(queue->write([&](Database &db) {
            record_persistence::insertRows(db, QStringLiteral("probe"), {QStringLiteral("a"), QStringLiteral("b")}, 20,
                                           [&](std::size_t index, record_persistence::RowBinder &row) {
                                               // Only the chosen row binds a wrong number; the
                                               // others bind two values, one for each column. The
                                               // count matters because SQLite takes an unbound
                                               // placeholder as NULL, which would let a short row
                                               // pass unnoticed.
                                               const int values = index == c.row ? c.values : 2;
                                               for (int i = 0; i < values; ++i)
                                                   row << qint64(i);
                                           });
        }),
                     std::exception);
        // The queue is shared by all cases, so an empty table here is also the starting point of
        // the next one.
        EXPECT_TRUE(tableContents(*queue, QStringLiteral("probe")).empty());
    }
}

} // namespace
} // namespace zelvo
