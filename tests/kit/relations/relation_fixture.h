#pragma once

#include "kit/base/ids.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/session_record.h"
#include "tests/support/space_builder.h"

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
        return spaces().space({.name = name, .createdAt = at(0)});
    }

    /// A file reference with a chosen id (tests where the order of ids matters) or a new one.
    QString addRef(const QString &path, const std::optional<QString> &id = std::nullopt,
                   const std::optional<QString> &sessionId = std::nullopt)
    {
        return spaces().ref({.id = id.value_or(QString()), .space = sessionId, .path = path});
    }

    QStringList addRefs(int count, const QString &prefix = QStringLiteral("R"))
    {
        QStringList ids;
        queue->write([&](Database &db) {
            for (int i = 0; i < count; ++i) {
                const QString id = QStringLiteral("%1%2").arg(prefix).arg(i, 6, 10, QLatin1Char('0'));
                const QString path = QStringLiteral("/files/%1").arg(id);
                insertRef(db, {.id = id, .path = path});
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

    /// The builder of rows over the test's database as it is now (a test may open another one in its set-up).
    SpaceBuilder spaces() const { return SpaceBuilder(queue); }

    std::shared_ptr<DatabaseQueue> queue = DatabaseQueue::openInMemory();
};

} // namespace zelvo::test
