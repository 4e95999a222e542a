#include "kit/command_bar/runnable_file.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>
#include <QStringList>

namespace zelvo {
namespace {

// What the desktop's opener runs rather than shows, and the types these inherit from.
const QStringList &runnableMimeTypes()
{
    static const QStringList types{
        QStringLiteral("application/x-desktop"),          QStringLiteral("application/x-executable"),
        QStringLiteral("application/x-pie-executable"),   QStringLiteral("application/x-sharedlib"),
        QStringLiteral("application/x-shellscript"),      QStringLiteral("application/x-csh"),
        QStringLiteral("application/x-perl"),             QStringLiteral("text/x-python"),
        QStringLiteral("text/x-python3"),                 QStringLiteral("application/x-ruby"),
        QStringLiteral("application/vnd.appimage"),       QStringLiteral("application/x-iso9660-appimage"),
        QStringLiteral("application/x-ms-dos-executable"), QStringLiteral("application/x-msdownload"),
        QStringLiteral("application/x-msi"),              QStringLiteral("application/x-java-archive"),
        QStringLiteral("application/x-ms-shortcut"),
    };
    return types;
}

bool runnableMimeType(const QMimeType &type)
{
    for (const QString &name : runnableMimeTypes()) {
        if (type.inherits(name))
            return true;
    }
    return false;
}

} // namespace

bool fileOpenRunsCode(const QString &path)
{
    const QFileInfo info(path);
    if (info.isFile() && info.isExecutable())
        return true;
    // By name only: no content is read. A desktop entry or a script runs without an execute bit of its own.
    static const QMimeDatabase database;
    return runnableMimeType(database.mimeTypeForFile(path, QMimeDatabase::MatchExtension));
}

} // namespace zelvo
