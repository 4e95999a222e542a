#pragma once

#include "kit/base/error.h"

#include <QString>
#include <QStringList>

#include <string>

namespace zelvo::DatabaseManager {

/// Why the database could not be opened at start-up. Its description is what the start-up failure view shows.
class StartupError : public Error
{
public:
    enum class Case {
        /// No recovery point existed yet; neither the orphan repair nor any destructive migration has run.
        BackupFailed,
        /// A recovery point exists and is named in the text.
        MigrationFailed,
        /// The file is an SQLite database of another application (tables of its own, no migration record); it was
        /// left untouched.
        ForeignDatabase,
        /// The file fails SQLite's consistency check (or is no database at all); it was left untouched. The
        /// recovery copies beside it are named, newest first.
        DamagedDatabase,
    };

    static StartupError backupFailed(const QString &databasePath, const QString &reason);
    static StartupError migrationFailed(const QString &databasePath, const QString &backupPath, const QString &reason);
    static StartupError foreignDatabase(const QString &databasePath, const QString &reason);
    static StartupError damagedDatabase(const QString &databasePath, const QStringList &recoveryCopies,
                                        const QString &reason);

    Case errorCase() const { return m_case; }
    const QString &databasePath() const { return m_databasePath; }
    /// The recovery point; empty for `BackupFailed`.
    const QString &backupPath() const { return m_backupPath; }
    const QString &reason() const { return m_reason; }
    /// For `DamagedDatabase`: the recovery copies that could replace the file, newest first.
    const QStringList &recoveryCopies() const { return m_recoveryCopies; }

    QString description() const;

private:
    StartupError(Case errorCase, QString databasePath, QString backupPath, QString reason);

    Case m_case;
    QString m_databasePath;
    QString m_backupPath;
    QString m_reason;
    QStringList m_recoveryCopies;
};

/// The user-facing text of any failure that start-up may meet: the description of our own error types, else what().
QString localizedDescription(const std::exception &error);

} // namespace zelvo::DatabaseManager
