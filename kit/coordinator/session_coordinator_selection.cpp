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
    // Views re-read the name when the publisher's `spaceMetaRevision` changes.
    try {
        return m_sessionStore->session(m_sessionId).name;
    } catch (const std::exception &) {
        return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "空间"));
    }
}

void SessionCoordinator::refreshSpaceMetadata() { m_publisher->bumpSpaceMetaRevision(); }

} // namespace zelvo
