#pragma once

#include "kit/base/error.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <string>

struct statx;

namespace zelvo {

/// A failed stat of a path. It carries the path as given and the errno read right after the failed call, and no
/// description of its own: callers decide what a failure means.
class FileStatError : public Error
{
public:
    enum class Case { StatFailed };

    FileStatError(QString path, int code);

    Case errorCase() const { return Case::StatFailed; }
    const QString &path() const { return m_path; }
    int code() const { return m_code; }

    friend bool operator==(const FileStatError &a, const FileStatError &b)
    {
        return a.m_path == b.m_path && a.m_code == b.m_code;
    }

private:
    QString m_path;
    int m_code;
};

/// One snapshot of the disk facts of a file: what "file_refs" stores as its identity ("inode", "device_id",
/// "size_bytes", "mtime") and the birth time the inspector shows.
struct FileStat
{
    qint64 inode = 0;        ///< bit pattern of the unsigned inode number
    qint64 mtimeNanos = 0;   ///< modification time in nanoseconds since 1970-01-01 00:00 UTC
    std::optional<QDateTime> creationDate; ///< birth time; absent when the file system reports none (or zero)
    qint64 sizeBytes = 0;
    qint64 deviceID = 0;     ///< bit pattern of the 64-bit device number of the file's file system

    /// Stats `path` (following a symbolic link to its target). Throws `FileStatError`; a modification time outside
    /// the nanosecond range of 64 bits (before 1677 or after 2262) is refused with EOVERFLOW.
    static FileStat at(const QString &path);
    /// The facts of a `statx` result (asked for at least `STATX_BASIC_STATS`) that a caller made itself, e.g. while
    /// listing a folder; `path` names the file in the error. Throws `FileStatError` (EOVERFLOW) as `at` does.
    static FileStat fromStatx(const struct statx &info, const QString &path);

    /// `mtimeNanos` as a date (UTC).
    QDateTime modificationDate() const;

    friend bool operator==(const FileStat &a, const FileStat &b)
    {
        return a.inode == b.inode && a.mtimeNanos == b.mtimeNanos && a.creationDate == b.creationDate
            && a.sizeBytes == b.sizeBytes && a.deviceID == b.deviceID;
    }
};

} // namespace zelvo
