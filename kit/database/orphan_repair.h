#pragma once

#include "kit/base/error.h"
#include "kit/database/recovery_copies.h"

#include <QSet>
#include <QString>

#include <optional>
#include <string>

namespace zelvo {
class Database;
class DatabaseQueue;
} // namespace zelvo

namespace zelvo::DatabaseManager {

/// File-name prefix of the recovery copies taken before an orphan repair.
inline constexpr const char *kOrphanRepairBackupPrefix = "db.pre-orphan-repair-qxt492-";
/// Appended to a copy's file name to mark a repair that no start has yet carried through all migrations.
inline constexpr const char *kPendingMarkerSuffix = ".pending";

/// The repair refused to change the database. The text goes into the user-facing start-up error.
class OrphanRepairError : public Error
{
public:
    enum class Case { UnsafeToRepair };

    static OrphanRepairError unsafeToRepair(const QString &text);

    Case errorCase() const { return Case::UnsafeToRepair; }
    const QString &text() const { return m_text; }

private:
    explicit OrphanRepairError(QString text);

    QString m_text;
};

/// True when "PRAGMA foreign_key_check" reports at least one row.
bool hasForeignKeyOrphans(Database &db);

/// Writes, validates and locks a new recovery copy of the source before an orphan repair; returns its path.
/// The default validation expects exactly `appliedIdentifiers` in the copy. Throws `StartupError` or the
/// validator's and locking's errors.
QString prepareOrphanRepairBackup(DatabaseQueue &source, const QString &databasePath,
                                  const QSet<QString> &appliedIdentifiers, const BackupValidator &validator = {});

/// Inside a write transaction: rescues file references of vanished spaces, then deletes orphan rows (or sets their
/// reference to NULL where the key says ON DELETE SET NULL), for at most 8 passes. Returns the number of repair
/// statements run. Throws `OrphanRepairError` or `DatabaseError`.
int repairForeignKeyOrphans(Database &db);

/// Moves file references of vanished spaces to a surviving space that uses them, or detaches shelf-held ones.
void rehomeOrphanFileRefs(Database &db);

/// The newest orphan-repair copy in the folder that still has its marker and passes "PRAGMA quick_check".
std::optional<QString> latestPendingOrphanRepairBackup(const QString &folder);

/// Removes every orphan-repair marker in the folder; copies stay. Never fails.
void clearPendingOrphanRepairMarkers(const QString &folder);

} // namespace zelvo::DatabaseManager
