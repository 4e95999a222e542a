#include "kit/planner/listed_entry_kinds.h"

#include "kit/base/path_normalization.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace zelvo {

namespace {

/// A field of the mount table with its octal escapes ("\040" for a space) undone.
QByteArray listedEntryUnescapedField(const QByteArray &field)
{
    QByteArray text;
    text.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field.at(i) == '\\' && i + 3 < field.size() && field.at(i + 1) >= '0' && field.at(i + 1) <= '3'
            && field.at(i + 2) >= '0' && field.at(i + 2) <= '7' && field.at(i + 3) >= '0' && field.at(i + 3) <= '7') {
            text.append(char(((field.at(i + 1) - '0') << 6) | ((field.at(i + 2) - '0') << 3) | (field.at(i + 3) - '0')));
            i += 3;
        } else {
            text.append(field.at(i));
        }
    }
    return text;
}

QByteArray listedEntryParent(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0 || path == "/")
        return {};
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

} // namespace

ListedEntryKinds::ListedEntryKinds(QString mountInfoPath)
    : m_mountInfoPath(std::move(mountInfoPath))
{
}

std::optional<QSet<QByteArray>> ListedEntryKinds::readMountPoints(const QString &mountInfoPath)
{
    QFile table(mountInfoPath);
    if (!table.open(QIODevice::ReadOnly))
        return std::nullopt;
    // /proc files report no size: read until the end.
    const QByteArray content = table.readAll();
    if (table.error() != QFileDevice::NoError)
        return std::nullopt;
    QSet<QByteArray> points;
    for (const QByteArray &line : content.split('\n')) {
        // "36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 - ext3 /dev/root rw": the fifth field is the mount point.
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5)
            continue;
        points.insert(listedEntryUnescapedField(fields.at(4)));
    }
    return points;
}

bool ListedEntryKinds::holdsMountPoint(const QByteArray &realFolder)
{
    if (!m_mountsRead) {
        m_mountsRead = true;
        if (std::optional<QSet<QByteArray>> points = readMountPoints(m_mountInfoPath)) {
            m_mountParents.emplace();
            for (const QByteArray &point : std::as_const(*points)) {
                const QByteArray parent = listedEntryParent(point);
                if (!parent.isEmpty())
                    m_mountParents->insert(parent);
            }
        }
    }
    // Without the table any folder may hold one.
    return !m_mountParents || m_mountParents->contains(realFolder);
}

void ListedEntryKinds::list(const QString &folderText, Folder &folder)
{
    folder.listed = true;
    // The folder as the system reaches it must be the folder the text names: "." or ".." after a link would lead
    // elsewhere than the same text taken word by word.
    if (standardizePath(folderText) != folderText)
        return;
    const QByteArray encoded = QFile::encodeName(folderText);
    if (encoded.isEmpty() || encoded.contains('\0'))
        return;
    char real[PATH_MAX];
    if (!::realpath(encoded.constData(), real) || holdsMountPoint(QByteArray(real)))
        return;
    DIR *directory = ::opendir(encoded.constData());
    if (!directory)
        return;
    struct stat info {};
    bool usable = ::fstat(::dirfd(directory), &info) == 0;
    folder.deviceID = qint64(info.st_dev);
    // Gathered first, so that the table is made to its size at once.
    std::vector<std::pair<QByteArray, unsigned char>> entries;
    errno = 0;
    while (usable) {
        const dirent *entry = ::readdir(directory);
        if (!entry) {
            usable = errno == 0;
            break;
        }
        if (entry->d_type == DT_UNKNOWN) {
            usable = false; // the file system gives no types: each file is asked on its own
            break;
        }
        entries.emplace_back(QByteArray(entry->d_name), entry->d_type);
        errno = 0;
    }
    ::closedir(directory);
    folder.usable = usable;
    if (!usable)
        return;
    folder.types.reserve(qsizetype(entries.size()));
    for (auto &[name, type] : entries)
        folder.types.insert(std::move(name), type);
}

ListedEntryKinds::Answer ListedEntryKinds::entryOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (!path.startsWith(u'/') || slash <= 0)
        return {};
    const QString name = path.mid(slash + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    // Most paths of a plan follow one another in the same folder: the last one's entry is found without hashing.
    const QStringView folderText = QStringView(path).left(slash);
    if (!m_lastFolder || folderText != m_lastFolderText) {
        m_lastFolderText = folderText.toString();
        m_lastFolder = &m_folders[m_lastFolderText];
    }
    Folder &folder = *m_lastFolder;
    if (++folder.asked <= askedBeforeListing)
        return {};
    if (!folder.listed)
        list(m_lastFolderText, folder);
    if (!folder.usable)
        return {};
    const auto type = folder.types.constFind(QFile::encodeName(name));
    if (type == folder.types.cend())
        return Answer{Kind::Absent, 0};
    if (*type != DT_REG)
        return {};
    return Answer{Kind::RegularOnFolderVolume, folder.deviceID};
}

} // namespace zelvo
