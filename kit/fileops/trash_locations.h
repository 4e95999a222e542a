#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace zelvo {

/// Where the Trash folders lie as freedesktop.org lays them out, so that everything that sends files to
/// the Trash or asks whether a file is in one agrees on what a Trash is.
class TrashLocations final
{
public:
    /// The user's home Trash: $XDG_DATA_HOME/Trash, where an unset or relative XDG_DATA_HOME means ~/.local/share.
    static QString homeTrash();

    /// The top folder of the file system that holds `existingPath` (an existing path): the last folder on the way
    /// up that is still on the path's device. Absent when the path cannot be examined.
    static std::optional<QString> mountTopOf(const QString &existingPath);

    /// The Trash folders of a volume top ("$top/.Trash/$uid" and "$top/.Trash-$uid") as paths, whether they exist
    /// or not; "/" gives "/.Trash/$uid" and "/.Trash-$uid".
    static QStringList volumeTrashCandidates(const QString &top);

    /// The Trash folders of the volume holding `existingPath` that exist; none are created.
    static QStringList existingVolumeTrashes(const QString &existingPath);

    /// True when the path (which need not exist) is a Trash folder or lies inside the home Trash or a Trash folder of
    /// its volume. Symbolic links in the path's folders are resolved first.
    static bool contains(const QString &path);

    /// The path standardized, with symbolic links resolved where it exists: the form in which Trash paths are
    /// compared.
    static QString canonicalForm(const QString &path);
};

} // namespace zelvo
