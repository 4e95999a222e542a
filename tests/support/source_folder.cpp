/*
 * Joins relative names onto the checkout path that the build defines as ZELVO_SOURCE_DIR.
 */
#include "tests/support/source_folder.h"

#include <QDir>

namespace zelvo::test {

QString sourceFolder()
{
    return QString::fromUtf8(ZELVO_SOURCE_DIR);
}

QString sourceFilePath(const QString &relative)
{
    return QDir(sourceFolder()).filePath(relative);
}

} // namespace zelvo::test
