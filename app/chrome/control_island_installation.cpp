/*
 * Gives a window's canvas area its control and zoom islands, and replaces both each time the
 * window reports a shown space. Installing connects to that signal and then fills once directly,
 * so a space already on show is served too. A fill clears each slot, adds an island bound to the
 * area's present coordinator, and has the area lay out the slots last.
 */
#include "app/chrome/control_island_installation.h"

#include "app/chrome/control_island.h"
#include "app/chrome/control_island_model.h"
#include "app/chrome/zoom_island.h"
#include "app/window/canvas_area.h"
#include "app/window/island_shadow_backdrop.h"
#include "app/window/session_window.h"

#include <QVBoxLayout>

namespace zelvo {

namespace {

// Empties a slot of the islands of a space shown before; the slot's layout stays.
QVBoxLayout *controlIslandSlotLayout(QWidget *slot)
{
    for (QWidget *child : slot->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        child->hide();
        // Deletion waits for the event loop. Hiding comes first because a layout gives a hidden
        // widget no room.
        child->deleteLater();
    }
    auto *layout = qobject_cast<QVBoxLayout *>(slot->layout());
    if (!layout) {
        layout = new QVBoxLayout(slot);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // The slot takes the layout's size hint as its own size, so it follows its island.
        layout->setSizeConstraint(QLayout::SetFixedSize);
        // The island casts its shadow from a sibling below it.
        new IslandShadowBackdrop(slot, ViewStyle::islandContainer());
    }
    return layout;
}

} // namespace

void fillControlIslandSlots(SessionWindow &window, const std::shared_ptr<ControlIslandModel> &model)
{
    CanvasArea *area = window.canvasArea();
    if (!area || !model)
        return;
    QWidget *controls = area->island(CanvasArea::Island::Controls);
    QWidget *zoom = area->island(CanvasArea::Island::Zoom);
    if (!controls || !zoom)
        return;
    controlIslandSlotLayout(controls)->addWidget(new ControlIsland(model, area->coordinator(), controls));
    controlIslandSlotLayout(zoom)->addWidget(new ZoomIsland(area->coordinator(), zoom));
    controls->show();
    zoom->show();
    area->layoutIslands();
}

void installControlIslands(SessionWindow &window, std::shared_ptr<ControlIslandModel> model)
{
    QObject::connect(&window, &SessionWindow::spaceShown, &window,
                     [&window, model] { fillControlIslandSlots(window, model); });
    fillControlIslandSlots(window, model);
}

} // namespace zelvo
