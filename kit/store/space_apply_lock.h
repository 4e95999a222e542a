#pragma once

#include <QString>

namespace zelvo {

/// One run at a time on a space, across every process that opens the same database file: an advisory lock
/// (`flock`) on a small file beside the database, one per space. The system lets the lock go when its holder ends,
/// however it ends, so a run that was killed never leaves its space locked. Within one process a second take of a
/// space that is held is refused too. Blocks on disk: worker threads only.
class SpaceApplyLock final
{
public:
    enum class Outcome {
        /// This process now holds the space; `release` lets it go.
        Taken,
        /// A run of this or another process holds it.
        Held,
        /// The lock file could not be made or locked (a read-only or odd file system); nothing is held, and the
        /// caller goes by the space's recorded status alone.
        Unavailable,
    };

    /// Tries once, never waits. `databasePath` is the database file; an in-memory database has no lock file and
    /// answers `Unavailable` (its one connection is the only way in, and its status alone tells a run under way).
    static Outcome tryTake(const QString &databasePath, const QString &spaceId);
    /// Lets go of a space this process took; does nothing for one it does not hold.
    static void release(const QString &databasePath, const QString &spaceId);
    /// Holds a space for a run that leaves its recorded status alone (the application's retry, rollback and undo,
    /// which may take back a plan of an archived space), for the object's lifetime. Throws
    /// `SessionStore::StoreError::sessionApplying` while another run holds the space.
    class Hold final
    {
    public:
        Hold(QString databasePath, QString spaceId);
        ~Hold();
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;

    private:
        QString m_databasePath;
        QString m_spaceId;
        bool m_taken = false;
    };

    /// The lock file of a space: beside the database, named by the database's file name and a digest of the id.
    static QString lockFilePath(const QString &databasePath, const QString &spaceId);
};

} // namespace zelvo
