/*
 * Brings a database forward by running registered migration bodies in list order and recording
 * each one's identifier. migrate() finds the target, creates the bookkeeping table and reads the
 * recorded identifiers, refuses any it does not know, then hands each missing step to
 * runMigration(). Every step commits separately, so a failure keeps the steps before it and a
 * later call resumes from there.
 */
#include "kit/database/database_migrator.h"

#include "kit/database/database_error.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/startup_reason_text.h"

#include <QtGlobal>

#include <sqlite3.h>

#include <algorithm>

namespace zelvo {

namespace {

const QString kCreateBookkeeping =
    QStringLiteral("CREATE TABLE IF NOT EXISTS grdb_migrations (identifier TEXT NOT NULL PRIMARY KEY)");

} // namespace

void DatabaseMigrator::registerMigration(const QString &identifier, Body body)
{
    const bool duplicate = std::any_of(m_migrations.begin(), m_migrations.end(),
                                       [&](const Migration &m) { return m.identifier == identifier; });
    if (duplicate)
        throw DatabaseError(-1, QStringLiteral("migration registered twice: ") + identifier);
    m_migrations.push_back({identifier, std::move(body)});
}

QStringList DatabaseMigrator::identifiers() const
{
    QStringList result;
    for (const Migration &migration : m_migrations)
        result.append(migration.identifier);
    return result;
}

QSet<QString> DatabaseMigrator::appliedIdentifiers(Database &db) const
{
    if (!db.tableExists(QStringLiteral("grdb_migrations")))
        return {};
    const QStringList applied = db.fetchTexts(QStringLiteral("SELECT identifier FROM grdb_migrations"));
    return QSet<QString>(applied.begin(), applied.end());
}

bool DatabaseMigrator::hasCompletedMigrations(Database &db) const
{
    const QSet<QString> applied = appliedIdentifiers(db);
    // An empty migrator counts as complete, and recorded identifiers it does not know make no
    // difference here.
    return std::all_of(m_migrations.begin(), m_migrations.end(),
                       [&](const Migration &m) { return applied.contains(m.identifier); });
}

void DatabaseMigrator::migrate(DatabaseQueue &queue) const
{
    if (m_migrations.empty())
        return;
    migrate(queue, m_migrations.back().identifier);
}

void DatabaseMigrator::migrate(DatabaseQueue &queue, const QString &target) const
{
    const auto targetIt = std::find_if(m_migrations.begin(), m_migrations.end(),
                                       [&](const Migration &m) { return m.identifier == target; });
    if (targetIt == m_migrations.end())
        throw DatabaseError(-1, DatabaseManager::startupReasonText(QT_TRANSLATE_NOOP("Kit", "未知的数据库迁移：%@"), {target}));

    const QSet<QString> applied = queue.write([&](Database &db) {
        db.execute(kCreateBookkeeping);
        return appliedIdentifiers(db);
    });

    // A database migrated by a build that knows more migrations than this one has a schema we cannot vouch for.
    QStringList unknown;
    for (const QString &identifier : applied) {
        const bool known = std::any_of(m_migrations.begin(), m_migrations.end(),
                                       [&](const Migration &m) { return m.identifier == identifier; });
        if (!known)
            unknown.append(identifier);
    }
    if (!unknown.isEmpty()) {
        // QSet iterates in no fixed order; sorting gives the same message on each run.
        unknown.sort();
        throw DatabaseError(-1, DatabaseManager::startupReasonText(QT_TRANSLATE_NOOP("Kit", "数据库包含本版本无法识别的迁移：%@"),
                                                  {unknown.join(QStringLiteral(", "))}));
    }

    // The end is one past the target, so the target itself runs. With v1, v2 and v3 registered, v1
    // recorded and v2 as target, only v2 runs. A gap before the target is filled even when later
    // migrations are recorded.
    for (auto it = m_migrations.begin(); it != targetIt + 1; ++it) {
        if (!applied.contains(it->identifier))
            runMigration(queue, *it);
    }
}

void DatabaseMigrator::runMigration(DatabaseQueue &queue, const Migration &migration) const
{
    queue.inDatabase([&](Database &db) {
        // The pragma has no effect inside a transaction, so it is switched before BEGIN and back after the end.
        db.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
        try {
            db.execute(QStringLiteral("BEGIN IMMEDIATE TRANSACTION"));
            try {
                migration.body(db);
                // If another connection recorded this migration after the applied set was read,
                // the primary key rejects the row and the body's changes roll back with it.
                db.execute(QStringLiteral("INSERT INTO grdb_migrations (identifier) VALUES (?)"),
                           {migration.identifier});
                // Switching enforcement back on does not examine existing rows, so broken
                // references have to be found here. The check covers the whole database: orphans
                // that were there before the migration fail it too.
                const auto violations = db.fetchAll(QStringLiteral("PRAGMA foreign_key_check"));
                if (!violations.empty()) {
                    const Row &first = violations.front();
                    throw DatabaseError(SQLITE_CONSTRAINT_FOREIGNKEY,
                                        QStringLiteral("FOREIGN KEY constraint failed after migration %1: "
                                                       "table %2, row %3, references %4")
                                            .arg(migration.identifier, first[0].toText(), first[1].toText(),
                                                 first[2].toText()));
                }
                db.execute(QStringLiteral("COMMIT TRANSACTION"));
            } catch (...) {
                // SQLite ends the transaction itself on some errors; a ROLLBACK would then fail
                // and its error would replace the original one.
                if (db.isInTransaction())
                    db.execute(QStringLiteral("ROLLBACK TRANSACTION"));
                throw;
            }
        } catch (...) {
            db.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
            throw;
        }
        db.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    });
}

} // namespace zelvo
