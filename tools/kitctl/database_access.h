#pragma once

#include "tools/kitctl/command_line.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace zelvo {
class DatabaseQueue;
} // namespace zelvo

namespace zelvo::kitctl {

/// A refusal of kitctl itself (a missing database file, a database not at the current schema, a file that cannot
/// be read), with the kind printed in its JSON report.
class CommandError : public Error
{
public:
    CommandError(QString kind, const QString &message) : Error(message), m_kind(std::move(kind)) {}
    const QString &kind() const { return m_kind; }

private:
    QString m_kind;
};

/// Opens the database at `path` for a subcommand, through the checks start-up runs: a file of another application
/// and a database of a newer version are refused before anything is written. A missing file is refused (kind
/// "missingDatabase") unless `use` is `CreateIfMissing`, which creates it with the full schema; `Existing` and
/// `CreateIfMissing` also refuse a database that is not at the current schema (kind "notMigrated"). An empty `path`
/// stands for the data folder's database. A database opened at the current schema is switched to a write-ahead log
/// as start-up does, so kitctl works on it the way the application does.
std::shared_ptr<DatabaseQueue> openDatabase(const QString &path, DatabaseUse use);

/// When a database that `openDatabaseToFill` creates is switched to a write-ahead log.
enum class LogSwitch {
    Now,
    /// Once the command has filled it: a new database filled in one transaction then gets its pages written once,
    /// into the file, rather than into the log and then again into the file.
    ByTheCommand,
};

/// An open database, and whether it was created with its switch to a write-ahead log left to the command.
struct OpenedDatabase
{
    std::shared_ptr<DatabaseQueue> queue;
    QString path;
    /// The command must call `DatabaseManager::useWriteAheadLogOnceOpened(*queue, path)` once it has written.
    bool logSwitchPending = false;
};

/// As `openDatabase`, with the switch to a write-ahead log of a database created here as `logSwitch` says.
OpenedDatabase openDatabaseToFill(const QString &path, DatabaseUse use, LogSwitch logSwitch = LogSwitch::Now);

/// The file `openDatabase` opens for `path`: `path` itself, or the data folder's database (made ready the way
/// start-up makes it) when `path` is empty.
QString databasePathFor(const QString &path);

/// A parsed command line and its open database (none for `DatabaseUse::None`).
struct Invocation
{
    ParsedArguments arguments;
    std::shared_ptr<DatabaseQueue> db;
};

/// The one call every subcommand starts with: parses `args` by `spec` and opens the database the way `spec` says.
Invocation parseAndOpen(const QStringList &args, const CommandSpec &spec);

} // namespace zelvo::kitctl
