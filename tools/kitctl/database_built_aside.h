#pragma once

#include <QString>

#include <memory>

namespace zelvo {
class DatabaseQueue;
class FileWriteback;
} // namespace zelvo

namespace zelvo::kitctl {

/// A new database that a command builds and fills before anybody else can see it. It is made under a hidden name
/// beside its path (private to its user) and written there without syncs and with its rollback journal in memory:
/// nobody else has the file, and should the command fail it is removed, so a journal on disk and the syncs of every
/// commit would protect nothing (a thread has the kernel write the file out meanwhile, so that the one sync finds
/// most of it on disk). `publish` then switches it to a write-ahead log, as every database kitctl leaves,
/// syncs it once and moves it to its path. Until that move nothing is at the path: a command killed before its end
/// leaves no half-filled database there, only the hidden file (named ".NAME.unfinished-XXXXXX"), which nothing opens.
/// A database that already exists never comes here: it keeps the durable path of `openDatabase`.
class DatabaseBuiltAside
{
public:
    /// Creates the hidden file beside `path` with the current schema. Throws `DatabaseError` (the folder cannot take
    /// the file, or SQLite refuses it), with nothing left behind. Its steps end the phases (`endPhase`) "schema
    /// written", then in `publish` "log switched", "synced" and "moved", where a test may hold the process.
    explicit DatabaseBuiltAside(QString path);
    /// Removes the hidden file (and anything SQLite made beside it) unless it was published.
    ~DatabaseBuiltAside();

    DatabaseBuiltAside(const DatabaseBuiltAside &) = delete;
    DatabaseBuiltAside &operator=(const DatabaseBuiltAside &) = delete;

    /// The connection to fill it through; null once published. Hold no other reference past `publish`.
    const std::shared_ptr<DatabaseQueue> &queue() const { return m_queue; }
    /// The path it is published at.
    const QString &path() const { return m_path; }
    /// The hidden file it is built in.
    const QString &buildingPath() const { return m_buildingPath; }

    /// Makes the database the application's and durable, and moves it to its path, which must still be free: a
    /// file that appeared there meanwhile is left as it is (`CommandError` "databaseExists"). Throws `DatabaseError`
    /// and `CommandError`; on any failure the path is left as it was.
    void publish();

private:
    /// Stops the writeback and closes the file's descriptor (once the connection is closed).
    void closeFile();

    QString m_path;
    QString m_buildingPath;
    /// The hidden file, open from its creation until it is synced.
    int m_fd = -1;
    std::shared_ptr<DatabaseQueue> m_queue;
    std::unique_ptr<FileWriteback> m_writeback;
    bool m_published = false;
};

} // namespace zelvo::kitctl
