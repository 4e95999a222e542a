#include "kit/fileref/bookmark_ref.h"

#include "kit/database/file_stat.h"
#include "kit/database/file_stat_identity.h"
#include "kit/database/volume_identity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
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
/// The form earlier builds wrote; still read.
constexpr quint8 kStreamedVersion = 1;
/// The compact form written now.
constexpr quint8 kCompactVersion = 2;

using Record = BookmarkRef::Contents;

// Version 1: the bytes of a QDataStream (version Qt_6_0, big-endian) writing the fields in order. Integers are
// big-endian, a bool one byte, a byte array or string a 32-bit length (0xffffffff when null) before its bytes (UTF-16
// code units, big-endian, for a string).
constexpr quint32 kNullLength = 0xffffffff;

// Version 2, written for every file a space takes in, so every byte is stored, logged and synced many times over:
//   magic (4), version (1), flags (1),
//   path length (varint) and its bytes,
//   device, inode (varints of their 64 bits), size, modification time (zigzag varints: they may be negative),
//   then, when the flags say there is a volume: a UUID in its canonical text as 16 bytes, or its text as UTF-8 (a
//   varint length first), or, for text that UTF-8 cannot carry back exactly, UTF-16 code units (a varint count
//   first, each unit big-endian).
// A varint is 7 bits a byte, low bits first, the high bit telling that more bytes follow (at most 10 bytes).
constexpr quint8 kFlagDirectory = 0x01;
constexpr quint8 kVolumeMask = 0x0e;
constexpr quint8 kVolumeNone = 0x00;
constexpr quint8 kVolumeUuidLower = 0x02;
constexpr quint8 kVolumeUuidUpper = 0x04;
constexpr quint8 kVolumeUtf8 = 0x06;
constexpr quint8 kVolumeUtf16 = 0x08;
constexpr quint8 kKnownFlags = kFlagDirectory | kVolumeMask;
constexpr int kUuidBytes = 16;
constexpr int kUuidTextLength = 36;

quint64 bookmarkZigzag(qint64 value)
{
    return (quint64(value) << 1) ^ quint64(value >> 63);
}

qint64 bookmarkUnzigzag(quint64 value)
{
    return qint64(value >> 1) ^ -qint64(value & 1);
}

int bookmarkVarintSize(quint64 value)
{
    int size = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++size;
    }
    return size;
}

int bookmarkHexDigit(char16_t unit, bool *upper, bool *lower)
{
    if (unit >= u'0' && unit <= u'9')
        return unit - u'0';
    if (unit >= u'a' && unit <= u'f') {
        *lower = true;
        return unit - u'a' + 10;
    }
    if (unit >= u'A' && unit <= u'F') {
        *upper = true;
        return unit - u'A' + 10;
    }
    return -1;
}

/// The 16 bytes of a UUID in its canonical text (8-4-4-4-12 hex digits, all of one case: that case is `kind`), or
/// nothing for any other text, which is kept as text so that it comes back exactly.
std::optional<std::array<quint8, kUuidBytes>> bookmarkUuidBytes(const QString &text, quint8 *kind)
{
    if (text.size() != kUuidTextLength)
        return std::nullopt;
    std::array<quint8, kUuidBytes> bytes{};
    bool upper = false;
    bool lower = false;
    int nibble = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (unit != u'-')
                return std::nullopt;
            continue;
        }
        const int digit = bookmarkHexDigit(unit, &upper, &lower);
        if (digit < 0)
            return std::nullopt;
        bytes[std::size_t(nibble / 2)] = quint8(bytes[std::size_t(nibble / 2)] | (nibble % 2 ? digit : digit << 4));
        ++nibble;
    }
    if (upper && lower)
        return std::nullopt;
    // Digits only: either case writes it back the same.
    *kind = upper ? kVolumeUuidUpper : kVolumeUuidLower;
    return bytes;
}

QString bookmarkUuidText(const quint8 *bytes, bool upper)
{
    const char16_t *digits = upper ? u"0123456789ABCDEF" : u"0123456789abcdef";
    QString text(kUuidTextLength, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (int i = 0; i < kUuidBytes; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            *out++ = u'-';
        *out++ = digits[bytes[i] >> 4];
        *out++ = digits[bytes[i] & 0xf];
    }
    return text;
}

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

    void varint(quint64 value)
    {
        Q_ASSERT(m_at + bookmarkVarintSize(value) <= m_data.data() + m_data.size());
        while (value >= 0x80) {
            *m_at++ = char((value & 0x7f) | 0x80);
            value >>= 7;
        }
        *m_at++ = char(value);
    }

    void raw(const char *bytes, qsizetype size)
    {
        Q_ASSERT(m_at + size <= m_data.data() + m_data.size());
        if (size > 0)
            std::memcpy(m_at, bytes, size_t(size));
        m_at += size;
    }

    QByteArray finish()
    {
        Q_ASSERT(m_at == m_data.data() + m_data.size());
        return std::move(m_data);
    }

private:
    QByteArray m_data;
    char *m_at;
};

QByteArray encode(const Record &record)
{
    quint8 flags = record.directory ? kFlagDirectory : 0;
    std::optional<std::array<quint8, kUuidBytes>> uuid;
    QByteArray volumeUtf8;
    qsizetype volumeSize = 0;
    if (record.volumeUUID) {
        quint8 kind = kVolumeNone;
        uuid = bookmarkUuidBytes(*record.volumeUUID, &kind);
        if (uuid) {
            flags |= kind;
            volumeSize = kUuidBytes;
        } else if (volumeUtf8 = record.volumeUUID->toUtf8(); QString::fromUtf8(volumeUtf8) == *record.volumeUUID) {
            flags |= kVolumeUtf8;
            volumeSize = bookmarkVarintSize(quint64(volumeUtf8.size())) + volumeUtf8.size();
        } else {
            flags |= kVolumeUtf16;
            volumeSize = bookmarkVarintSize(quint64(record.volumeUUID->size())) + 2 * record.volumeUUID->size();
        }
    }
    const quint64 size = bookmarkZigzag(record.sizeBytes);
    const quint64 mtime = bookmarkZigzag(record.mtimeNanos);
    BookmarkWriter out(4 + 1 + 1 + bookmarkVarintSize(quint64(record.path.size())) + record.path.size()
                       + bookmarkVarintSize(quint64(record.deviceID)) + bookmarkVarintSize(quint64(record.inode))
                       + bookmarkVarintSize(size) + bookmarkVarintSize(mtime) + volumeSize);
    out.uint(kMagic, 4);
    out.uint(kCompactVersion, 1);
    out.uint(flags, 1);
    out.varint(quint64(record.path.size()));
    out.raw(record.path.constData(), record.path.size());
    out.varint(quint64(record.deviceID));
    out.varint(quint64(record.inode));
    out.varint(size);
    out.varint(mtime);
    switch (flags & kVolumeMask) {
    case kVolumeUuidLower:
    case kVolumeUuidUpper:
        out.raw(reinterpret_cast<const char *>(uuid->data()), kUuidBytes);
        break;
    case kVolumeUtf8:
        out.varint(quint64(volumeUtf8.size()));
        out.raw(volumeUtf8.constData(), volumeUtf8.size());
        break;
    case kVolumeUtf16:
        out.varint(quint64(record.volumeUUID->size()));
        for (const QChar unit : *record.volumeUUID)
            out.uint(unit.unicode(), 2);
        break;
    default:
        break;
    }
    return out.finish();
}

/// Reads the stored fields in order; any read past the end, an odd string length or an overlong varint spoils the
/// whole reading.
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

    quint64 varint()
    {
        quint64 value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (!take(1))
                return 0;
            const auto byte = quint8(m_data[m_position - 1]);
            // The tenth byte carries the last bit only.
            if (shift == 63 && byte > 1)
                break;
            value |= quint64(byte & 0x7f) << shift;
            if (!(byte & 0x80))
                return value;
        }
        m_ok = false;
        return 0;
    }

    /// `count` bytes as they are.
    QByteArray raw(quint64 count)
    {
        if (!take(count))
            return {};
        return m_data.mid(m_position - qsizetype(count), qsizetype(count));
    }

    /// `count` UTF-16 code units, big-endian.
    QString units(quint64 count)
    {
        if (count > quint64(m_data.size()) || !take(count * 2))
            return {};
        QString text(qsizetype(count), Qt::Uninitialized);
        const char *in = m_data.constData() + m_position - qsizetype(count * 2);
        for (qsizetype i = 0; i < text.size(); ++i)
            text[i] = QChar(char16_t((quint8(in[2 * i]) << 8) | quint8(in[2 * i + 1])));
        return text;
    }

    QByteArray bytes()
    {
        const quint64 length = uint(4);
        if (!m_ok || length == kNullLength)
            return {};
        return raw(length);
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
        return units(length / 2);
    }

private:
    bool take(quint64 count)
    {
        if (!m_ok || count > quint64(m_data.size() - m_position)) {
            m_ok = false;
            return false;
        }
        m_position += qsizetype(count);
        return true;
    }

    const QByteArray &m_data;
    qsizetype m_position = 0;
    bool m_ok = true;
};

std::optional<Record> decodeStreamed(Reader &in)
{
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

std::optional<Record> decodeCompact(Reader &in)
{
    const auto flags = quint8(in.uint(1));
    if (!in.ok() || (flags & ~kKnownFlags) != 0)
        return std::nullopt;
    Record record;
    record.directory = (flags & kFlagDirectory) != 0;
    record.path = in.raw(in.varint());
    record.deviceID = qint64(in.varint());
    record.inode = qint64(in.varint());
    record.sizeBytes = bookmarkUnzigzag(in.varint());
    record.mtimeNanos = bookmarkUnzigzag(in.varint());
    switch (flags & kVolumeMask) {
    case kVolumeNone:
        break;
    case kVolumeUuidLower:
    case kVolumeUuidUpper: {
        const QByteArray uuid = in.raw(kUuidBytes);
        if (in.ok())
            record.volumeUUID = bookmarkUuidText(reinterpret_cast<const quint8 *>(uuid.constData()),
                                                 (flags & kVolumeMask) == kVolumeUuidUpper);
        break;
    }
    case kVolumeUtf8:
        record.volumeUUID = QString::fromUtf8(in.raw(in.varint()));
        break;
    case kVolumeUtf16:
        record.volumeUUID = in.units(in.varint());
        break;
    default:
        return std::nullopt;
    }
    if (!in.ok() || !in.atEnd() || record.path.isEmpty())
        return std::nullopt;
    return record;
}

std::optional<Record> decode(const QByteArray &data)
{
    Reader in(data);
    const auto magic = quint32(in.uint(4));
    const auto version = quint8(in.uint(1));
    if (!in.ok() || magic != kMagic)
        return std::nullopt;
    switch (version) {
    case kStreamedVersion:
        return decodeStreamed(in);
    case kCompactVersion:
        return decodeCompact(in);
    default:
        return std::nullopt;
    }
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

std::optional<BookmarkRef::Contents> BookmarkRef::contents() const
{
    return decode(m_data);
}

void BookmarkRef::setMovedPathLookup(MovedPathLookup lookup)
{
    std::lock_guard lock(movedPathMutex);
    movedPathLookup() = std::move(lookup);
}

} // namespace zelvo
