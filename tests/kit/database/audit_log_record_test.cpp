/*
 * Checks how audit events are stored, read back and removed with the rows they refer to, using a
 * test database with the record schema. The fixture first creates session S and plan P, because
 * events point to them, and tests then write through the queue and read in separate calls. Two
 * kinds of rule are covered: those the table keeps (ids, nulls, what a deletion does to events)
 * and those of row decoding, which throws when a required column is unusable.
 */
#include "kit/database/audit_log_record.h"
#include "kit/database/database_error.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/record_persistence.h"

#include "record_test_schema.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using test::recordTestDate;

class AuditLogRecordTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_queue->write([](Database &db) {
            test::insertTestSession(db, QStringLiteral("S"));
            test::insertTestPlan(db, QStringLiteral("P"), QStringLiteral("S"));
        });
    }

    // Takes the record by value, because inserting fills in its id. Callers pass nullopt as the id
    // and must use the returned copy to learn the one assigned.
    AuditLogRecord insert(AuditLogRecord record)
    {
        m_queue->write([&](Database &db) { record.insert(db); });
        return record;
    }

    // GoogleTest builds a new fixture object for each test, so each opens its database anew before
    // SetUp runs.
    std::shared_ptr<DatabaseQueue> m_queue = test::openRecordTestDatabase();
};

// The row with the highest id is deleted before the third insert. If a new id were just the
// largest one left plus one, ids 1 and 2 with 2 deleted would give 2 again, and an old reference
// could then point to a different event.
TEST_F(AuditLogRecordTest, InsertAssignsIncreasingIdentifiersNeverReused)
{
    const AuditLogRecord first = insert({std::nullopt, QStringLiteral("S"), std::nullopt,
                                         QStringLiteral("session_created"), std::nullopt, recordTestDate()});
    const AuditLogRecord second = insert({std::nullopt, QStringLiteral("S"), QStringLiteral("P"),
                                          QStringLiteral("plan_applied"), QStringLiteral(R"({"moved":2})"),
                                          recordTestDate(1'800'000'000'000)});
    ASSERT_TRUE(first.id);
    ASSERT_TRUE(second.id);
    EXPECT_GT(*second.id, *first.id);
    EXPECT_EQ(m_queue->read([&](Database &db) { return AuditLogRecord::fetchOne(db, *first.id); }), first);
    EXPECT_EQ(m_queue->read([&](Database &db) { return AuditLogRecord::fetchOne(db, *second.id); }), second);

    m_queue->write([&](Database &db) { db.execute(QStringLiteral("DELETE FROM audit_log WHERE id = ?"), {*second.id}); });
    const AuditLogRecord third = insert(
        {std::nullopt, QStringLiteral("S"), std::nullopt, QStringLiteral("archived"), std::nullopt, recordTestDate()});
    EXPECT_GT(*third.id, *second.id);
}

TEST_F(AuditLogRecordTest, AbsentPlanAndDetailAreNull)
{
    const AuditLogRecord event = insert(
        {std::nullopt, QStringLiteral("S"), std::nullopt, QStringLiteral("reactivated"), std::nullopt, recordTestDate()});
    // Reads the raw row instead of an AuditLogRecord, since only this shows that absent values are
    // stored as NULL and not as empty text, and that the time is stored as text with milliseconds.
    const Row row = *m_queue->read([](Database &db) { return db.fetchOne(QStringLiteral("SELECT * FROM audit_log")); });
    EXPECT_TRUE(row.value(u"plan_id").isNull());
    EXPECT_TRUE(row.value(u"detail").isNull());
    EXPECT_EQ(row.text(u"ts"), "2024-06-10 06:13:20.123");
}

// An event outlives its plan but not its session: deleting the plan only clears planId, while
// deleting the session removes the event. The plan has to go first, as no event would be left to
// look at otherwise.
TEST_F(AuditLogRecordTest, FollowsItsPlanAndSpace)
{
    const AuditLogRecord event = insert(
        {std::nullopt, QStringLiteral("S"), QStringLiteral("P"), QStringLiteral("plan_applied"), std::nullopt,
         recordTestDate()});
    m_queue->write([](Database &db) { db.execute(QStringLiteral("DELETE FROM plans")); });
    const auto afterPlan = m_queue->read([&](Database &db) { return AuditLogRecord::fetchOne(db, *event.id); });
    ASSERT_TRUE(afterPlan);
    EXPECT_FALSE(afterPlan->planId);

    m_queue->write([](Database &db) { db.execute(QStringLiteral("DELETE FROM sessions")); });
    EXPECT_FALSE(m_queue->read([&](Database &db) { return AuditLogRecord::fetchOne(db, *event.id); }));
}

TEST_F(AuditLogRecordTest, RequiredColumnsFailWhenMissing)
{
    // The row gives the query something to return; each case below then swaps one column's value
    // while reading it.
    insert({std::nullopt, QStringLiteral("S"), std::nullopt, QStringLiteral("e"), std::nullopt, recordTestDate()});
    for (const auto &[columnBound, expressionBound] : std::initializer_list<std::pair<const char *, const char *>>{
             {"event", "NULL"}, {"ts", ""}, {"ts", "'whenever'"}, {"session_id", "NULL"}}) {
        // Before C++20 a lambda can't capture structured bindings, so plain references are made
        // for the one below.
        const auto &column = columnBound;
        const auto &expression = expressionBound;
        SCOPED_TRACE(std::string(column) + " := " + expression);
        EXPECT_THROW(m_queue->read([&](Database &db) {
            return AuditLogRecord::fromRow(test::fetchRowReplacing(db, QStringLiteral("audit_log"),
                                                                   QString::fromLatin1(column),
                                                                   QString::fromLatin1(expression)));
        }),
                     RowDecodingError);
    }
}

TEST_F(AuditLogRecordTest, FetchRecordsDecodesEveryRowOrFails)
{
    // The events share one date, so the query sorts by id to make the order certain; events[2] is
    // then e2.
    for (int i = 0; i < 3; ++i)
        insert({std::nullopt, QStringLiteral("S"), std::nullopt, QStringLiteral("e%1").arg(i), std::nullopt,
                recordTestDate()});
    const auto events = m_queue->read([](Database &db) {
        return fetchRecords<AuditLogRecord>(db, QStringLiteral("SELECT * FROM audit_log WHERE session_id = ? ORDER BY id"),
                                            SqlArguments{QStringLiteral("S")});
    });
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].event, "e2");

    // The query leaves out ts, which is required. The whole fetch must fail instead of returning
    // records with a made-up time or skipping rows.
    EXPECT_THROW(m_queue->read([](Database &db) {
        return fetchRecords<AuditLogRecord>(db, QStringLiteral("SELECT id, session_id, event, detail FROM audit_log"));
    }),
                 RowDecodingError);
}

} // namespace
} // namespace zelvo
