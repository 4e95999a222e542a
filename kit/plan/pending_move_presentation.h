#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <vector>

namespace zelvo {

struct CardRecord;
struct GroupRecord;

/// What the canvas draws for moves that wait to be applied: each move group's number of pending cards and the cards
/// that carry the pending-move badge. A card counts only while its group still moves files to a destination.
class PendingMovePresentation final
{
public:
    PendingMovePresentation() = default;
    PendingMovePresentation(const std::vector<CardRecord> &cards, const std::vector<GroupRecord> &groups,
                            const QSet<QString> &pendingCardIds);

    /// Groups without pending cards have no entry.
    const QHash<QString, int> &pendingCountsByGroupId() const { return m_pendingCountsByGroupId; }
    const QSet<QString> &statusCardIds() const { return m_statusCardIds; }
    /// 0 for a group without pending cards or an unknown id.
    int pendingCount(const QString &groupId) const { return m_pendingCountsByGroupId.value(groupId, 0); }

    friend bool operator==(const PendingMovePresentation &, const PendingMovePresentation &) = default;

private:
    QHash<QString, int> m_pendingCountsByGroupId;
    QSet<QString> m_statusCardIds;
};

} // namespace zelvo
