/*
 * Passes local files on to the desktop, either opening each with its default application or asking
 * a file manager to show them all. Neither action returns a result to the caller; failures end in
 * the log.
 */
#include "kit/coordinator/core/desktop_file_actions.h"

#include "kit/coordinator/core/coordinator_log.h"

#include <QDesktopServices>

namespace zelvo {

DesktopFileActions::DesktopFileActions(std::shared_ptr<FileManagerReveal::Desktop> desktop)
    : m_reveal(std::move(desktop))
{
}

void DesktopFileActions::open(const QList<QUrl> &files)
{
    for (const QUrl &file : files) {
        Q_ASSERT(file.isLocalFile());
        if (!QDesktopServices::openUrl(file))
            qCWarning(lcCoordinator) << "[DesktopFileActions] the desktop opened no application for a file";
    }
}

void DesktopFileActions::reveal(const QList<QUrl> &files)
{
    // An empty list makes no request at all.
    if (files.isEmpty())
        return;
    QStringList paths;
    paths.reserve(files.size());
    for (const QUrl &file : files) {
        Q_ASSERT(file.isLocalFile());
        paths.append(file.toLocalFile());
    }
    // The callback receives the paths that were not shown and logs just their number.
    m_reveal.reveal(paths, [](const QStringList &unshown) {
        qCWarning(lcCoordinator) << "[DesktopFileActions] no file manager showed" << unshown.size() << "files";
    });
}

} // namespace zelvo
