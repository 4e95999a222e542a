#pragma once

#include "kit/base/ids.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/session_record.h"
#include "kit/store/session_store.h"
#include "kit/store/store_error.h"
#include "tests/support/expect_error.h"
#include "tests/support/space_builder.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace zelvo::test {

/// Runs `body` and expects it to throw exactly `expected`.
inline void expectStoreError(const std::function<void()> &body, const SessionStore::StoreError &expected)
{
    expectThrowsExactly(body, expected);
}

/// A migrated in-memory database with a store over it, and small writers of the rows the store's operations meet.
class StoreFixture : public ::testing::Test
{
protected:
    void SetUp() override { DatabaseManager::migrator().migrate(*queue); }

    static QDateTime at(int minute)
    {
        return QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC).addSecs(qint64(minute) * 60);
    }

    QString createSpace(const QString &name, int minute = 0)
    {
        return store.createSession(name, {}, at(minute)).id;
    }

    /// A space with a chosen identifier (for tests where the text order of identifiers matters).
    QString insertSpace(const QString &id, const QString &name, int minute = 0)
    {
        SessionRecord record;
        record.id = id;
        record.name = name;
        record.createdAt = at(minute);
        queue->write([&](Database &db) { record.insert(db); });
        return id;
    }

    QString addRef(const std::optional<QString> &sessionId, const QString &path, const QString &status = "ok")
    {
        return spaces().ref({.space = sessionId, .path = path, .status = refStatusNamed(status)});
    }

    QString addCard(const QString &sessionId, const QString &refId, const std::optional<QString> &groupId = {})
    {
        return spaces().card({.space = sessionId, .ref = refId, .group = groupId});
    }

    QString addGroup(const QString &sessionId, const QString &action = "move",
                     const std::optional<QString> &destination = {})
    {
        return spaces().group(
            {.space = sessionId, .action = groupActionNamed(action), .suggestedDest = destination});
    }

    void addPlanItem(const QString &sessionId, const QString &refId)
    {
        const QString planId = newIdentifier();
        queue->write([&](Database &db) {
            db.execute("INSERT INTO plans (id, session_id, kind, status, created_at) VALUES (?, ?, 'organize', "
                       "'applied', ?)",
                       {planId, sessionId, at(0)});
            db.execute("INSERT INTO plan_items (id, plan_id, file_ref_id, op, from_path, to_path, status) "
                       "VALUES (?, ?, ?, 'move', '/a', '/b', 'done')",
                       {newIdentifier(), planId, refId});
        });
    }

    void addAssociation(const QString &sessionId, const QString &fromRefId, const QString &toRefId)
    {
        test::SpaceBuilder(queue).association(
            {.space = sessionId, .from = fromRefId, .to = toRefId, .createdAt = at(0)});
    }

    void addShelfItem(const QString &refId, const std::optional<QString> &sourceSessionId)
    {
        queue->write([&](Database &db) {
            db.execute("INSERT INTO shelf_items (id, file_ref_id, sort_order, added_at, source_session_id) "
                       "VALUES (?, ?, 0, ?, ?)",
                       {newIdentifier(), refId, at(0), sourceSessionId});
        });
    }

    /// The value of one column of one row, or nothing for NULL or no row.
    std::optional<QString> scalar(const QString &sql, const SqlArguments &arguments = {})
    {
        const std::optional<SqlValue> value = queue->read([&](Database &db) { return db.fetchScalar(sql, arguments); });
        if (!value || value->isNull())
            return std::nullopt;
        return value->toText();
    }

    qint64 count(const QString &sql, const SqlArguments &arguments = {})
    {
        return scalar(sql, arguments).value_or(QStringLiteral("0")).toLongLong();
    }

    /// Counts every change of a "sessions" row from now on, so that tests can tell "writes nothing".
    void countSessionWrites()
    {
        queue->inDatabase([](Database &db) {
            db.execute("CREATE TEMP TABLE IF NOT EXISTS session_writes (n INTEGER)");
            db.execute("CREATE TEMP TRIGGER IF NOT EXISTS count_session_writes AFTER UPDATE ON sessions "
                       "BEGIN INSERT INTO session_writes VALUES (1); END");
        });
    }
    qint64 sessionWrites() { return count("SELECT COUNT(*) FROM session_writes"); }

    /// The builder of rows over the test's database as it is now (a test may open another one in its set-up).
    SpaceBuilder spaces() const { return SpaceBuilder(queue); }

    std::shared_ptr<DatabaseQueue> queue = DatabaseQueue::openInMemory();
    SessionStore store{queue};
};

} // namespace zelvo::test
