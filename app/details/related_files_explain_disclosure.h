#pragma once

#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

class Clock;

/// Which relation group shows its explanation: one hovered (the pointer rests on its button or its popover) and one
/// pinned (opened by a click). A hover that ends closes after a short delay on the given clock, so that the pointer
/// can travel from the button into the popover; a new hover, a click or the end of the owner cancels that close.
class RelatedFilesExplainDisclosure final
{
public:
    static constexpr std::chrono::milliseconds closeDelay{160};

    explicit RelatedFilesExplainDisclosure(std::shared_ptr<Clock> clock);
    ~RelatedFilesExplainDisclosure();
    RelatedFilesExplainDisclosure(const RelatedFilesExplainDisclosure &) = delete;
    RelatedFilesExplainDisclosure &operator=(const RelatedFilesExplainDisclosure &) = delete;

    const std::optional<QString> &hoveredGroupId() const { return m_hovered; }
    const std::optional<QString> &pinnedGroupId() const { return m_pinned; }
    bool isPresented(const QString &groupId) const { return m_hovered == groupId || m_pinned == groupId; }
    bool isPinned(const QString &groupId) const { return m_pinned == groupId; }
    bool hasPendingClose() const { return m_closeTimer != 0; }

    /// The pointer entered (true) or left (false) the group's button or popover.
    void setHovered(const QString &groupId, bool hovered);
    /// A click or key press on the button: pins the group, or unpins it when it is the pinned one.
    void togglePinned(const QString &groupId);
    /// The popover was dismissed from outside: the group is neither hovered nor pinned any more.
    void dismiss(const QString &groupId);
    /// Forgets hovered and pinned ids that name none of these groups.
    void retainGroups(const QSet<QString> &groupIds);
    /// Cancels a pending close (the section goes away).
    void cancelPendingClose();

    /// Called after every change of the two ids.
    void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }

private:
    void notify();

    std::shared_ptr<Clock> m_clock;
    std::optional<QString> m_hovered;
    std::optional<QString> m_pinned;
    quint64 m_closeTimer = 0;
    std::function<void()> m_onChange;
};

} // namespace zelvo
