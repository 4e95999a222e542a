/*
 * Resolves only the folder part on disk and puts the last component back as named, without
 * doubling the slash when the folder is the root.
 */
#include "kit/fileref/resolved_folder_path.h"

#include "kit/base/path_normalization.h"

namespace zelvo {

QString withResolvedFolder(const QString &cleanPath)
{
    const qsizetype slash = cleanPath.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return cleanPath;
    const QString parent = normalizePath(cleanPath.left(slash));
    return parent.endsWith(QLatin1Char('/')) ? parent + cleanPath.mid(slash + 1) : parent + cleanPath.mid(slash);
}

} // namespace zelvo
