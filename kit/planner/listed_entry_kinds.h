#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

namespace zelvo {

/// What a folder's listing tells about the entries a plan asks of: whether a name is absent, or a regular file on
/// the folder's own volume, so that a build over thousands of files of one folder lists it once instead of asking
/// the disk about each file. Only a folder asked about more than `askedBeforeListing` times is listed. Nothing is
/// answered (`Unknown`) for a folder that holds a mount point (a file there may lie on another volume), a file
/// system that gives no entry types, a folder that cannot be listed, a path that is not absolute and standard, or
/// any entry other than a regular file. Answers are as of the listing, as a stat's are as of the stat. Not
/// thread-safe.
class ListedEntryKinds final
{
public:
    static constexpr int askedBeforeListing = 32;

    enum class Kind { Unknown, Absent, RegularOnFolderVolume };
    struct Answer
    {
        Kind kind = Kind::Unknown;
        /// The folder's volume, for `RegularOnFolderVolume`.
        qint64 deviceID = 0;
    };

    /// `mountInfoPath`: the mount table in the form of /proc/self/mountinfo (tests give their own).
    explicit ListedEntryKinds(QString mountInfoPath = QStringLiteral("/proc/self/mountinfo"));

    Answer entryOf(const QString &path);

    /// The mount points a mount table names (real paths, as bytes), the escapes of its fields undone; nothing when it
    /// cannot be read.
    static std::optional<QSet<QByteArray>> readMountPoints(const QString &mountInfoPath);

private:
    struct Folder
    {
        int asked = 0;
        bool listed = false;
        bool usable = false; ///< listed, standard, holding no mount point, with entry types
        qint64 deviceID = 0;
        QHash<QByteArray, unsigned char> types; ///< entry name → dirent type
    };

    void list(const QString &folderText, Folder &folder);
    bool holdsMountPoint(const QByteArray &realFolder);

    QString m_mountInfoPath;
    bool m_mountsRead = false;
    /// The real folders that hold a mount point; nothing when the mount table could not be read.
    std::optional<QSet<QByteArray>> m_mountParents;
    /// Folders by their text, and the one asked about last. Adding a folder may move the others' entries, so the
    /// pointer is taken again by the lookup that adds one; nothing else adds to the table.
    QHash<QString, Folder> m_folders;
    QString m_lastFolderText;
    Folder *m_lastFolder = nullptr;
};

} // namespace zelvo
