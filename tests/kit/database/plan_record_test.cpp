/*
 * Checks that plans and plan items survive a trip through the database, that their enumerations
 * and folder lists are stored in the expected text, and that rows holding other forms are refused
 * on decoding. The fixture opens a database for each test and stores the session, file reference
 * and plan that items point to, so a test adds only its items. Valid records go in through insert
 * and come back through fetchOne, while storedRow shows the raw columns in between. Bad values are
 * tried inside a read: expectDecodingFails swaps one column of a fetched row and decodes the
 * result.
 */
#include "kit/database/database_error.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/plan_item_record.h"
#include "kit/database/plan_record.h"

#include "record_test_schema.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using test::recordTestDate;

class PlanRecordsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Parents go in first: the file reference and the plan both name session S, and the items
        // of the tests name plan P and file F.
        m_queue->write([&](Database &db) {
            test::insertTestSession(db, QStringLiteral("S"));
            test::insertTestFileRef(db, QStringLiteral("F"), QStringLiteral("S"));
            m_plan.insert(db);
        });
    }

    // The fetched row is dereferenced unchecked, so the query has to match a row.
    Row storedRow(const char *sql)
    {
        return *m_queue->read([&](Database &db) { return db.fetchOne(QString::fromLatin1(sql)); });
    }

    // The expression is SQL text, so a text value carries its own quotes, as in 'Apply', while
    // NULL stands bare. A table other than "plans" is decoded as plan items. An exception of
    // another type than RowDecodingError fails the test instead of passing for a refusal.
    void expectDecodingFails(const char *table, const char *column, const char *expression)
    {
        SCOPED_TRACE(std::string(column) + " := " + expression);
        EXPECT_THROW(m_queue->read([&](Database &db) {
            const Row row = test::fetchRowReplacing(db, QString::fromLatin1(table), QString::fromLatin1(column),
                                                    QString::fromLatin1(expression));
            if (QLatin1String(table) == QLatin1String("plans"))
                PlanRecord::fromRow(row);
            else
                PlanItemRecord::fromRow(row);
        }),
                     RowDecodingError);
    }

    PlanRecord m_plan{QStringLiteral("P"), QStringLiteral("S"), PlanRecord::Kind::Undo, PlanRecord::Status::RolledBack,
                      recordTestDate()};
    std::shared_ptr<DatabaseQueue> m_queue = test::openRecordTestDatabase();
};

TEST_F(PlanRecordsTest, PlanRoundTripsWithSnakeCaseStatus)
{
    EXPECT_EQ(m_queue->read([](Database &db) { return PlanRecord::fetchOne(db, QStringLiteral("P")); }), m_plan);
    // The raw text catches a misspelling shared by writer and reader, which the round trip above
    // would let through.
    EXPECT_EQ(storedRow("SELECT * FROM plans").text(u"status"), "rolled_back");
    EXPECT_EQ(storedRow("SELECT * FROM plans").text(u"kind"), "undo");

    for (const auto &[column, expression] :
         std::initializer_list<std::pair<const char *, const char *>>{{"status", "'rolledBack'"},
                                                                      {"status", "NULL"},
                                                                      {"kind", "'Apply'"},
                                                                      {"created_at", ""},
                                                                      {"session_id", "NULL"}})
        expectDecodingFails("plans", column, expression);
}

TEST_F(PlanRecordsTest, ItemRoundTripsWithAndWithoutOptionals)
{
    PlanItemRecord full;
    full.id = QStringLiteral("I1");
    full.planId = QStringLiteral("P");
    full.fileRefId = QStringLiteral("F");
    full.op = PlanItemRecord::Op::MoveRename;
    full.fromPath = QStringLiteral("/a/x.pdf");
    full.toPath = QStringLiteral("/b/y.pdf");
    full.status = PlanItemRecord::Status::Failed;
    full.error = QStringLiteral("磁盘已满");
    full.executedAt = recordTestDate(1'720'000'000'500);
    full.overwrite = true;
    full.trashedPath = QStringLiteral("/trash/x.pdf");
    full.createdDirs = QStringList{QStringLiteral("/b"), QStringLiteral("/b/sub")};

    // A copy of full keeps the plan, file reference and paths valid; the id has to change because
    // both items are stored side by side.
    PlanItemRecord bare = full;
    bare.id = QStringLiteral("I2");
    bare.op = PlanItemRecord::Op::Skip;
    bare.status = PlanItemRecord::Status::Pending;
    bare.error.reset();
    bare.executedAt.reset();
    bare.overwrite = false;
    bare.trashedPath.reset();
    bare.createdDirs.reset();

    m_queue->write([&](Database &db) {
        full.insert(db);
        bare.insert(db);
    });
    EXPECT_EQ(m_queue->read([&](Database &db) { return PlanItemRecord::fetchOne(db, full.id); }), full);
    EXPECT_EQ(m_queue->read([&](Database &db) { return PlanItemRecord::fetchOne(db, bare.id); }), bare);

    const Row fullRow = storedRow("SELECT * FROM plan_items WHERE id = 'I1'");
    EXPECT_EQ(fullRow.text(u"op"), "move_rename");
    // The comparison is exact to the character, including the JSON writer's escaped slashes: the
    // folder /b is stored as "\/b".
    EXPECT_EQ(fullRow.text(u"created_dirs"), R"(["\/b","\/b\/sub"])");
    EXPECT_EQ(fullRow.int64(u"overwrite"), 1);
    const Row bareRow = storedRow("SELECT * FROM plan_items WHERE id = 'I2'");
    // Absent optionals must be SQL NULL, not an empty text or an empty JSON list.
    for (const char *column : {"error", "executed_at", "trashed_path", "created_dirs"})
        EXPECT_TRUE(bareRow.value(QString::fromLatin1(column)).isNull()) << column;

    // An empty list is a value of its own, not an absent one.
    bare.createdDirs = QStringList{};
    m_queue->write([&](Database &db) { bare.update(db); });
    EXPECT_EQ(m_queue->read([&](Database &db) { return PlanItemRecord::fetchOne(db, bare.id); }), bare);
}

TEST_F(PlanRecordsTest, ItemDecodingFailures)
{
    PlanItemRecord item;
    item.id = QStringLiteral("I");
    item.planId = QStringLiteral("P");
    item.fileRefId = QStringLiteral("F");
    item.fromPath = item.toPath = QStringLiteral("/x");
    m_queue->write([&](Database &db) { item.insert(db); });
    // Matching is strict: 'moveRename' fails because the stored form is move_rename. The three
    // created_dirs cases cover an array with a number among its texts, JSON that is no array, and
    // text that is no JSON.
    for (const auto &[column, expression] : std::initializer_list<std::pair<const char *, const char *>>{
             {"status", "'skipped'"},
             {"op", "'moveRename'"},
             {"op", "NULL"},
             {"overwrite", ""},
             {"to_path", "NULL"},
             {"created_dirs", R"('["a",1]')"},
             {"created_dirs", R"('{"a":1}')"},
             {"created_dirs", "'not json'"},
             {"executed_at", "'now'"}})
        expectDecodingFails("plan_items", column, expression);
}

// Checks both directions of the mapping between enumerators and stored text. An unknown text gives
// an empty result instead of a default, and the enumerator's own spelling, Done, counts as
// unknown.
TEST_F(PlanRecordsTest, EnumerationTexts)
{
    EXPECT_EQ(planKindRawValue(PlanRecord::Kind::Export), "export");
    EXPECT_EQ(planStatusFromRawValue(u"rolled_back"), PlanRecord::Status::RolledBack);
    EXPECT_EQ(planItemOpFromRawValue(u"trash"), PlanItemRecord::Op::Trash);
    EXPECT_EQ(planItemStatusRawValue(PlanItemRecord::Status::Reverted), "reverted");
    EXPECT_FALSE(planItemStatusFromRawValue(u"Done"));
}

} // namespace
} // namespace zelvo
