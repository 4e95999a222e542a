#pragma once

#include "kit/base/ids.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/session_record.h"

#include <QDateTime>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace zelvo::test {

/// A migrated in-memory database with writers of the spaces and file references that relations point at.
class RelationFixture : public ::testing::Test
{
protected:
    void SetUp() override { DatabaseManager::migrator().migrate(*queue); }

    static QDateTime at(int minute)
    {
        return QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC).addSecs(qint64(minute) * 60);
    }

    QString addSpace(const QString &name = QStringLiteral("Space"))
    {
        const QString id = newIdentifier();
        SessionRecord record;
        record.id = id;
        record.name = name;
        record.createdAt = at(0);
        queue->write([&](Database &db) { record.insert(db); });
        return id;
    }

    /// A file reference with a chosen id (tests where the order of ids matters) or a new one.
    QString addRef(const QString &path, const std::optional<QString> &id = std::nullopt,
                   const std::optional<QString> &sessionId = std::nullopt)
    {
        const QString refId = id.value_or(newIdentifier());
        queue->write([&](Database &db) {
            db.execute("INSERT INTO file_refs (id, session_id, bookmark_data, original_path, current_path, file_type, "
                       "status) VALUES (?, ?, x'00', ?, ?, 'doc', 'ok')",
                       {refId, sessionId, path, path});
        });
        return refId;
    }

    QStringList addRefs(int count, const QString &prefix = QStringLiteral("R"))
    {
        QStringList ids;
        queue->write([&](Database &db) {
            for (int i = 0; i < count; ++i) {
                const QString id = QStringLiteral("%1%2").arg(prefix).arg(i, 6, 10, QLatin1Char('0'));
                const QString path = QStringLiteral("/files/%1").arg(id);
                db.execute("INSERT INTO file_refs (id, bookmark_data, original_path, current_path, file_type, "
                           "status) VALUES (?, x'00', ?, ?, 'doc', 'ok')",
                           {id, path, path});
                ids.append(id);
            }
        });
        return ids;
    }

    void deleteRef(const QString &id)
    {
        queue->write([&](Database &db) { db.execute("DELETE FROM file_refs WHERE id = ?", {id}); });
    }

    std::optional<QString> scalar(const QString &sql, const SqlArguments &arguments = {})
    {
        return queue->read([&](Database &db) -> std::optional<QString> {
            const std::optional<SqlValue> value = db.fetchScalar(sql, arguments);
            if (!value || value->isNull())
                return std::nullopt;
            return value->toText();
        });
    }

    int count(const QString &table)
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table)->toInt();
    }

    std::shared_ptr<DatabaseQueue> queue = DatabaseQueue::openInMemory();
};

} // namespace zelvo::test
