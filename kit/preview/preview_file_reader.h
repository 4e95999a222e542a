#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

#include <optional>

namespace zelvo {

/// Reads the files the document preview serves, refusing anything but a regular file of bounded size: a FIFO would
/// block the reading queue for good and a huge file would fill memory. Throws `DocumentPreviewError`.
class PreviewFileReader final
{
public:
    PreviewFileReader() = delete;

    /// The most bytes of one document or resource the preview reads (64 MiB).
    static constexpr qint64 sizeLimit = qint64(64) << 20;

    /// Which file a path named when it was checked.
    struct Identity
    {
        dev_t device = 0;
        ino_t inode = 0;
        friend bool operator==(const Identity &, const Identity &) = default;
    };

    /// The identity of the regular file at `path` (symbolic links followed). Throws Missing, Unreadable or
    /// NotRegularFile.
    static Identity identify(const QString &path);

    /// The whole content of `path`, which must be a regular file of at most `limit` bytes and, when given, the file of
    /// `expected`. The last component is opened without following a symbolic link and without blocking, so a path
    /// swapped for a link or a FIFO after it was checked is refused rather than followed or waited on.
    static QByteArray read(const QString &path, std::optional<Identity> expected, qint64 limit = sizeLimit);
};

} // namespace zelvo
