#pragma once

#include "kit/base/error.h"

#include <QString>

#include <string>

namespace zelvo {

class Database;

/// Merges historical duplicate "file_refs" rows that share a current path and provably describe one file. Runs only
/// inside the schema migrations that add the device and volume columns, on their open write transaction, after
/// those columns were filled; a throw must roll the whole migration back.
class FileRefIdentityMigration final
{
public:
    FileRefIdentityMigration() = delete;

    /// A check after the merge found the database not as expected.
    class MigrationError : public Error
    {
    public:
        enum class Case { InvariantFailed };

        explicit MigrationError(QString checkName);

        Case errorCase() const { return Case::InvariantFailed; }
        const QString &checkName() const { return m_checkName; }
        /// "QXT-135 历史身份合并后校验失败：" followed by the check's name.
        QString localizedDescription() const;
    
    private:
        QString m_checkName;
        };

    /// Merges, verifies, and prints one maintenance line tagged `event` when any group was merged or skipped.
    /// Throws `MigrationError` or the database's errors.
    static void run(Database &db, const QString &event);
};

} // namespace zelvo
