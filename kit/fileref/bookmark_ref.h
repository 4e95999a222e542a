#pragma once

#include "kit/base/error.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace zelvo {

struct FileStat;

/// Why a bookmark could not be made or resolved. It carries the path concerned and, where a system call failed, its
/// errno; no description text of its own.
class BookmarkError : public Error
{
public:
    enum class Case {
        CreationFailed, ///< the file could not be stat'ed when the bookmark was made
        MalformedData,  ///< the bytes are not a bookmark this build can read
        NotFound,       ///< neither the stored path nor the stored folder holds the file any more
    };

    BookmarkError(Case errorCase, QString path, int code = 0);

    Case errorCase() const { return m_case; }
    const QString &path() const { return m_path; }
    int code() const { return m_code; }

    friend bool operator==(const BookmarkError &a, const BookmarkError &b)
    {
        return a.m_case == b.m_case && a.m_path == b.m_path && a.m_code == b.m_code;
    }

private:
    Case m_case;
    QString m_path;
    int m_code;
};

/// The bookmark of a file: a small versioned record of its path and identity (device, inode, size, modification
/// time, volume UUID) that can later be resolved to where the file lives now. Resolution tries the stored path first,
/// then the file's inode inside the stored folder, then the record of recent moves, when one is installed; it never
/// waits for or mounts a volume. Everyone else reads the bytes only through `resolve` and `contents`, and never compares
/// them: two forms are stored (the compact one written now, the streamed one of earlier builds), and both are read.
class BookmarkRef
{
public:
    struct Resolution
    {
        QString path;
        /// True when the stored record no longer describes the file (another inode at the path, or found elsewhere):
        /// the caller should make a new bookmark from `path`.
        bool isStale = false;

        friend bool operator==(const Resolution &, const Resolution &) = default;
    };

    /// Given a path a file used to have, where the file moved to (while the program watched), or nothing.
    using MovedPathLookup = std::function<std::optional<QString>(const QString &oldPath)>;

    /// Makes the bookmark of the file or folder at `path` (made absolute; a symbolic link is followed for the
    /// identity). `volumeUUID` is the caller's lookup of the volume holding it, kept so that a remounted volume
    /// (new device number) is still recognised. Throws `BookmarkError::CreationFailed`.
    static BookmarkRef create(const QString &path, const std::optional<QString> &volumeUUID = std::nullopt);
    /// As `create`, from the stat the caller has just taken of the absolute `path` (a symbolic link followed) and
    /// whether it is a folder, so the file is not stat'ed again.
    static BookmarkRef create(const QString &path, const FileStat &stat, bool directory,
                              const std::optional<QString> &volumeUUID);
    /// Wraps bytes read from the database; they are checked when resolved.
    static BookmarkRef fromData(QByteArray data) { return BookmarkRef(std::move(data)); }

    const QByteArray &data() const { return m_data; }

    /// What a bookmark records of its file.
    struct Contents
    {
        QByteArray path; ///< the path's bytes as the file system knows them
        qint64 deviceID = 0;
        qint64 inode = 0;
        qint64 sizeBytes = 0;
        qint64 mtimeNanos = 0;
        std::optional<QString> volumeUUID;
        bool directory = false;

        friend bool operator==(const Contents &, const Contents &) = default;
    };
    /// The recorded fields, read from the bytes of either stored form; nothing when they are no bookmark.
    std::optional<Contents> contents() const;

    /// Where the file is now. Throws `BookmarkError` (`MalformedData`, `NotFound`).
    Resolution resolve() const;

    /// Installs the process-wide record of recent moves consulted last by `resolve` (nullptr removes it).
    static void setMovedPathLookup(MovedPathLookup lookup);

private:
    explicit BookmarkRef(QByteArray data) : m_data(std::move(data)) {}

    QByteArray m_data;
};

} // namespace zelvo
