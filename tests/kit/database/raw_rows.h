/*
 * Builds in-memory databases stopped at a chosen schema version and fills them with sessions, file
 * references and cards through literal SQL. Because the statements name their columns, they work
 * on schemas that have at least those columns, and columns left out take the schema's defaults.
 * Sessions come first, then file references, then cards, as each later row carries the ids of
 * earlier ones.
 */
#pragma once

// Rows written with plain SQL, for databases at an older schema version than the records know.

#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"

#include <QString>

#include <memory>

namespace zelvo::raw_rows {

inline const char *const kDate = "2024-01-01 00:00:00.000";

/// An in-memory database migrated up to `version`.
inline std::shared_ptr<DatabaseQueue> databaseAt(const QString &version)
{
    // The caller has to keep the returned queue, since an in-memory database disappears with its
    // connection.
    auto queue = DatabaseQueue::openInMemory();
    DatabaseManager::migrator().migrate(*queue, version);
    return queue;
}

inline void insertSession(Database &db, const QString &id, const QString &createdAt = QString::fromLatin1(kDate))
{
    db.execute(QStringLiteral("INSERT INTO sessions (id, name, source_paths, created_at) VALUES (?, ?, '[]', ?)"),
               {id, id, createdAt});
}

/// A file reference with the columns every version has.
inline void insertFileRef(Database &db, const QString &id, const SqlValue &sessionId, const QString &path,
                          const QString &fileType = QStringLiteral("doc"), SqlValue inode = {}, SqlValue size = {},
                          SqlValue mtime = {})
{
    // Eight values fill nine columns, as the bookmark is a literal one-byte blob. They follow the
    // column list, not the parameter list, and path serves as both original and current path.
    db.execute(QStringLiteral("INSERT INTO file_refs (id, session_id, bookmark_data, inode, original_path, "
                              "current_path, file_type, size_bytes, mtime) VALUES (?, ?, x'00', ?, ?, ?, ?, ?, ?)"),
               {id, sessionId, inode, path, path, fileType, size, mtime});
}

inline void insertCard(Database &db, const QString &id, const QString &sessionId, const QString &fileRefId,
                       SqlValue groupId = {}, qint64 zOrder = 0)
{
    db.execute(QStringLiteral("INSERT INTO cards (id, session_id, file_ref_id, group_id, x, y, z_order) "
                              "VALUES (?, ?, ?, ?, 0, 0, ?)"),
               {id, sessionId, fileRefId, groupId, zOrder});
}

} // namespace zelvo::raw_rows
