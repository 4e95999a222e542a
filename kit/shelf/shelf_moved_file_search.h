#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace zelvo {

/// Looks for a shelf file that another program moved out of its watched folder into one nobody watches. The folder
/// watch sees it leave but not where it went, so the file is looked for by its identity (device and inode, a plain
/// file) in the trees where users usually put it: below the folder it left (a subfolder is not watched), below that
/// folder's parent (a sibling folder), and below the home folder. Hidden folders, links and other devices are not
/// entered, and the walk stops after a fixed number of entries, so a file moved far away is still reported missing.
class ShelfMovedFileSearch final
{
public:
    /// Directory entries read per search, over all roots together.
    static constexpr int defaultEntryBudget = 50000;

    /// The trees searched for a file last seen at `oldPath`, in order, none inside an earlier one: the parent of the
    /// file's old folder (which holds the old folder) unless it lies above `home`, then `home`. "/" is never
    /// searched.
    static QStringList rootsFor(const QString &oldPath, const QString &home);

    /// The path of the plain file with `deviceID` and `inode` below `roots` (breadth first, so the nearest match
    /// wins), or nothing within `entryBudget` entries.
    static std::optional<QString> find(qint64 deviceID, qint64 inode, const QStringList &roots,
                                       int entryBudget = defaultEntryBudget);
};

} // namespace zelvo
