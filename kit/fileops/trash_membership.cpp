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

bool TrashMembership::splitPlainPath(const QString &path, QString *folder, QString *name)
{
    if (!path.startsWith(u'/'))
        return false;
    const qsizetype slash = path.lastIndexOf(u'/');
    const QStringView last = QStringView(path).mid(slash + 1);
    if (last.isEmpty() || last == u"." || last == u"..")
        return false;
    // A plain last component stays as it is: the path standardizes to its standardized folder and that name. Only a
    // folder that standardizes into /private is left to the whole path's rule (it looks for the shortened path).
    const QString rawFolder = path.left(slash);
    auto known = m_standardFolders.constFind(rawFolder);
    if (known == m_standardFolders.cend()) {
        std::optional<QString> standard = standardizePath(rawFolder.isEmpty() ? QStringLiteral("/") : rawFolder);
        if (*standard == QLatin1String("/private") || standard->startsWith(QLatin1String("/private/")))
            standard.reset();
        known = m_standardFolders.insert(rawFolder, standard);
    }
    if (!*known)
        return false;
    *folder = **known;
    *name = last.toString();
    return true;
}

bool TrashMembership::containsLearning(const QString &path, const std::optional<FileIdentity> *known)
{
    QString folderText;
    QString name;
    if (!splitPlainPath(path, &folderText, &name)) {
        const QFileInfo info(standardizePath(path));
        folderText = info.path();
        name = info.fileName();
    }
    auto it = m_folders.find(folderText);
    if (it == m_folders.end()) {
        Folder folder;
        folder.canonical = TrashLocations::canonicalForm(folderText);
        struct stat folderInfo {};
        if (::stat(QFile::encodeName(folder.canonical).constData(), &folderInfo) == 0) {
            folder.examined = true;
            folder.device = quint64(folderInfo.st_dev);
            QStringList roots{TrashLocations::homeTrash()};
            roots += TrashLocations::existingVolumeTrashes(folder.canonical);
            for (const QString &root : roots)
                folder.trashRoots.append(TrashLocations::canonicalForm(root));
        }
        it = m_folders.insert(folderText, folder);
    }
    if (!it->examined)
        return TrashLocations::contains(path);

    // Only where the item's volume is its folder's does the folder's answer hold for the item.
    const QString candidate = it->canonical == QStringLiteral("/") ? QLatin1Char('/') + name
                                                                   : it->canonical + QLatin1Char('/') + name;
    if (known) {
        // The caller's lstat of the path: its last component is the same entry as the candidate's.
        if (*known
            && ((*known)->type != FileIdentity::Type::Regular || quint64((*known)->deviceID) != it->device))
            return TrashLocations::contains(path);
    } else if (struct stat item {}; ::lstat(QFile::encodeName(candidate).constData(), &item) == 0
               && (!S_ISREG(item.st_mode) || quint64(item.st_dev) != it->device)) {
        return TrashLocations::contains(path);
    }

    for (const QString &root : it->trashRoots) {
        if (candidate.startsWith(root) && (candidate.size() == root.size() || candidate.at(root.size()) == u'/'))
            return true;
    }
    return false;
}

void TrashMembership::forget()
{
    m_folders.clear();
    m_standardFolders.clear();
}

} // namespace zelvo
