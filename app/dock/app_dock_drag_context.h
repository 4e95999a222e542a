#pragma once

#include "kit/dock/app_dock_drop_claim.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QDropEvent;
class QMimeData;

namespace zelvo {

/// What a drag over the tool dock carries: the file URLs of its "text/uri-list" and what dropping them would do
/// (pin applications, bring in folders, or nothing). The drop targets ask on every pointer movement; one drag is read
/// from the disk once and then served from a memo. GUI thread only.
class AppDockDragContext final
{
public:
    AppDockDragContext() = delete;

    /// One dragged item, and the whole drag, as the dock's drop rules tell them apart.
    using ItemKind = AppDockDropClaim::ItemKind;
    using Payload = AppDockDropClaim::Payload;

    struct Snapshot
    {
        /// The file URLs of the drag in its order; empty when none could be read.
        QList<QUrl> urls;
        Payload payload = Payload::Unreadable;
        friend bool operator==(const Snapshot &, const Snapshot &) = default;
    };

    /// Whether a file is an application the dock may pin. Only the installed desktop entry of its id counts: a
    /// ".desktop" file dropped from anywhere else carries a command that nobody installed.
    using InstalledApplicationTest = std::function<bool(const QString &filePath)>;

    /// The test used when a caller names none: the entry is what the XDG "applications" folders resolve its
    /// relative path to.
    static bool isInstalledDesktopEntry(const QString &filePath);

    /// The drag of `event`, from the memo while the same drag goes on. A drag-enter starts a new drag, and so does
    /// an event whose MIME data is not the entered drag's, so the first query of each drag reads afresh; an
    /// unreadable drag is never kept and is read again on the next query (a file a source promised may have
    /// arrived).
    static Snapshot current(const QDropEvent &event,
                            const InstalledApplicationTest &isInstalledApplication = &isInstalledDesktopEntry);
    /// Classifies `mime` afresh, keeping nothing.
    static Snapshot computeSnapshot(const QMimeData &mime,
                                    const InstalledApplicationTest &isInstalledApplication = &isInstalledDesktopEntry);
    /// The file URLs of `mime`, read afresh and not classified.
    static QList<QUrl> currentURLs(const QMimeData &mime);

    /// The number of drags entered so far in this process; a drag-enter raises it.
    static quint64 dragSequence();
    /// Starts a new drag of `mime` for the memo: what the drag-enter of `current` does.
    static void noteDragEntered(const QMimeData *mime);

    /// The rules themselves are the dock's drop claims (`AppDockDropClaim::itemKind` and `payload`).

    static QString payloadName(Payload payload);
};

} // namespace zelvo
