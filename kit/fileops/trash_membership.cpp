#include "kit/fileops/trash_membership.h"

#include "kit/base/caught_exception.h"
#include "kit/base/log.h"
#include "kit/base/path_normalization.h"
#include "kit/fileops/trash_locations.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace zelvo {

bool TrashMembership::contains(const QString &path)
{
    try {
        return containsLearning(path, nullptr);
    } catch (...) {
        logCaughtException(lcFileOps(), "TrashMembership",
                           QStringLiteral("cannot judge %1 from its folder; asking on its own").arg(path));
        return TrashLocations::contains(path);
    }
}

bool TrashMembership::contains(const QString &path, const std::optional<FileIdentity> &item)
{
    try {
        return containsLearning(path, &item);
    } catch (...) {
        logCaughtException(lcFileOps(), "TrashMembership",
                           QStringLiteral("cannot judge %1 from its folder; asking on its own").arg(path));
        return TrashLocations::contains(path);
    }
}

TrashMembership::Folder TrashMembership::examine(const QString &standardFolder)
{
    Folder folder;
    const QString canonical = TrashLocations::canonicalForm(standardFolder);
    folder.realPrefix = canonical == QStringLiteral("/") ? canonical : canonical + u'/';
    struct stat folderInfo {};
    if (::stat(QFile::encodeName(canonical).constData(), &folderInfo) != 0)
        return folder;
    folder.examined = true;
    folder.device = quint64(folderInfo.st_dev);
    QStringList roots{TrashLocations::homeTrash()};
    roots += TrashLocations::existingVolumeTrashes(canonical);
    // An item's real path is the prefix and its name. A Trash folder shorter than the prefix holds every item of the
    // folder or none; a longer one can only be an item itself.
    const QString &before = folder.realPrefix;
    for (const QString &root : std::as_const(roots)) {
        const QString real = TrashLocations::canonicalForm(root);
        if (real.size() < before.size()) {
            if (before.startsWith(real) && before.at(real.size()) == u'/')
                folder.inTrash = true;
        } else if (real.startsWith(before)) {
            folder.trashTails.append(real.mid(before.size()));
        }
    }
    return folder;
}

bool TrashMembership::holds(const Folder &folder, QStringView name)
{
    if (folder.inTrash)
        return true;
    for (const QString &tail : folder.trashTails) {
        if (name.startsWith(tail) && (name.size() == tail.size() || name.at(tail.size()) == u'/'))
            return true;
    }
    return false;
}

const TrashMembership::Folder &TrashMembership::folderAt(const QString &standardFolder)
{
    auto it = m_folders.constFind(standardFolder);
    if (it == m_folders.cend())
        it = m_folders.insert(standardFolder, examine(standardFolder));
    return *it;
}

const TrashMembership::Folder *TrashMembership::plainFolderOf(const QString &path, QStringView *name)
{
    if (!path.startsWith(u'/'))
        return nullptr;
    const qsizetype slash = path.lastIndexOf(u'/');
    const QStringView last = QStringView(path).mid(slash + 1);
    if (last.isEmpty() || last == u"." || last == u"..")
        return nullptr;
    const QStringView folderText = QStringView(path).left(slash);
    if (!m_lastFolder || folderText != m_lastFolderText) {
        // A plain last component stays as it is: the path standardizes to its standardized folder and that name.
        // Only a folder that standardizes into /private is left to the whole path's rule (it looks for the
        // shortened path).
        const QString rawFolder = folderText.toString();
        auto known = m_standardFolders.constFind(rawFolder);
        if (known == m_standardFolders.cend()) {
            std::optional<QString> standard = standardizePath(rawFolder.isEmpty() ? QStringLiteral("/") : rawFolder);
            if (*standard == QLatin1String("/private") || standard->startsWith(QLatin1String("/private/")))
                standard.reset();
            known = m_standardFolders.insert(rawFolder, standard);
        }
        if (!*known)
            return nullptr;
        m_lastFolder = folderAt(**known);
        m_lastFolderText = rawFolder;
    }
    *name = last;
    return &*m_lastFolder;
}

bool TrashMembership::containsLearning(const QString &path, const std::optional<FileIdentity> *known)
{
    QStringView name;
    QString otherName;
    const Folder *folder = plainFolderOf(path, &name);
    if (!folder) {
        const QFileInfo info(standardizePath(path));
        otherName = info.fileName();
        name = otherName;
        folder = &folderAt(info.path());
    }
    if (!folder->examined)
        return TrashLocations::contains(path);

    // Only where the item's volume is its folder's does the folder's answer hold for the item.
    if (known) {
        // The caller's lstat of the path: its last component is the same entry as the candidate's.
        if (*known
            && ((*known)->type != FileIdentity::Type::Regular || quint64((*known)->deviceID) != folder->device))
            return TrashLocations::contains(path);
    } else {
        const QString candidate = folder->realPrefix + name.toString();
        if (struct stat item {}; ::lstat(QFile::encodeName(candidate).constData(), &item) == 0
                                 && (!S_ISREG(item.st_mode) || quint64(item.st_dev) != folder->device))
            return TrashLocations::contains(path);
    }
    return holds(*folder, name);
}

void TrashMembership::forget()
{
    m_folders.clear();
    m_standardFolders.clear();
    m_lastFolder.reset();
    m_lastFolderText.clear();
}

} // namespace zelvo
