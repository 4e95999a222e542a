/*
 * Decides from a path's kind, permission bits and name whether it counts as runnable, trying the
 * checks in turn and stopping at the first that settles it.
 */
#include "kit/canvas_interaction/file_open_policy.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>

namespace zelvo {

bool FileOpenPolicy::revealsInsteadOfOpening(const QString &path)
{
    const QFileInfo info(path);
    // A folder opens in the file manager, which runs nothing.
    if (info.isDir())
        return false;
    if (info.isFile() && info.isExecutable())
        return true;
    static const char *const runnableMimeTypes[] = {
        "application/x-desktop",   "application/x-executable",   "application/x-sharedlib",
        "application/x-shellscript", "application/vnd.appimage", "application/x-iso9660-appimage",
        "application/x-ms-dos-executable", "application/x-msdownload", "application/x-java-archive",
        "text/x-python",           "text/x-python3",             "application/x-perl",
        "application/x-ruby",      "text/x-script",              "application/x-csh",
    };
    // MatchExtension judges by the name alone, so no content is read. inherits() also accepts
    // aliases and derived types, so a child type of application/x-executable is caught without
    // being listed.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    for (const char *name : runnableMimeTypes) {
        if (type.inherits(QString::fromLatin1(name)))
            return true;
    }
    // Names the MIME database may not know.
    static const QStringList runnableSuffixes = {QStringLiteral("desktop"), QStringLiteral("appimage"),
                                                 QStringLiteral("sh"),      QStringLiteral("run"),
                                                 QStringLiteral("bin"),     QStringLiteral("command")};
    // suffix() is the part after the last dot, and lower-casing it lets "Setup.v2.RUN" match
    // "run".
    return runnableSuffixes.contains(info.suffix().toLower());
}

} // namespace zelvo
