#pragma once

#include "kit/fileops/file_system.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelvo {

/// Answers `TrashLocations::contains` for many paths in a row (a plan's items), learning each folder's real path and
/// the Trash folders of its volume once instead of for every file. A regular file, or nothing, in a known folder is
/// judged from what was learnt; a folder, a link or a file on another device than its folder is asked anew.
/// Call `forget` once a Trash folder may have appeared or a folder been replaced. Not thread-safe.
class TrashMembership final
{
public:
    bool contains(const QString &path);
    /// As `contains`, with the caller's lstat of `path` (nothing when it is absent), so the item is not stat'ed again.
    bool contains(const QString &path, const std::optional<FileIdentity> &item);
    void forget();

private:
    struct Folder
    {
        /// The folder's real path and the slash an item's name follows ("/" for the root).
        QString realPrefix;
        quint64 device = 0;
        bool examined = false; ///< the folder exists and its device is known
        /// Every item of the folder lies in a Trash folder (the folder is one, or lies in one).
        bool inTrash = false;
        /// What follows `realPrefix` in the Trash folders that lie below it: an item whose name is one of these is a
        /// Trash folder itself.
        QStringList trashTails;
    };

    bool containsLearning(const QString &path, const std::optional<FileIdentity> *known);
    /// The folder learnt for the folder text of `path`, learning it when it is new, with the folder text standardized
    /// once; the name follows it in `*name`. Nothing when the path is not an absolute path whose last component is a
    /// plain name, or its folder standardizes into /private (such a path is standardized whole).
    const Folder *plainFolderOf(const QString &path, QStringView *name);
    /// The folder learnt for a standardized folder text, learning it when it is new.
    const Folder &folderAt(const QString &standardFolder);
    /// Learns a folder: its real path, its device, and where the home Trash and its volume's Trash folders lie.
    static Folder examine(const QString &standardFolder);
    /// Whether the item `name` of an examined folder lies in a Trash folder.
    static bool holds(const Folder &folder, QStringView name);

    QHash<QString, Folder> m_folders;
    /// Folder texts as paths give them, and their standardized form (nothing: standardize such paths whole).
    QHash<QString, std::optional<QString>> m_standardFolders;
    /// The folder text of the path asked last and its folder: a plan's items mostly share their folder.
    QString m_lastFolderText;
    std::optional<Folder> m_lastFolder;
};

} // namespace zelvo
