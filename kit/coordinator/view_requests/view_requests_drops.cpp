// What crosses the canvas's edge: files dropped from outside, drags of cards out to the tool dock's applications,
// drags that target another application, and the shelf's drop zone.

#include "kit/coordinator/view_requests/view_requests.h"

#include "kit/base/clock.h"
#include "kit/coordinator/core/app_dock_records.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/dock/mime_associations.h"

#include <QDir>
#include <QMimeDatabase>

#include <mutex>

namespace zelvo {

namespace {

/// A drag that leaves another application's window is only over once it stayed away this long.
constexpr Clock::Duration externalDragClearDelay{200};

// Cleans the path by its text alone: "/opt//apps/./a.desktop" becomes "/opt/apps/a.desktop", while
// symbolic links stay unresolved. Paths are compared as strings here, so both sides must pass
// through this.
QString standardizedPath(const QString &path)
{
    return QDir::cleanPath(path);
}

/// The desktop's associations, read once per run: a drag start must not read every desktop entry again.
const MimeAssociations &desktopAssociations()
{
    static std::once_flag once;
    static MimeAssociations associations;
    // If loading throws, the flag stays unset and the next call tries again; after a success,
    // later changes to the desktop's associations go unseen until the next run.
    std::call_once(once, [] { associations = MimeAssociations::load(); });
    return associations;
}

/// Of the desktop entries, those whose application opens the type of every file. Types come from the names only,
/// so that no file is read while a drag begins.
QSet<QString> desktopApplicationsAbleToOpen(const QStringList &filePaths, const QStringList &applicationPaths)
{
    if (filePaths.isEmpty() || applicationPaths.isEmpty())
        return {};
    const QMimeDatabase types;
    QStringList mimeTypes;
    for (const QString &path : filePaths) {
        const QString name = types.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
        // Each type is asked for once: three files named .png and one .pdf give two types, and an
        // application must open both.
        if (!mimeTypes.contains(name))
            mimeTypes.append(name);
    }
    const MimeAssociations &associations = desktopAssociations();
    QSet<QString> wanted;
    for (const QString &path : applicationPaths)
        wanted.insert(standardizedPath(path));
    QSet<QString> able;
    for (const QString &id : associations.applicationsForAll(mimeTypes)) {
        if (const std::optional<MimeAssociations::Application> app = associations.application(id)) {
            // Only entries the caller passed in are kept, and the answer holds their cleaned
            // paths, not the desktop ids.
            if (const QString path = standardizedPath(app->filePath); wanted.contains(path))
                able.insert(path);
        }
    }
    return able;
}

} // namespace

const QStringList &ViewRequests::alwaysIneligibleDockApplications()
{
    static const QStringList ids{QStringLiteral("com.openai.chat")};
    return ids;
}

const QStringList &ViewRequests::alwaysEligibleDockApplications()
{
    static const QStringList ids{QStringLiteral("com.anthropic.claudefordesktop"), QStringLiteral("com.openai.codex")};
    return ids;
}

// Turning the flag on takes effect at once, turning it off waits for the delay. A drag that leaves
// and returns within it cancels the pending clear, so observers see no flicker.
void ViewRequests::reportExternalAppDragTargeting(bool targeting)
{
    assertGuiThread();
    if (m_externalAppDragClearTask)
        m_externalAppDragClearTask.cancel();
    setExternalAppDragClearTask({});
    if (targeting) {
        setExternalAppDragTargeting(true);
        return;
    }
    if (!m_externalAppDragTargeting)
        return;
    const TaskHandle task = TaskHandle::started();
    setExternalAppDragClearTask(task);
    // Cancelling only marks the task; the scheduled call checks that mark itself, so an outdated
    // one changes nothing. The weak pointer keeps the wait from prolonging this object's life.
    m_space.services().clock->schedule(externalDragClearDelay, [weak = m_self, task] {
        const auto self = weak.lock();
        if (self && !task.isCancelled()) {
            self->setExternalAppDragTargeting(false);
            self->setExternalAppDragClearTask({});
        }
        task.finish();
    });
}

// Clears the flag without the delay. The pending task is cancelled before its handle is dropped,
// since nothing could stop it afterwards and it might clear the next drag's flag.
void ViewRequests::endExternalAppDragSession()
{
    assertGuiThread();
    if (m_externalAppDragClearTask)
        m_externalAppDragClearTask.cancel();
    setExternalAppDragClearTask({});
    setExternalAppDragTargeting(false);
}

void ViewRequests::canvasViewDidChangeDraggingOut(bool draggingOut, std::optional<QPointF> screenPoint)
{
    assertGuiThread();
    setIsDraggingOut(draggingOut);
    // The session goes before the callback runs, so a listener told of the end no longer finds it.
    // A start creates none here; canvasViewDidBeginDraggingOut does.
    if (!draggingOut)
        setAppDockDragSession(std::nullopt);
    if (m_onCanvasDragOutChanged)
        m_onCanvasDragOutChanged(draggingOut, screenPoint);
}

void ViewRequests::canvasViewDidBeginDraggingOut(const QList<QUrl> &files)
{
    assertGuiThread();
    if (files.isEmpty())
        return;
    QList<std::pair<QString, QString>> items; // bundle identifier, application path
    const AppDockPresentation &dock = m_host.appDockPresentation();
    for (const QList<AppDockItem> *list : {&dock.pinnedItems, &dock.dynamicItems}) {
        for (const AppDockItem &item : *list) {
            // An item without an application URL is left out altogether, so it never lands in the
            // ineligible set.
            if (item.applicationURL)
                items.append({item.bundleIdentifier, item.applicationURL->toLocalFile()});
        }
    }
    QStringList filePaths;
    for (const QUrl &url : files) {
        if (url.isLocalFile())
            filePaths.append(url.toLocalFile());
    }
    QStringList applicationPaths;
    for (const auto &item : std::as_const(items))
        applicationPaths.append(item.second);
    QSet<QString> able;
    // With no local file among the dragged URLs nothing is asked and the set stays empty, which
    // leaves only the always eligible applications open to the drag.
    if (!items.isEmpty() && !filePaths.isEmpty()) {
        const QSet<QString> answered = m_space.services().applicationsAbleToOpen
                                           ? m_space.services().applicationsAbleToOpen(filePaths, applicationPaths)
                                           : desktopApplicationsAbleToOpen(filePaths, applicationPaths);
        for (const QString &path : answered)
            able.insert(standardizedPath(path));
    }
    QSet<QString> ineligible;
    // The order decides: the always ineligible list wins over the always eligible one, and only
    // identifiers in neither depend on the file types.
    for (const auto &[bundleIdentifier, path] : std::as_const(items)) {
        if (alwaysIneligibleDockApplications().contains(bundleIdentifier))
            ineligible.insert(bundleIdentifier);
        else if (alwaysEligibleDockApplications().contains(bundleIdentifier))
            continue;
        else if (!able.contains(standardizedPath(path)))
            ineligible.insert(bundleIdentifier);
    }
    // The count covers every dragged URL, local or not: two files and a web link give 3, though
    // only the two files were matched against applications.
    setAppDockDragSession(AppDockDragSession{int(files.size()), ineligible});
}

QRectF ViewRequests::shelfDropZone(QPointF screenPoint) const
{
    assertGuiThread();
    // Without a callback the rectangle is null and contains no point.
    return m_shelfDropZoneAtScreenPoint ? m_shelfDropZoneAtScreenPoint(screenPoint) : QRectF();
}

} // namespace zelvo
