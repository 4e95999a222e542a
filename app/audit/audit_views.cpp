/*
 * Builds the audit and history views for the space on show and puts each into its dock slot. A
 * fill happens once at installation and again on every spaceShown signal, and it replaces both
 * views instead of rebinding them to the new coordinator.
 */
#include "app/audit/audit_views.h"

#include "app/audit/history_dock_view.h"
#include "app/window/canvas_area.h"
#include "app/window/session_window.h"

#include <QVBoxLayout>

namespace zelvo {
namespace {

/// Empties a slot and gives it one child filling it.
void putInSlot(QWidget *slot, QWidget *view)
{
    // deleteLater lets a view that is still handling an event finish it; hide takes it off the
    // screen until then.
    for (QWidget *child : slot->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->deleteLater();
    }
    auto *layout = qobject_cast<QVBoxLayout *>(slot->layout());
    if (!layout) {
        layout = new QVBoxLayout(slot);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    if (view) {
        view->setParent(slot);
        layout->addWidget(view);
    }
}

} // namespace

void fillAuditViewSlots(SessionWindow &window, const AuditViewServices &services)
{
    CanvasArea *area = window.canvasArea();
    std::shared_ptr<SessionCoordinator> coordinator = area ? area->coordinator() : nullptr;
    QWidget *auditSlot = window.auditDock();
    QWidget *historySlot = window.rightDock(RightDock::History);
    if (!coordinator) {
        putInSlot(auditSlot, nullptr);
        putInSlot(historySlot, nullptr);
        return;
    }
    putInSlot(auditSlot, new AuditDockView(coordinator, services));
    putInSlot(historySlot, new HistoryDockView(coordinator));
}

void installAuditViews(SessionWindow &window, AuditViewServices services)
{
    // The window is also the context object, so the connection ends with it and the captured
    // reference cannot dangle.
    QObject::connect(&window, &SessionWindow::spaceShown, &window,
                     [&window, services] { fillAuditViewSlots(window, services); });
    fillAuditViewSlots(window, services);
}

} // namespace zelvo
