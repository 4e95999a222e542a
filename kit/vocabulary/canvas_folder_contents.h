#pragma once

#include <QStringList>

namespace zelvo {

/// Lists what a dropped folder contributes as a group, or what a folder item of the shelf brings back to the canvas.
class CanvasFolderContents final
{
public:
    CanvasFolderContents() = delete;

    /// The paths of the entries directly inside `folder`, hidden entries and folders left out, in the order the file
    /// system lists them (not sorted, not descended into). An entry whose type cannot be read counts as a file, and
    /// so does a symbolic link (its own type is read, not its target's). Throws `std::filesystem::filesystem_error`
    /// when the folder cannot be listed (missing, not a folder, no permission).
    static QStringList topLevelFiles(const QString &folder);
};

} // namespace zelvo
