/*
 * Holds the tool dock's GUI-thread state and answers questions about it: which item has a given
 * id, which key a file's default application is kept under, and how the dock and canvas look
 * during a drag. The presentation and the pending open are read through from the docks part, and
 * the canvas from the publisher, at each call, so nothing here keeps a second copy of them. The
 * stage width has to be reported before the drop zone has any width.
 */
#include "kit/coordinator/docks/app_dock_controller.h"

#include "kit/base/clock.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/docks/docks.h"


namespace zelvo {

namespace {

// Built from the same rows as the Field enum, so a field's enum value is its index here.
constexpr bool appDockControllerFieldObserved[] = {
#define ZELVO_FIELD ZELVO_FIELD_OBSERVED_FLAG
#include "kit/coordinator/docks/app_dock_controller_fields.h"
#undef ZELVO_FIELD
};

} // namespace

// The references are kept, not owned; the space must outlive the controller, because the
// destructor still reaches its clock.
AppDockController::AppDockController(const SpaceContext &space, const EditGate &editGate,
                                     const SnapshotPublisher &publisher, Docks &docks, Host &host, QObject *parent)
    : QObject(parent), m_space(space), m_editGate(editGate), m_publisher(publisher), m_docks(docks), m_host(host)
{
    assertGuiThread();
    Q_ASSERT(m_space.services().appDockSystem && m_space.services().clock);
}

AppDockController::~AppDockController()
{
    // Timers hold the controller weakly; cancelling them only spares the clock the dead calls.
    cancelTimer(m_appDockPinLimitHintTimer);
    cancelTimer(m_appDockLaunchFailureTimer);
    cancelTimer(m_appDockSealRevivalTimer);
}

bool AppDockController::isObserved(Field field) { return appDockControllerFieldObserved[int(field)]; }

QString AppDockController::fieldName(Field field) { return fieldTableName(field); }

const AppDockPresentation &AppDockController::presentation() const { return m_docks.appDockPresentation(); }

const std::optional<PendingAppDockOpenRequest> &AppDockController::pendingAppDockOpenRequest() const
{
    return m_docks.pendingAppDockOpenRequest();
}

const CanvasSnapshot &AppDockController::snapshot() const { return m_publisher.snapshot(); }

void AppDockController::cancelTimer(DockTimerId id)
{
    // Zero stands for no timer.
    if (id != 0)
        m_space.services().clock->cancel(id);
}

std::optional<AppDockItem> AppDockController::item(const QString &bundleIdentifier) const
{
    assertGuiThread();
    const AppDockPresentation &dock = presentation();
    // Pinned items are searched first, so they win if an id is in several lists.
    for (const QList<AppDockItem> *items : {&dock.pinnedItems, &dock.dynamicItems, &dock.overflowItems}) {
        for (const AppDockItem &candidate : *items) {
            if (candidate.bundleIdentifier == bundleIdentifier)
                return candidate;
        }
    }
    return std::nullopt;
}

QString AppDockController::resolutionKey(const FileRefRecord &ref)
{
    // The text after the last dot of the file's name (as a file's suffix reads), without asking the file system:
    // the refresh computes this for every card of the canvas.
    const QStringView path(ref.currentPath);
    // Without a slash lastIndexOf gives -1, and the whole path is the name.
    const QStringView name = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // "a/Report.PDF" gives "ext:pdf" and ".profile" gives "ext:profile"; "notes." has nothing
    // after its dot and gets a path key.
    if (dot >= 0 && dot + 1 < name.size())
        return QStringLiteral("ext:") + name.mid(dot + 1).toString().toLower();
    // With the modification time in the key, a rewritten file no longer matches what was learnt
    // under its old key.
    return QStringLiteral("path:") + ref.currentPath + QLatin1Char('|')
        + (ref.mtime ? QString::number(*ref.mtime) : QStringLiteral("-"));
}

// Drags near the dock --------------------------------------------------------------------------------------------

void AppDockController::reportAppDockStageWidth(double width)
{
    assertGuiThread();
    setAppDockStageWidth(width);
}

double AppDockController::appDockDropZoneWidth(double canvasWidth) const
{
    assertGuiThread();
    if (presentation().isEmpty() || m_appDockStageWidth <= 0)
        return 0;
    const double zone = m_appDockStageWidth + dropZoneMargin;
    // A stage of 600 gives 628, or 500 on a canvas 500 wide; a canvas width of zero or less sets
    // no limit.
    return canvasWidth > 0 && canvasWidth < zone ? canvasWidth : zone;
}

bool AppDockController::showsAppDockDropPlaceholder() const
{
    assertGuiThread();
    return presentation().isEmpty() && m_host.externalAppDragTargeting() && m_editGate.canCreateOrder();
}

void AppDockController::setAppDockHoverEmphasis(const std::optional<AppDockItem> &item)
{
    assertGuiThread();
    QSet<QString> emphasised;
    if (item) {
        const CanvasSnapshot &canvas = snapshot();
        QSet<QString> carried;
        for (const CardRecord &card : canvas.cards)
            carried.insert(card.fileRefId);
        // The presentation can lag behind the snapshot, so a covered file counts only while a card
        // refers to it and it is on disk.
        for (const QString &refId : item->coveredFileRefIds) {
            const auto ref = canvas.refsById.constFind(refId);
            if (carried.contains(refId) && ref != canvas.refsById.constEnd() && FileRefRecord::isOnDisk(ref->status))
                emphasised.insert(refId);
        }
    }
    // Without an item the set is empty, which clears the earlier emphasis.
    setAppDockHoverEmphasisRefIds(emphasised);
}

} // namespace zelvo
