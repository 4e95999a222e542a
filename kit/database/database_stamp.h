#pragma once

#include <QtGlobal>

#include <optional>

namespace zelvo {

class Database;
class DatabaseQueue;

/// The pair that tells whether the database was written between two moments: the writer connection's total count
/// of changed rows and "PRAGMA data_version". Read outside any transaction.
struct DatabaseStamp
{
    qint64 changes = 0;
    qint64 dataVersion = 0;

    /// Nothing when the pragma yields no row or the read fails.
    static std::optional<DatabaseStamp> read(DatabaseQueue &db);
    /// The same on a connection the caller holds outside any transaction. Throws the database's errors.
    static std::optional<DatabaseStamp> of(Database &database);

    friend bool operator==(const DatabaseStamp &, const DatabaseStamp &) = default;
};

} // namespace zelvo
