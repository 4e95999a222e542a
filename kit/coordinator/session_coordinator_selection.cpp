// What is selected, and the space's name.

#include "kit/coordinator/session_coordinator.h"

#include "kit/database/session_record.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/kit_localization.h"

namespace zelvo {

SelectionKind SessionCoordinator::selectionKind() const
{
    assertGuiThread();
    return SelectionKind::of(m_selectedCardIds, m_selectedGroupId, m_spatialSelectionGroupIds,
                             m_selectedAssociationId);
}

void SessionCoordinator::imposeSelection(const SelectionParts &parts)
{
    assertGuiThread();
    if (parts.groupId)
        setSelectedGroupId(*parts.groupId);
    if (parts.associationId)
        setSelectedAssociationId(*parts.associationId);
    if (parts.cardIds)
        setSelectedCardIds(*parts.cardIds);
    if (parts.spatialGroupIds)
        setSpatialSelectionGroupIds(*parts.spatialGroupIds);
}

void SessionCoordinator::clearSelection()
{
    assertGuiThread();
    setSelectedGroupId(std::nullopt);
    setSelectedAssociationId(std::nullopt);
    setSelectedCardIds({});
    setSpatialSelectionGroupIds({});
}

QSet<QString> SessionCoordinator::selectedGroupIds() const
{
    assertGuiThread();
    QSet<QString> groupIds;
    for (const CardRecord &card : m_snapshot.cards) {
        if (card.groupId && m_selectedCardIds.contains(card.id))
            groupIds.insert(*card.groupId);
    }
    return groupIds;
}

QHash<QString, QString> SessionCoordinator::groupIdsOfSingleCardFiles() const
{
    assertGuiThread();
    QHash<QString, int> cardCount;
    QHash<QString, QString> groupOfFile;
    for (const CardRecord &card : m_snapshot.cards) {
        ++cardCount[card.fileRefId];
        if (card.groupId)
            groupOfFile.insert(card.fileRefId, *card.groupId);
        else
            groupOfFile.remove(card.fileRefId);
    }
    for (auto it = groupOfFile.begin(); it != groupOfFile.end();) {
        if (cardCount.value(it.key()) != 1)
            it = groupOfFile.erase(it);
        else
            ++it;
    }
    return groupOfFile;
}

QString SessionCoordinator::spaceName() const
{
    assertGuiThread();
    Q_UNUSED(m_spaceMetaRevision); // views re-read the name when this revision changes
    try {
        return m_sessionStore->session(m_sessionId).name;
    } catch (const std::exception &) {
        return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "空间"));
    }
}

void SessionCoordinator::refreshSpaceMetadata() { setSpaceMetaRevision(m_spaceMetaRevision + 1); }

} // namespace zelvo
