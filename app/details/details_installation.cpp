/*
 * Gives the window's inspector island a panel for the space on show, once at installation and
 * again on each `spaceShown`, by replacing what stood there.
 */
#include "app/details/details_installation.h"

#include "app/window/canvas_area.h"
#include "app/window/session_window.h"

#include <QVBoxLayout>

namespace zelvo {

void fillInspectorSlot(SessionWindow &window, const InspectorServices &services)
{
    CanvasArea *area = window.canvasArea();
    QWidget *island = area ? area->island(CanvasArea::Island::Inspector) : nullptr;
    if (!island)
        return;
    for (QWidget *child : island->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        // `deleteLater` leaves the old panel alive until the event loop runs, so it is hidden
        // first; otherwise it would show beside the new one for a moment.
        child->hide();
        child->deleteLater();
    }
    auto *layout = qobject_cast<QVBoxLayout *>(island->layout());
    if (!layout) {
        layout = new QVBoxLayout(island);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    layout->addWidget(new InspectorPanel(area->coordinator(), services, island));
}

void installInspector(SessionWindow &window, InspectorServices services)
{
    QObject::connect(&window, &SessionWindow::spaceShown, &window,
                     [&window, services] { fillInspectorSlot(window, services); });
    fillInspectorSlot(window, services);
}

} // namespace zelvo
