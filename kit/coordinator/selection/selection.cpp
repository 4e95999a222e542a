/*
 * Keeps which cards, group, marquee groups or link are selected, and answers questions about them
 * by matching the stored ids against the host's published snapshot. Changes come as reports from
 * the canvas view, or as calls from the space's side such as adoptGroupSelection, which also pass
 * the selection on to the attached view. Two reactions tie the fields together: a write of the
 * group field empties the marquee groups, so marquee groups have to be set after the group, and a
 * changed link is handed to the view. Without a view the fields are still updated.
 */
#include "kit/coordinator/selection/selection.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/canvas_view_port.h"
#include "kit/canvas_model/group_hierarchy.h"

#include <algorithm>

namespace zelvo {

namespace {

// Expanded from the same rows as the Field enum and in the same order, so an enum value is the
// index of its own flag.
constexpr bool selectionFieldObserved[] = {
#define ZELVO_FIELD ZELVO_FIELD_OBSERVED_FLAG
#include "kit/coordinator/selection/selection_fields.h"
#undef ZELVO_FIELD
};

} // namespace

// The host is kept by reference and has to outlive this object.
Selection::Selection(const Host &host, QObject *parent) : QObject(parent), m_host(host) { assertGuiThread(); }

Selection::~Selection() = default;

bool Selection::isObserved(Field field) { return selectionFieldObserved[int(field)]; }

QString Selection::fieldName(Field field) { return fieldTableName(field); }

// Reading ---------------------------------------------------------------------------------------------------------

SelectionKind Selection::kind() const
{
    assertGuiThread();
    return SelectionKind::of(m_selectedCardIds, m_selectedGroupId, m_spatialSelectionGroupIds,
                             m_selectedAssociationId);
}

QSet<QString> Selection::selectedGroupIds() const
{
    assertGuiThread();
    QSet<QString> groupIds;
    for (const CardRecord &card : m_host.publishedSnapshot().cards) {
        if (card.groupId && m_selectedCardIds.contains(card.id))
            groupIds.insert(*card.groupId);
    }
    return groupIds;
}

// One pass counts the cards of each file and notes a group for it, then a second drops the files
// whose count is not 1. A file with a single card in group G gives G; a file with two cards is
// dropped even when both are in G.
QHash<QString, QString> Selection::groupIdsOfSingleCardFiles() const
{
    assertGuiThread();
    QHash<QString, int> cardCount;
    QHash<QString, QString> groupOfFile;
    for (const CardRecord &card : m_host.publishedSnapshot().cards) {
        ++cardCount[card.fileRefId];
        if (card.groupId)
            groupOfFile.insert(card.fileRefId, *card.groupId);
        else
            groupOfFile.remove(card.fileRefId);
    }
    // Erasing returns the next iterator, so the loop steps forward itself only when the entry is
    // kept.
    for (auto it = groupOfFile.begin(); it != groupOfFile.end();) {
        if (cardCount.value(it.key()) != 1)
            it = groupOfFile.erase(it);
        else
            ++it;
    }
    return groupOfFile;
}

std::optional<QSet<QString>> Selection::selectedGroupMemberCardIds() const
{
    assertGuiThread();
    // No selected group gives no set at all, which callers can tell apart from the empty set of a
    // group without cards.
    if (!m_selectedGroupId)
        return std::nullopt;
    const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
    const QStringList ids = GroupHierarchy::memberCardIds(*m_selectedGroupId, snapshot.groups, snapshot.cards);
    return QSet<QString>(ids.begin(), ids.end());
}

QSet<QString> Selection::selectedFileRefIds(const std::optional<QSet<QString>> &selectionOverride) const
{
    assertGuiThread();
    // An override that is present but empty counts as given: the result is empty, with no fall
    // back to the selected cards.
    const QSet<QString> &cardIds = selectionOverride ? *selectionOverride : m_selectedCardIds;
    QSet<QString> refIds;
    if (cardIds.isEmpty())
        return refIds;
    for (const CardRecord &card : m_host.publishedSnapshot().cards) {
        if (cardIds.contains(card.id))
            refIds.insert(card.fileRefId);
    }
    return refIds;
}

std::optional<QString> Selection::currentSelectedBlockId(const std::optional<QSet<QString>> &selectionOverride) const
{
    assertGuiThread();
    // A link lies between files, never inside a block.
    if (m_selectedAssociationId)
        return std::nullopt;
    const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
    return SelectionKind::selectedBlockId(snapshot.groups, snapshot.cards, m_selectedGroupId,
                                          selectionOverride ? *selectionOverride : m_selectedCardIds,
                                          m_spatialSelectionGroupIds);
}

// Reports of the canvas view ----------------------------------------------------------------------------------------

void Selection::canvasViewDidChangeSelection(const QSet<QString> &cardIds)
{
    assertGuiThread();
    setSelectedCardIds(cardIds);
    // Written even when no group is selected, because the reaction to this write is what empties
    // the marquee groups.
    setSelectedGroupId(std::nullopt);
    setSelectedAssociationId(std::nullopt);
}

void Selection::canvasViewDidChangeSelection(const QSet<QString> &cardIds, const QSet<QString> &groupIds)
{
    canvasViewDidChangeSelection(cardIds);
    // Last, so that it outlives the clearing of the group selection above.
    setSpatialSelectionGroupIds(groupIds);
}

// The view already shows this group, so neither the group nor the emptied cards are sent back to
// it. Only a link that was selected until now reaches the view, through its reaction.
void Selection::canvasViewDidSelectGroup(const QString &groupId)
{
    assertGuiThread();
    setSelectedGroupId(groupId);
    setSelectedCardIds({});
    setSelectedAssociationId(std::nullopt);
}

// Selections made on the space's side ---------------------------------------------------------------------------------

void Selection::adoptGroupSelection(const QString &groupId)
{
    assertGuiThread();
    // The view did not make this selection, so it is told: no cards, this one group, drawn as selected.
    if (CanvasViewPort *view = m_host.canvasView()) {
        view->setSelection({}, false);
        view->setSelectedGroupIds({groupId});
        view->refreshGroupSelectionVisual();
    }
    // From here on the fields change just as they do when the view itself reports the group.
    canvasViewDidSelectGroup(groupId);
}

void Selection::selectCardsOnCanvas(const QSet<QString> &cardIds)
{
    assertGuiThread();
    CanvasViewPort *view = m_host.canvasView();
    // With a view, the set it returns is stored rather than the one asked for, so the field agrees
    // with what the view took. Without a view the ids are stored as given.
    setSelectedCardIds(view ? view->setSelection(cardIds, false) : cardIds);
    // Either branch ends a marquee: clearing the group does so through its reaction, and with no
    // group to clear the marquee groups are emptied directly.
    if (m_selectedGroupId)
        setSelectedGroupId(std::nullopt);
    else
        setSpatialSelectionGroupIds({});
}

void Selection::selectAssociation(const QString &associationId)
{
    assertGuiThread();
    const QList<AssociationRecord> &associations = m_host.publishedSnapshot().associations;
    const bool known = std::any_of(associations.begin(), associations.end(),
                                   [&](const AssociationRecord &a) { return a.id == associationId; });
    // An unknown link leaves the fields and the view as they were.
    if (!known)
        return;
    // The view's card selection goes without a report back; the link's highlight follows the field.
    if (CanvasViewPort *view = m_host.canvasView())
        view->setSelection({}, false);
    setSelectedCardIds({});
    setSelectedGroupId(std::nullopt);
    // Set last, so that the view is told of the link when the cards and the group are already
    // cleared in the fields.
    setSelectedAssociationId(associationId);
}

void Selection::clearAssociationSelection()
{
    assertGuiThread();
    setSelectedAssociationId(std::nullopt);
}

void Selection::toggleShowAllAssociations()
{
    assertGuiThread();
    setShowAllAssociations(!m_showAllAssociations);
    CanvasViewPort *view = m_host.canvasView();
    // The view is compared with the new value first, so the edges are refreshed only when it
    // differs. If the field turns from false to true and the view still has false, it is updated;
    // if it already has true, nothing is sent.
    if (view && view->showAllAssociations() != m_showAllAssociations) {
        view->setShowAllAssociations(m_showAllAssociations);
        view->refreshAssociationEdges();
    }
}

// Groups are checked against the ids passed in, links against the published snapshot, so the new
// snapshot has to be published before this call.
void Selection::forgetVanished(const QSet<QString> &presentGroupIds)
{
    assertGuiThread();
    if (m_selectedGroupId && !presentGroupIds.contains(*m_selectedGroupId))
        setSelectedGroupId(std::nullopt);
    if (m_selectedAssociationId) {
        const QList<AssociationRecord> &associations = m_host.publishedSnapshot().associations;
        const bool present = std::any_of(associations.cbegin(), associations.cend(),
                                         [&](const AssociationRecord &a) { return a.id == *m_selectedAssociationId; });
        if (!present)
            setSelectedAssociationId(std::nullopt);
    }
}

// One part of the selection as given ------------------------------------------------------------------------------

void Selection::selectCards(const QSet<QString> &cardIds) { setSelectedCardIds(cardIds); }

void Selection::selectGroup(const std::optional<QString> &groupId) { setSelectedGroupId(groupId); }

void Selection::selectSpatialGroups(const QSet<QString> &groupIds) { setSpatialSelectionGroupIds(groupIds); }

void Selection::selectAssociationId(const std::optional<QString> &associationId)
{
    setSelectedAssociationId(associationId);
}

void Selection::recordNLBlockTargetFlight(const OptNLBlockTargetFlight &flight)
{
    assertGuiThread();
    setNLBlockTargetFlight(flight);
}

// Reactions -------------------------------------------------------------------------------------------------------

void Selection::didSetSelectedGroupId(const std::optional<QString> &)
{
    // Selecting or clearing a group always ends a marquee group selection.
    setSpatialSelectionGroupIds({});
}

void Selection::didSetSelectedAssociationId(const std::optional<QString> &previous)
{
    // The reaction also runs when the same value is written again. Clearing the link twice in a
    // row therefore tells the view only once.
    if (previous == m_selectedAssociationId)
        return;
    if (CanvasViewPort *view = m_host.canvasView())
        view->setAssociationSelection(m_selectedAssociationId);
}

} // namespace zelvo
