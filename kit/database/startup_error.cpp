/*
 * Builds the errors that stop start-up and turns exceptions into text for the user. The factory
 * functions go through one private constructor, which stores the details and derives the message
 * from them with description(). localizedDescription() tries the known error types in turn and
 * falls back to what().
 */
#include "kit/database/startup_error.h"

#include "kit/database/database_error.h"
#include "kit/database/file_ref_identity_migration.h"
#include "kit/database/file_stat.h"
#include "kit/database/json_decoding_error.h"

#include <cstring>

namespace zelvo::DatabaseManager {

StartupError::StartupError(Case errorCase, QString databasePath, QString backupPath, QString reason)
    : m_case(errorCase)
    , m_databasePath(std::move(databasePath))
    , m_backupPath(std::move(backupPath))
    , m_reason(std::move(reason))
{
    // Must run in the body, after the members are set, because description() reads them. The
    // parameters have been moved from by then, and m_recoveryCopies is still empty.
    setMessage(description());
}

StartupError StartupError::backupFailed(const QString &databasePath, const QString &reason)
{
    return StartupError(Case::BackupFailed, databasePath, QString(), reason);
}

StartupError StartupError::migrationFailed(const QString &databasePath, const QString &backupPath,
                                           const QString &reason)
{
    return StartupError(Case::MigrationFailed, databasePath, backupPath, reason);
}

StartupError StartupError::foreignDatabase(const QString &databasePath, const QString &reason)
{
    return StartupError(Case::ForeignDatabase, databasePath, QString(), reason);
}

StartupError StartupError::damagedDatabase(const QString &databasePath, const QStringList &recoveryCopies,
                                           const QString &reason)
{
    StartupError error(Case::DamagedDatabase, databasePath, QString(), reason);
    error.m_recoveryCopies = recoveryCopies;
    // The constructor composed its message before the copies were known, so that text lists none.
    // Composing it again keeps the stored message equal to description().
    error.setMessage(error.description());
    return error;
}

// Composes the text from the members on each call, with path and reason on separate lines. Only
// the MigrationFailed text prints m_backupPath.
QString StartupError::description() const
{
    switch (m_case) {
    case Case::BackupFailed:
        return QStringLiteral("数据库升级前备份失败，Zelvo Rozidedor 未修改原数据库。\n数据库：") + m_databasePath
            + QStringLiteral("\n原因：") + m_reason;
    case Case::MigrationFailed:
        return QStringLiteral("数据库升级失败，Zelvo Rozidedor 未进入工作区。\n数据库：") + m_databasePath
            + QStringLiteral("\n恢复点：") + m_backupPath + QStringLiteral("\n原因：") + m_reason;
    case Case::ForeignDatabase:
        return QStringLiteral("该文件不是 Zelvo Rozidedor 的数据库，Zelvo Rozidedor 未修改它。\n数据库：") + m_databasePath
            + QStringLiteral("\n原因：") + m_reason;
    case Case::DamagedDatabase:
        // Recovery copies appear one per line in the order given, and an empty list shows "无"
        // (none).
        return QStringLiteral("数据库文件已损坏，Zelvo Rozidedor 未修改它。\n数据库：") + m_databasePath
            + QStringLiteral("\n恢复副本：")
            + (m_recoveryCopies.isEmpty() ? QStringLiteral("无") : m_recoveryCopies.join(QStringLiteral("\n")))
            + QStringLiteral("\n原因：") + m_reason;
    }
    return m_reason;
}

// The types are tested at run time, so callers can pass whatever std::exception they caught, by
// reference. A new error type with its own user text needs a branch here, otherwise its what() is
// shown.
QString localizedDescription(const std::exception &error)
{
    if (const auto *startup = dynamic_cast<const StartupError *>(&error))
        return startup->description();
    if (const auto *database = dynamic_cast<const DatabaseError *>(&error))
        return database->description();
    if (const auto *decoding = dynamic_cast<const RowDecodingError *>(&error))
        return decoding->description();
    if (const auto *json = dynamic_cast<const JsonDecodingError *>(&error))
        return json->description();
    if (const auto *merge = dynamic_cast<const FileRefIdentityMigration::MigrationError *>(&error))
        return merge->localizedDescription();
    // The code is an errno value, shown after the path. strerror() answers in the locale's
    // encoding, hence fromLocal8Bit() here and not fromUtf8().
    if (const auto *stat = dynamic_cast<const FileStatError *>(&error))
        return stat->path() + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(stat->code()));
    // std::filesystem and std::system_error carry their own readable text.
    return QString::fromUtf8(error.what());
}

} // namespace zelvo::DatabaseManager
