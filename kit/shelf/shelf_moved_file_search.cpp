/*
 * Finds a moved file by walking folder trees and comparing device and inode. The roots come from
 * the old path and the home folder, and each is walked with a queue of folders, one open at a
 * time. All roots draw on the same entry budget, so a large first tree can leave nothing for the
 * next.
 */
#include "kit/shelf/shelf_moved_file_search.h"

#include <QFile>

#include <deque>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo {

namespace {

QString shelfSearchParentFolder(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return {};
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// The added slash keeps "/home/annex" from counting as inside "/home/ann".
bool shelfSearchIsInside(const QString &path, const QString &root)
{
    return path == root || path.startsWith(root.endsWith(u'/') ? root : root + u'/');
}

} // namespace

QStringList ShelfMovedFileSearch::rootsFor(const QString &oldPath, const QString &home)
{
    QStringList roots;
    const auto add = [&roots](const QString &root) {
        if (root.isEmpty() || root == QStringLiteral("/"))
            return;
        for (const QString &earlier : roots) {
            if (shelfSearchIsInside(root, earlier))
                return;
        }
        roots.append(root);
    };
    // Two steps up: "/home/u/docs/in/a.pdf" gives "/home/u/docs".
    const QString parent = shelfSearchParentFolder(shelfSearchParentFolder(oldPath));
    // Never above the home folder: other users' folders are none of ours.
    if (home.isEmpty() || parent == home || !shelfSearchIsInside(home, parent))
        add(parent);
    add(home);
    return roots;
}

std::optional<QString> ShelfMovedFileSearch::find(qint64 deviceID, qint64 inode, const QStringList &roots,
                                                  int entryBudget)
{
    Q_ASSERT(entryBudget >= 0);
    int left = entryBudget;
    for (const QString &root : roots) {
        std::deque<QByteArray> folders{QFile::encodeName(root)};
        while (!folders.empty() && left > 0) {
            const QByteArray folder = std::move(folders.front());
            folders.pop_front();
            // O_NOFOLLOW makes the open fail when the folder itself is a link, which also holds
            // for a root.
            const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0)
                continue;
            struct stat folderStat {};
            if (::fstat(fd, &folderStat) != 0 || qint64(folderStat.st_dev) != deviceID) {
                ::close(fd);
                continue; // another file system: the file cannot have been renamed into it
            }
            // On success the stream owns the descriptor and `closedir` closes it; only a failure
            // leaves it to be closed here.
            DIR *entries = ::fdopendir(fd);
            if (!entries) {
                ::close(fd);
                continue;
            }
            while (left > 0) {
                const dirent *entry = ::readdir(entries);
                if (!entry)
                    break;
                // Counted before any entry is skipped, so hidden ones use up the budget too.
                --left;
                const QByteArray name(entry->d_name);
                if (name.startsWith('.'))
                    continue; // ".", "..", and hidden folders and files
                unsigned char type = entry->d_type;
                struct stat entryStat {};
                // The listed inode is only a cheap first test that spares most entries a stat; a
                // match is confirmed below against the stat's inode and device.
                const bool inodeMatches = qint64(entry->d_ino) == inode;
                if (type == DT_UNKNOWN || inodeMatches) {
                    if (::fstatat(::dirfd(entries), entry->d_name, &entryStat, AT_SYMLINK_NOFOLLOW) != 0)
                        continue;
                    // Whatever is neither a folder nor a plain file becomes DT_LNK, which no
                    // branch below accepts.
                    type = S_ISDIR(entryStat.st_mode) ? DT_DIR : S_ISREG(entryStat.st_mode) ? DT_REG : DT_LNK;
                }
                const QByteArray path = folder.endsWith('/') ? folder + name : folder + '/' + name;
                if (type == DT_DIR) {
                    // Queued at the back, so that a level is finished before the next one starts.
                    folders.push_back(path);
                } else if (type == DT_REG && inodeMatches && qint64(entryStat.st_ino) == inode
                           && qint64(entryStat.st_dev) == deviceID) {
                    ::closedir(entries);
                    return QFile::decodeName(path);
                }
            }
            ::closedir(entries);
        }
    }
    return std::nullopt;
}

} // namespace zelvo
