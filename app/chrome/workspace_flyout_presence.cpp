/*
 * Turns reports about the pointer, menus, dialogs, drags and the reorder alert into one open flag.
 * A report changes its own flag and starts or stops one of two timers. The flags are judged
 * together when a timer fires, in openIfStillInside or closeIfLeft, and setFlyoutOpen then changes
 * the open flag and emits flyoutOpenChanged.
 */
#include "app/chrome/workspace_flyout_presence.h"

namespace zelvo {

WorkspaceFlyoutPresence::WorkspaceFlyoutPresence(QObject *parent) : QObject(parent)
{
    m_openWork.setSingleShot(true);
    m_openWork.setInterval(openDelayMs);
    m_closeWork.setSingleShot(true);
    m_closeWork.setInterval(closeDelayMs);
    connect(&m_openWork, &QTimer::timeout, this, &WorkspaceFlyoutPresence::openIfStillInside);
    connect(&m_closeWork, &QTimer::timeout, this, &WorkspaceFlyoutPresence::closeIfLeft);
}

WorkspaceFlyoutPresence::~WorkspaceFlyoutPresence() = default;

void WorkspaceFlyoutPresence::setDelays(int openMs, int closeMs)
{
    Q_ASSERT(openMs >= 0 && closeMs >= 0);
    m_openWork.setInterval(openMs);
    m_closeWork.setInterval(closeMs);
}

void WorkspaceFlyoutPresence::pointerEntered()
{
    m_hoveringZone = true;
    m_closeWork.stop();
    m_openWork.start();
}

void WorkspaceFlyoutPresence::pointerLeft()
{
    m_hoveringZone = false;
    m_openWork.stop();
    scheduleCloseIfLeft();
}

void WorkspaceFlyoutPresence::scheduleCloseIfLeft()
{
    // Starting a running timer restarts it, so several releases in a row lead to one check, a full
    // delay after the last.
    m_closeWork.start();
}

void WorkspaceFlyoutPresence::menuBeganTracking()
{
    // A menu opened while the flyout is closed is not recorded, so its end returns early in
    // menuEndedTracking and starts no close check.
    if (m_flyoutOpen)
        m_menuTracking = true;
}

void WorkspaceFlyoutPresence::menuEndedTracking()
{
    if (!m_menuTracking)
        return;
    m_menuTracking = false;
    scheduleCloseIfLeft();
}

void WorkspaceFlyoutPresence::setEditingPinned(bool pinned)
{
    m_editingPinned = pinned;
    if (!pinned)
        scheduleCloseIfLeft();
}

void WorkspaceFlyoutPresence::dragStarted()
{
    m_dragging = true;
    m_closeWork.stop();
}

void WorkspaceFlyoutPresence::dragEnded(std::optional<bool> endedInside)
{
    m_dragging = false;
    // Without a known end position the hover state from the last enter or leave stands.
    if (endedInside)
        m_hoveringZone = *endedInside;
    scheduleCloseIfLeft();
}

void WorkspaceFlyoutPresence::setReorderFailed(bool failed)
{
    if (m_reorderFailed == failed)
        return;
    m_reorderFailed = failed;
    if (!failed)
        scheduleCloseIfLeft();
}

void WorkspaceFlyoutPresence::setFlyoutOpen(bool open)
{
    if (m_flyoutOpen == open)
        return;
    m_flyoutOpen = open;
    Q_EMIT flyoutOpenChanged(open);
}

void WorkspaceFlyoutPresence::openIfStillInside()
{
    if (m_hoveringZone && !m_flyoutOpen)
        setFlyoutOpen(true);
}

void WorkspaceFlyoutPresence::closeIfLeft()
{
    if (!m_hoveringZone && !m_menuTracking && !m_editingPinned && !m_dragging && !m_reorderFailed && m_flyoutOpen)
        setFlyoutOpen(false);
}

} // namespace zelvo
