#include "app/dock/app_dock_drag_context.h"

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QStandardPaths>
#include <QThread>

#include <sys/stat.h>

#include <algorithm>

namespace zelvo {

namespace {

const QString kAppDockDragUriListFormat = QStringLiteral("text/uri-list");

/// The drag the memo was computed for: the sequence number of its drag-enter and its MIME data, whose address alone
/// could be reused by a later drag.
struct AppDockDragMemo
{
    quint64 sequence = 0;
    const QMimeData *mime = nullptr;
    AppDockDragContext::Snapshot snapshot;
};

struct AppDockDragState
{
    quint64 sequence = 0;
    const QMimeData *enteredMime = nullptr;
    std::optional<AppDockDragMemo> memo;
};

AppDockDragState &appDockDragState()
{
    static AppDockDragState state;
    return state;
}

void appDockDragAssertGuiThread()
{
    Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
}

/// The entries of a "text/uri-list" (RFC 2483): one per line, comments and blank lines skipped. Every entry is an
/// item of the drag, whether or not it names a local file.
QList<QUrl> appDockDragUriListEntries(const QMimeData &mime)
{
    QList<QUrl> entries;
    if (!mime.hasFormat(kAppDockDragUriListFormat))
        return entries;
    const QByteArray data = mime.data(kAppDockDragUriListFormat);
    for (const QByteArray &raw : data.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        entries.append(QUrl::fromEncoded(line));
    }
    return entries;
}

QList<QUrl> appDockDragFileUrls(const QList<QUrl> &entries)
{
    QList<QUrl> urls;
    for (const QUrl &entry : entries) {
        if (entry.isValid() && entry.isLocalFile())
            urls.append(entry);
    }
    return urls;
}

/// Whether the item is a folder, as `lstat` sees it: a symbolic link is no folder, whatever it points to. There are
/// no packages here. Both unknown when the item cannot be read.
struct AppDockDragFileFacts
{
    std::optional<bool> isDirectory;
    std::optional<bool> isPackage;
};

AppDockDragFileFacts appDockDragFileFacts(const QString &path)
{
    struct stat status = {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return {S_ISDIR(status.st_mode), false};
}

/// What follows the last dot of the last path component, as `QFileInfo::suffix` has it, without the file-system
/// entry it builds: this runs for every item of a drag. "/a/b/" names "b".
QString appDockDragPathExtension(QStringView path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const QStringView name = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1).toString();
}

} // namespace

bool AppDockDragContext::isInstalledDesktopEntry(const QString &filePath)
{
    if (!filePath.endsWith(QStringLiteral(".desktop")))
        return false;
    const QString path = QDir::cleanPath(QFileInfo(filePath).absoluteFilePath());
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        const QString root = QDir::cleanPath(folder) + u'/';
        if (!path.startsWith(root))
            continue;
        // The entry of this id that the desktop would use, and not one another folder of higher rank shadows.
        const QString located
            = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, path.mid(root.size()));
        return !located.isEmpty() && QDir::cleanPath(located) == path;
    }
    return false;
}

QString AppDockDragContext::payloadName(Payload payload)
{
    switch (payload) {
    case Payload::Applications:
        return QStringLiteral("applications");
    case Payload::FoldersOnly:
        return QStringLiteral("foldersOnly");
    case Payload::MixedWithApplication:
        return QStringLiteral("mixedWithApplication");
    case Payload::NonApplicationWithLooseFile:
        return QStringLiteral("nonApplicationWithLooseFile");
    case Payload::Unreadable:
        break;
    }
    return QStringLiteral("unreadable");
}

QList<QUrl> AppDockDragContext::currentURLs(const QMimeData &mime)
{
    return appDockDragFileUrls(appDockDragUriListEntries(mime));
}

AppDockDragContext::Snapshot AppDockDragContext::computeSnapshot(const QMimeData &mime,
                                                                 const InstalledApplicationTest &isInstalledApplication)
{
    Q_ASSERT(isInstalledApplication);
    const QList<QUrl> entries = appDockDragUriListEntries(mime);
    const QList<QUrl> urls = appDockDragFileUrls(entries);
    if (urls.isEmpty())
        return {};
    QList<ItemKind> kinds;
    kinds.reserve(urls.size());
    for (const QUrl &url : urls) {
        const QString path = url.toLocalFile();
        const AppDockDragFileFacts facts = appDockDragFileFacts(path);
        const QString extension = appDockDragPathExtension(path);
        const bool installed = extension.compare(QStringLiteral("desktop"), Qt::CaseInsensitive) == 0
                               && isInstalledApplication(path);
        const std::optional<ItemKind> kind = AppDockDropClaim::itemKind(extension, facts.isDirectory, facts.isPackage, installed);
        if (!kind)
            return {urls, Payload::Unreadable};
        kinds.append(*kind);
    }
    // An entry that is no local file (a remote URL, a promise) still counts as an item, so such a drag is unreadable.
    return {urls, AppDockDropClaim::payload(kinds, entries.size())};
}

quint64 AppDockDragContext::dragSequence()
{
    return appDockDragState().sequence;
}

void AppDockDragContext::noteDragEntered(const QMimeData *mime)
{
    appDockDragAssertGuiThread();
    AppDockDragState &state = appDockDragState();
    ++state.sequence;
    state.enteredMime = mime;
}

AppDockDragContext::Snapshot AppDockDragContext::current(const QDropEvent &event,
                                                         const InstalledApplicationTest &isInstalledApplication)
{
    appDockDragAssertGuiThread();
    const QMimeData *mime = event.mimeData();
    if (!mime)
        return {};
    AppDockDragState &state = appDockDragState();
    if (event.type() == QEvent::DragEnter || state.enteredMime != mime)
        noteDragEntered(mime);
    if (state.memo && state.memo->sequence == state.sequence && state.memo->mime == mime)
        return state.memo->snapshot;
    Snapshot snapshot = computeSnapshot(*mime, isInstalledApplication);
    if (snapshot.payload != Payload::Unreadable)
        state.memo = AppDockDragMemo{state.sequence, mime, snapshot};
    return snapshot;
}

} // namespace zelvo
