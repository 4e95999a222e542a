/*
 * Draws the island's surface and keeps at most one coordinator's panel hosted here, releasing it
 * on a change of coordinator and on destruction. The owner is held by a QPointer, so a coordinator
 * destroyed first reads as null and is not called.
 */
#include "app/window/stack_browse_island.h"

#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "kit/vocabulary/view_style.h"

#include <QPainter>

namespace zelvo {

StackBrowseIsland::StackBrowseIsland(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The island itself takes the keyboard focus neither by click nor by Tab.
    setFocusPolicy(Qt::NoFocus);
}

StackBrowseIsland::~StackBrowseIsland()
{
    if (m_owner)
        m_owner->viewRequests().unhostStackBrowsePanel(this);
}

void StackBrowseIsland::setCoordinator(SessionCoordinator *coordinator)
{
    if (m_owner == coordinator)
        return;
    if (m_owner)
        m_owner->viewRequests().unhostStackBrowsePanel(this);
    m_owner = coordinator;
    if (m_owner)
        m_owner->viewRequests().hostStackBrowsePanel(this);
}

void StackBrowseIsland::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ViewStyle::paintIsland(painter, QRectF(rect()), ViewStyle::islandContainer(), currentAppearance());
}

} // namespace zelvo
