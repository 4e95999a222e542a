/*
 * Holds at most one hovered and one pinned group id and tells the owner when either changes.
 * Entering a group and clicking act at once, while leaving goes through a single timer, which
 * every later hover or click cancels first.
 */
#include "app/details/related_files_explain_disclosure.h"

#include "kit/base/clock.h"

namespace zelvo {

RelatedFilesExplainDisclosure::RelatedFilesExplainDisclosure(std::shared_ptr<Clock> clock)
    : m_clock(std::move(clock))
{
    Q_ASSERT(m_clock);
}

RelatedFilesExplainDisclosure::~RelatedFilesExplainDisclosure()
{
    cancelPendingClose();
}

void RelatedFilesExplainDisclosure::cancelPendingClose()
{
    if (m_closeTimer != 0) {
        m_clock->cancel(m_closeTimer);
        m_closeTimer = 0;
    }
}

void RelatedFilesExplainDisclosure::setHovered(const QString &groupId, bool hovered)
{
    // Needed for a leave as well: only one timer id is kept, so a second leave has to replace the
    // pending timer.
    cancelPendingClose();
    if (hovered) {
        if (m_hovered != groupId) {
            m_hovered = groupId;
            notify();
        }
        return;
    }
    // The timer is cancelled by the destructor, so the callback never outlives this object.
    m_closeTimer = m_clock->schedule(closeDelay, [this, groupId] {
        m_closeTimer = 0;
        // If group B was entered before the leave of A arrived, the hovered id is B by now and
        // stays.
        if (m_hovered == groupId) {
            m_hovered.reset();
            notify();
        }
    });
}

void RelatedFilesExplainDisclosure::togglePinned(const QString &groupId)
{
    cancelPendingClose();
    // An empty optional equals no id, so with nothing pinned this pins; another group's pin is
    // replaced.
    if (m_pinned == groupId)
        m_pinned.reset();
    else
        m_pinned = groupId;
    notify();
}

void RelatedFilesExplainDisclosure::dismiss(const QString &groupId)
{
    bool changed = false;
    if (m_hovered == groupId) {
        m_hovered.reset();
        changed = true;
    }
    if (m_pinned == groupId) {
        m_pinned.reset();
        changed = true;
    }
    if (changed)
        notify();
}

void RelatedFilesExplainDisclosure::retainGroups(const QSet<QString> &groupIds)
{
    bool changed = false;
    if (m_hovered && !groupIds.contains(*m_hovered)) {
        m_hovered.reset();
        changed = true;
    }
    if (m_pinned && !groupIds.contains(*m_pinned)) {
        m_pinned.reset();
        changed = true;
    }
    if (changed)
        notify();
}

void RelatedFilesExplainDisclosure::notify()
{
    if (m_onChange)
        m_onChange();
}

} // namespace zelvo
