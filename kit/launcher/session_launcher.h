#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace zelvo {

class DatabaseQueue;

/// What the application shell needs around opening spaces: the space to reopen at start, the newest active space,
/// and a new space made from a folder with a loose card for every visible file in it.
namespace SessionLauncher {

/// Where the cards of a new space start, and the estimates their layout uses (canvas points).
inline constexpr double kOriginX = 76;
inline constexpr double kOriginY = 80;

/// The identifier of the most recently created active space (of equal creation times, the one listed first), or
/// nothing. Never throws: a database error answers nothing.
std::optional<QString> latestActiveSessionId(const std::shared_ptr<DatabaseQueue> &db);

/// The space to open at start: nothing when restoring is off; the last-opened space while it exists and is not
/// archived; otherwise the newest active space. Never throws.
std::optional<QString> restoreWorkspaceId(const std::shared_ptr<DatabaseQueue> &db,
                                          const std::optional<QString> &lastOpenedId, bool restoreEnabled);

/// The height a new space's card is laid out with, from its image's aspect ratio.
double estimatedCardHeight(std::optional<double> aspectRatio);

/// Creates an active space named after the folder, with the folder (as given) as its source and one loose card per
/// visible top-level file, laid out as a loose import and stacked in the order the files were saved. Hidden entries,
/// folders and symbolic links get no card; an unreadable folder gives a space without cards. Reads the disk: call it
/// off the GUI thread. Throws the staging errors, the store's and the database's, each with nothing written. Returns
/// once the commit is also copied into the database file (`copyLogBack`).
QString createSessionWithFiles(const std::shared_ptr<DatabaseQueue> &db, const QString &folderPath,
                               const QDateTime &now);

/// What `createSessionFromFolder` made.
struct FolderSession
{
    QString sessionId;
    /// The cards the new space got: one per file saved.
    qint64 cardCount = 0;
    /// Top-level entries passed over because their names are not valid UTF-8 (logged with the folder).
    int undecodableNames = 0;
    /// True when the creating commit left its pages in the database's write-ahead log rather than copying them into
    /// the database file before returning: they are as safe there (the commit was synced), readers find them, and
    /// the next checkpoint copies them. Call `copyLogBack` once the caller has reported the space.
    bool logLeftToCopy = false;
};

class FolderReading;

/// `createSessionWithFiles`, telling also how many entries could not be taken for their names, and leaving the copy
/// of its commit from the write-ahead log into the database file to the caller (`logLeftToCopy`).
FolderSession createSessionFromFolder(const std::shared_ptr<DatabaseQueue> &db, const QString &folderPath,
                                      const QDateTime &now);
/// The same, from a reading of the folder begun before the database was at hand.
FolderSession createSessionFromFolder(const std::shared_ptr<DatabaseQueue> &db, FolderReading reading,
                                      const QDateTime &now);

/// The reading of a folder for a new space, begun before the space is created: its entries are listed and put in
/// order from then on, on a listing thread while the caller readies the database (a new one, which takes a while to
/// write) where a processor is free for it, and the creation stats them. The folder is read as it is at some moment
/// between the reading's start and the creation. Reads the disk: make it off the GUI thread, and hand it to the
/// creation on the thread that made it. Destroying it unused waits for its listing, if one is under way.
class FolderReading
{
public:
    explicit FolderReading(const QString &folderPath);
    FolderReading(FolderReading &&) noexcept;
    ~FolderReading();

    FolderReading(const FolderReading &) = delete;
    FolderReading &operator=(const FolderReading &) = delete;
    FolderReading &operator=(FolderReading &&) = delete;

    struct Parts;

private:
    explicit FolderReading(std::unique_ptr<Parts> parts);
    friend FolderSession createSessionFromFolder(const std::shared_ptr<DatabaseQueue> &db, const QString &folderPath,
                                                 const QDateTime &now);
    friend FolderSession createSessionFromFolder(const std::shared_ptr<DatabaseQueue> &db, FolderReading reading,
                                                 const QDateTime &now);
    std::unique_ptr<Parts> m_parts;
};

/// Copies the database's write-ahead log into the database file through a connection of its own
/// (`DatabaseQueue::checkpointAside`): the queue's calls go on meanwhile. Reads and writes the disk, and syncs: run it
/// on a worker, after the space is reported. Never throws: a failure is logged, and a later checkpoint copies the log.
void copyLogBack(const std::shared_ptr<DatabaseQueue> &db);

} // namespace SessionLauncher

} // namespace zelvo
