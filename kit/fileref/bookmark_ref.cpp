#include "kit/fileref/bookmark_ref.h"

#include "kit/database/file_stat.h"
#include "kit/database/file_stat_identity.h"
#include "kit/database/volume_identity.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <dirent.h>
#include <memory>
#include <mutex>

namespace zelvo {

namespace {

const char *caseName(BookmarkError::Case errorCase)
{
    switch (errorCase) {
    case BookmarkError::Case::CreationFailed:
        return "creationFailed";
    case BookmarkError::Case::MalformedData:
        return "malformedData";
    case BookmarkError::Case::NotFound:
        return "notFound";
    }
    return "unknown";
}

// "ZBMK" followed by a format version; a newer version is refused rather than misread.
constexpr quint32 kMagic = 0x5a424d4b;
constexpr quint8 kVersion = 1;

struct Record
{
    QByteArray path; // the path's bytes as the file system knows them
    qint64 deviceID = 0;
    qint64 inode = 0;
    qint64 sizeBytes = 0;
    qint64 mtimeNanos = 0;
    std::optional<QString> volumeUUID;
    bool directory = false;
};

QByteArray encode(const Record &record)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << kMagic << kVersion << record.path << record.deviceID << record.inode << record.sizeBytes
        << record.mtimeNanos << bool(record.volumeUUID) << record.volumeUUID.value_or(QString()) << record.directory;
    return data;
}

std::optional<Record> decode(const QByteArray &data)
{
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    quint8 version = 0;
    in >> magic >> version;
    if (in.status() != QDataStream::Ok || magic != kMagic || version != kVersion)
        return std::nullopt;
    Record record;
    bool hasUUID = false;
    QString uuid;
    in >> record.path >> record.deviceID >> record.inode >> record.sizeBytes >> record.mtimeNanos >> hasUUID >> uuid
        >> record.directory;
    if (in.status() != QDataStream::Ok || !in.atEnd() || record.path.isEmpty())
        return std::nullopt;
    if (hasUUID)
        record.volumeUUID = uuid;
    return record;
}

std::optional<FileStat> statOf(const QString &path)
{
    try {
        return FileStat::at(path);
    } catch (const FileStatError &) {
        return std::nullopt;
    }
}

// The same file on the same volume: same inode, and the same device, or (after a remount gave the volume another
// device number) the same volume UUID.
bool isSameFile(const Record &record, const FileStat &stat, const QString &path)
{
    if (stat.inode != record.inode)
        return false;
    // Inode numbers are reused at once on Linux: a folder that took a deleted file's number (or the reverse) is
    // another item.
    if (QFileInfo(path).isDir() != record.directory)
        return false;
    if (stat.deviceID == record.deviceID)
        return true;
    if (!record.volumeUUID)
        return false;
    return VolumeIdentity::uuid(path) == record.volumeUUID;
}

// The entry of `folder` that holds the recorded file, found by its inode. Hidden entries count: a rename may hide a
// file without moving it.
std::optional<QString> findInFolder(const Record &record, const QByteArray &folder)
{
    std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(folder.constData()), &::closedir);
    if (!dir)
        return std::nullopt;
    while (const dirent *entry = ::readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        // d_ino equals st_ino except on mount points, which cannot be the file anyway.
        if (qint64(entry->d_ino) != record.inode)
            continue;
        QByteArray entryPath = folder;
        if (!entryPath.endsWith('/'))
            entryPath.append('/');
        entryPath.append(name);
        const QString path = QFile::decodeName(entryPath);
        const std::optional<FileStat> stat = statOf(path);
        if (stat && isSameFile(record, *stat, path) && mayBeFileLastSeenAs(*stat, record.sizeBytes, record.mtimeNanos))
            return path;
    }
    return std::nullopt;
}

std::mutex movedPathMutex;

BookmarkRef::MovedPathLookup &movedPathLookup()
{
    static BookmarkRef::MovedPathLookup lookup;
    return lookup;
}

} // namespace

BookmarkError::BookmarkError(Case errorCase, QString path, int code)
    : m_case(errorCase), m_path(std::move(path)), m_code(code)
{
    setMessage(std::string(caseName(errorCase)) + "(" + m_path.toStdString() + ")");
}

BookmarkRef BookmarkRef::create(const QString &path, const std::optional<QString> &volumeUUID)
{
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path);
    FileStat stat;
    try {
        stat = FileStat::at(absolute);
    } catch (const FileStatError &error) {
        throw BookmarkError(BookmarkError::Case::CreationFailed, path, error.code());
    }
    return create(absolute, stat, QFileInfo(absolute).isDir(), volumeUUID);
}

BookmarkRef BookmarkRef::create(const QString &path, const FileStat &stat, bool directory,
                                const std::optional<QString> &volumeUUID)
{
    Q_ASSERT_X(QDir::isAbsolutePath(path), "BookmarkRef::create", "needs an absolute path");
    Record record;
    record.path = QFile::encodeName(path);
    record.deviceID = stat.deviceID;
    record.inode = stat.inode;
    record.sizeBytes = stat.sizeBytes;
    record.mtimeNanos = stat.mtimeNanos;
    record.volumeUUID = volumeUUID;
    record.directory = directory;
    return BookmarkRef(encode(record));
}

BookmarkRef::Resolution BookmarkRef::resolve() const
{
    const std::optional<Record> record = decode(m_data);
    if (!record)
        throw BookmarkError(BookmarkError::Case::MalformedData, QString());
    const QString storedPath = QFile::decodeName(record->path);

    // The stored path first: whatever sits there now is the file, and a different inode only asks for renewal (a
    // save that writes a new file and renames it over the old one must not lose the reference).
    if (const std::optional<FileStat> stat = statOf(storedPath))
        return Resolution{storedPath, !isSameFile(*record, *stat, storedPath)};

    // Renamed within its folder.
    const qsizetype slash = record->path.lastIndexOf('/');
    const QByteArray folder = slash <= 0 ? QByteArray("/") : record->path.left(slash);
    if (std::optional<QString> found = findInFolder(*record, folder))
        return Resolution{*found, true};

    // Moved elsewhere while the program watched.
    MovedPathLookup lookup;
    {
        std::lock_guard lock(movedPathMutex);
        lookup = movedPathLookup();
    }
    if (lookup) {
        if (const std::optional<QString> moved = lookup(storedPath)) {
            const std::optional<FileStat> stat = statOf(*moved);
            if (stat && isSameFile(*record, *stat, *moved))
                return Resolution{*moved, true};
        }
    }
    throw BookmarkError(BookmarkError::Case::NotFound, storedPath);
}

void BookmarkRef::setMovedPathLookup(MovedPathLookup lookup)
{
    std::lock_guard lock(movedPathMutex);
    movedPathLookup() = std::move(lookup);
}

} // namespace zelvo
