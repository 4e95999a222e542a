#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace zelvo {

class Database;
class DatabaseQueue;

/// An ordered list of named migrations. Applied identifiers are recorded in the table
/// grdb_migrations(identifier TEXT NOT NULL PRIMARY KEY), in the same transaction that runs the migration.
///
/// Each migration runs in its own immediate transaction with foreign-key enforcement switched off (so that
/// rebuilding a table cascades nothing); before commit, any row of "PRAGMA foreign_key_check" fails the migration
/// and rolls it back whole. Enforcement is switched back on afterwards, whatever happened.
///
/// A database that records an identifier this migrator does not know was written by another build; migrating it is
/// refused with a `DatabaseError` rather than guessing at its schema.
class DatabaseMigrator final
{
public:
    using Body = std::function<void(Database &)>;

    /// Registers the next migration. Identifiers must be unique.
    void registerMigration(const QString &identifier, Body body);

    QStringList identifiers() const;

    /// Runs every pending migration in registration order.
    void migrate(DatabaseQueue &queue) const;
    /// Runs the pending migrations up to and including `target`. Throws `DatabaseError` for an unknown target.
    void migrate(DatabaseQueue &queue, const QString &target) const;

    /// Identifiers recorded in the database (empty when the bookkeeping table does not exist).
    QSet<QString> appliedIdentifiers(Database &db) const;
    /// True when every registered migration is recorded.
    bool hasCompletedMigrations(Database &db) const;

private:
    struct Migration
    {
        QString identifier;
        Body body;
    };

    void runMigration(DatabaseQueue &queue, const Migration &migration) const;

    std::vector<Migration> m_migrations;
};

} // namespace zelvo
