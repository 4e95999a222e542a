#include "kit/fileref/bookmark_ref.h"

#include "kit/database/file_stat.h"
#include "kit/database/file_stat_identity.h"
#include "kit/database/volume_identity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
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

// The bytes are those of a QDataStream (version Qt_6_0, big-endian) writing the fields in order, as earlier builds
// wrote them; written and read by hand, because a stream per bookmark costs more than the rest of making one.
// Integers are big-endian, a bool one byte, a byte array or string a 32-bit length (0xffffffff when null) before
// its bytes (UTF-16 code units, big-endian, for a string).
constexpr quint32 kNullLength = 0xffffffff;

/// Writes the fields in order into room made for all of them at once (a bookmark is made for every file a space
/// takes in).
class BookmarkWriter
{
public:
    explicit BookmarkWriter(qsizetype size) : m_data(size, Qt::Uninitialized), m_at(m_data.data()) {}

    void uint(quint64 value, int bytes)
    {
        Q_ASSERT(m_at + bytes <= m_data.data() + m_data.size());
        for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
            *m_at++ = char((value >> shift) & 0xff);
    }

    void bytes(const QByteArray &bytes)
    {
        if (bytes.isNull()) {
            uint(kNullLength, 4);
            return;
        }
        uint(quint64(bytes.size()), 4);
        Q_ASSERT(m_at + bytes.size() <= m_data.data() + m_data.size());
        std::memcpy(m_at, bytes.constData(), size_t(bytes.size()));
        m_at += bytes.size();
    }

    void string(const QString &text)
    {
        if (text.isNull()) {
            uint(kNullLength, 4);
            return;
        }
        uint(quint64(text.size()) * 2, 4);
        for (const QChar unit : text)
            uint(unit.unicode(), 2);
    }

    QByteArray finish()
    {
        Q_ASSERT(m_at == m_data.data() + m_data.size());
        return std::move(m_data);
    }

    /// The bytes `bytes` takes: its length and its content.
    static qsizetype sizeOf(const QByteArray &bytes) { return 4 + (bytes.isNull() ? 0 : bytes.size()); }
    static qsizetype sizeOf(const QString &text) { return 4 + (text.isNull() ? 0 : 2 * text.size()); }

private:
    QByteArray m_data;
    char *m_at;
};

QByteArray encode(const Record &record)
{
    const QString volumeUUID = record.volumeUUID.value_or(QString());
    BookmarkWriter out(4 + 1 + BookmarkWriter::sizeOf(record.path) + 4 * 8 + 1 + BookmarkWriter::sizeOf(volumeUUID)
                       + 1);
    out.uint(kMagic, 4);
    out.uint(kVersion, 1);
    out.bytes(record.path);
    out.uint(quint64(record.deviceID), 8);
    out.uint(quint64(record.inode), 8);
    out.uint(quint64(record.sizeBytes), 8);
    out.uint(quint64(record.mtimeNanos), 8);
    out.uint(record.volumeUUID ? 1 : 0, 1);
    out.string(volumeUUID);
    out.uint(record.directory ? 1 : 0, 1);
    return out.finish();
}

/// Reads the stored fields in order; any read past the end, or an odd string length, spoils the whole reading.
class Reader
{
public:
    explicit Reader(const QByteArray &data) : m_data(data) {}

    bool ok() const { return m_ok; }
    bool atEnd() const { return m_position == m_data.size(); }

    quint64 uint(int bytes)
    {
        if (!take(bytes))
            return 0;
        quint64 value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | quint8(m_data[m_position - bytes + i]);
        return value;
    }
    qint64 int64() { return qint64(uint(8)); }
    bool boolean() { return uint(1) != 0; }

    QByteArray bytes()
    {
        const quint64 length = uint(4);
        if (!m_ok || length == kNullLength)
            return {};
        if (!take(qsizetype(length)))
            return {};
        return m_data.mid(m_position - qsizetype(length), qsizetype(length));
    }

    QString string()
    {
        const quint64 length = uint(4);
        if (!m_ok || length == kNullLength)
            return {};
        if (length % 2 != 0) {
            m_ok = false;
            return {};
        }
        if (!take(qsizetype(length)))
            return {};
        QString text(qsizetype(length / 2), Qt::Uninitialized);
        const char *in = m_data.constData() + m_position - qsizetype(length);
        for (qsizetype i = 0; i < text.size(); ++i)
            text[i] = QChar(char16_t((quint8(in[2 * i]) << 8) | quint8(in[2 * i + 1])));
        return text;
    }

private:
    bool take(qsizetype count)
    {
        if (!m_ok || count > m_data.size() - m_position) {
            m_ok = false;
            return false;
        }
        m_position += count;
        return true;
    }

    const QByteArray &m_data;
    qsizetype m_position = 0;
    bool m_ok = true;
};

std::optional<Record> decode(const QByteArray &data)
{
    Reader in(data);
    const auto magic = quint32(in.uint(4));
    const auto version = quint8(in.uint(1));
    if (!in.ok() || magic != kMagic || version != kVersion)
        return std::nullopt;
    Record record;
    record.path = in.bytes();
    record.deviceID = in.int64();
    record.inode = in.int64();
    record.sizeBytes = in.int64();
    record.mtimeNanos = in.int64();
    const bool hasUUID = in.boolean();
    QString uuid = in.string();
    record.directory = in.boolean();
    if (!in.ok() || !in.atEnd() || record.path.isEmpty())
        return std::nullopt;
    if (hasUUID)
        record.volumeUUID = std::move(uuid);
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
