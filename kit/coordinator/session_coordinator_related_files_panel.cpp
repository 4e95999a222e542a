// The related-files panel: its content, proposals resolved, and what activating a related file does.

#include "kit/coordinator/session_coordinator.h"

#include "kit/base/clock.h"
#include "kit/canvas_model/canvas_view_port.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/coordinator/coordinator_log.h"
#include "kit/database/database_queue.h"
#include "kit/vocabulary/kit_text_context.h"
#include "kit/base/clock.h"
#include "kit/base/named_pools.h"

#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace zelvo {

namespace {

// Builds the related-files panel's content and carries out what the user does with it. Relation
// groups and reference records are read on a worker from copies of the query, then overlaid with
// the references of the published snapshot on the way to a presentation. Activating an entry first
// classifies it as locate, preview or nothing; locating tries the open stack browse, then reveals
// the card, then settles for the stack that stands for it, and last selects the card itself.
// Revealing may replace m_snapshot, so the steps after it look everything up again by id. Entry
// points that touch coordinator state assert the GUI thread.
struct StoredRelations
{
    QList<RelationGroupWithMembers> groups;
    QHash<QString, FileRefRecord> refsById;
};

/// The groups of the file and their members' references; each failed read only shrinks the answer.
StoredRelations readStoredRelations(const std::shared_ptr<DatabaseQueue> &db, const QString &refId)
{
    StoredRelations stored;
    try {
        stored.groups = RelationStore(db).groupsContaining(refId);
    } catch (const std::exception &error) {
        logCoordinatorError(error);
    }
    QSet<QString> memberIds;
    for (const RelationGroupWithMembers &group : std::as_const(stored.groups)) {
        for (const RelationMemberRecord &member : group.members)
            memberIds.insert(member.refId);
    }
    // Without members there is nothing to look up, so the second database read is skipped.
    if (memberIds.isEmpty())
        return stored;
    try {
        // One read covers all the lookups. An id without a record is simply absent from the hash,
        // and if the read throws, the assignment never happens: the groups found above are still
        // returned, with no references.
        stored.refsById = db->read([&](Database &database) {
            QHash<QString, FileRefRecord> refs;
            for (const QString &id : std::as_const(memberIds)) {
                if (std::optional<FileRefRecord> ref = FileRefRecord::fetchOne(database, id))
                    refs.insert(id, std::move(*ref));
            }
            return refs;
        });
    } catch (const std::exception &error) {
        logCoordinatorError(error);
    }
    return stored;
}

// The pointer refers into the given snapshot, so it must not be kept across anything that can
// replace m_snapshot. Null when no card has the id.
const CardRecord *findCard(const CanvasSnapshot &snapshot, const QString &cardId)
{
    for (const CardRecord &card : snapshot.cards) {
        if (card.id == cardId)
            return &card;
    }
    return nullptr;
}

const GroupRecord *findGroup(const CanvasSnapshot &snapshot, const QString &groupId)
{
    for (const GroupRecord &group : snapshot.groups) {
        if (group.id == groupId)
            return &group;
    }
    return nullptr;
}

} // namespace

// The id is taken by value because the coroutine outlives the caller's expression. After the
// co_await only locals are used, never a member, so the coordinator may be gone by the time the
// read ends.
QCoro::Task<RelatedFilesPresentation> SessionCoordinator::relatedFiles(QString refId)
{
    assertGuiThread();
    std::vector<AssociationRecord> associations;
    // Direction does not matter: a file is related whether the association starts or ends at it.
    for (const AssociationRecord &association : std::as_const(m_snapshot.associations)) {
        if (association.fromRefId == refId || association.toRefId == refId)
            associations.push_back(association);
    }
    // An implicitly shared copy, so it costs little and stays as it was at the call even if a new
    // snapshot is published during the read.
    const QHash<QString, FileRefRecord> snapshotRefs = m_snapshot.refsById;
    const std::shared_ptr<DatabaseQueue> db = m_db;

    // The future is named, not a temporary of the co_await expression: some compilers destroy such temporaries
    // twice across a suspension.
    const QFuture<StoredRelations> reading =
        QtConcurrent::run(&NamedPools::userInitiated(), [db, refId] { return readStoredRelations(db, refId); });
    StoredRelations stored = co_await reading;

    // The snapshot's records of associated files win over what the read found: the canvas shows those.
    for (const AssociationRecord &association : associations) {
        // Both ends are overlaid, the file itself included. The database read fetched only members
        // of relation groups, so a file known through an association alone gets its record here;
        // one missing from the snapshot too stays without a record.
        for (const QString &end : {association.fromRefId, association.toRefId}) {
            const auto found = snapshotRefs.constFind(end);
            if (found != snapshotRefs.constEnd())
                stored.refsById.insert(end, *found);
        }
    }
    const KitTextContext localization = KitTextContext::current();
    RelatedFilesPresentation presentation =
        RelatedFilesPresentation::make(refId, stored.groups, associations, stored.refsById, localization);
    co_return presentation;
}

// Returns false when the gate is closed or the write throws, otherwise what the store reports.
QCoro::Task<bool> SessionCoordinator::resolveRelatedFileProposal(QString groupId,
                                                                 RelationStore::ProposalDecision decision)
{
    assertGuiThread();
    if (!orderChangeAvailability().isAvailable())
        co_return false;
    // Held weakly so that the suspended coroutine does not keep the coordinator alive; the worker
    // gets the database, the id and the time by value and never touches the coordinator.
    const std::weak_ptr<SessionCoordinator> weak = m_self;
    const std::shared_ptr<DatabaseQueue> db = m_db;
    const QDateTime now = m_services.clock->now();

    const QFuture<bool> writing = QtConcurrent::run(&NamedPools::userInitiated(), [db, groupId, decision, now] {
        try {
            return RelationStore(db).resolveProposal(groupId, decision, now, [] { return true; });
        } catch (const std::exception &error) {
            logCoordinatorError(error);
            return false;
        }
    });
    const bool decided = co_await writing;
    const auto self = weak.lock();
    // When the coordinator is gone the stored result is still reported; only the refresh is
    // dropped.
    if (!self || !decided)
        co_return decided;
    // The decision is stored even when the gate closed meanwhile: report it done and show it. The refresh itself
    // waits for a running ingest placement.
    self->refreshRelationGroupsSnapshot();
    co_return true;
}

// Picks one card when a file has several: a visible selected card first, then the topmost visible
// one, and a hidden one only when all are hidden. relatedFileActivation and activateRelatedFile
// both choose through here, so the decision and the action concern the same card.
std::optional<CardRecord> SessionCoordinator::preferredRelatedCard(const QString &refId) const
{
    QList<CardRecord> cards;
    for (const CardRecord &card : m_snapshot.cards) {
        if (card.fileRefId == refId)
            cards.append(card);
    }
    if (cards.isEmpty())
        return std::nullopt;
    const QSet<QString> hidden = GroupHierarchy::renderVisibility(m_snapshot.groups, m_snapshot.cards).hiddenCardIds;
    QList<CardRecord> visible;
    for (const CardRecord &card : std::as_const(cards)) {
        if (!hidden.contains(card.id))
            visible.append(card);
    }
    // All cards are hidden, so the first in snapshot order stands for the file, and the caller
    // decides whether it can be revealed.
    if (visible.isEmpty())
        return cards.first();
    for (const CardRecord &card : std::as_const(visible)) {
        if (m_selectedCardIds.contains(card.id))
            return card;
    }
    // The id breaks ties so the choice does not depend on list order: of (zOrder 4, "a"), (7, "b")
    // and (7, "c") the last wins.
    return *std::max_element(visible.cbegin(), visible.cend(), [](const CardRecord &a, const CardRecord &b) {
        return a.zOrder != b.zOrder ? a.zOrder < b.zOrder : a.id < b.id;
    });
}

// Answers the card's own group when that group is drawn as a thumbnail stack in the card's place;
// empty for an unknown or ungrouped card.
std::optional<QString> SessionCoordinator::thumbnailStackHiding(const QString &cardId) const
{
    assertGuiThread();
    const CardRecord *card = findCard(m_snapshot, cardId);
    if (!card || !card->groupId)
        return std::nullopt;
    const GroupHierarchy::RenderVisibility visibility =
        GroupHierarchy::renderVisibility(m_snapshot.groups, m_snapshot.cards);
    // A stacked group that is itself hidden shows nothing on the canvas, so it cannot stand for
    // the card.
    if (visibility.thumbnailStackedGroupIds.contains(*card->groupId)
        && !visibility.hiddenGroupIds.contains(*card->groupId))
        return card->groupId;
    return std::nullopt;
}

RelatedFileActivation SessionCoordinator::relatedFileActivation(const RelatedFileMember &member) const
{
    assertGuiThread();
    const RelatedFileActivation previewOrNothing =
        member.canPreview() ? RelatedFileActivation::Preview : RelatedFileActivation::Unavailable;
    const std::optional<CardRecord> card = preferredRelatedCard(member.refId);
    if (!card)
        return previewOrNothing;
    const QSet<QString> hidden = GroupHierarchy::renderVisibility(m_snapshot.groups, m_snapshot.cards).hiddenCardIds;
    // The stack is tested before the archive: selecting a stack expands nothing, so it works in an
    // archived space as well.
    if (!hidden.contains(card->id) || thumbnailStackHiding(card->id))
        return RelatedFileActivation::LocateOnCanvas;
    // A hidden card of an archived space cannot be revealed: its groups may not be expanded.
    if (isArchived())
        return previewOrNothing;
    return RelatedFileActivation::LocateOnCanvas;
}

void SessionCoordinator::activateRelatedFile(const RelatedFileMember &member)
{
    assertGuiThread();
    switch (relatedFileActivation(member)) {
    case RelatedFileActivation::Preview:
        previewRelatedFile(member);
        return;
    case RelatedFileActivation::Unavailable:
        return;
    case RelatedFileActivation::LocateOnCanvas:
        break;
    }
    const std::optional<CardRecord> card = preferredRelatedCard(member.refId);
    if (!card)
        return;
    // An open stack browse that holds the card comes first: the card can be focused there without
    // expanding any group.
    if (focusCardInStackBrowse(card->id))
        return;
    // Must come before the lookups below, since it may expand groups and rebuild the snapshot.
    // `card` is a copy, so its id stays usable.
    revealCardIfHidden(card->id);

    if (const std::optional<QString> stack = thumbnailStackHiding(card->id)) {
        // The stacked group is what the canvas shows of the card: select it and bring it into view.
        setSelectedCardIds(m_canvasView ? m_canvasView->setSelection({}, false) : QSet<QString>());
        setSelectedGroupId(stack);
        if (const GroupRecord *group = findGroup(m_snapshot, *stack); group && m_canvasView) {
            m_canvasView->centerOnIfOffscreen(QPointF(group->x, group->y), std::max(group->w, group->h) / 2,
                                              false);
        }
        return;
    }

    // Looked up again because the reveal may have replaced the snapshot; if the card is no longer
    // there, the selection stays as it was.
    const CardRecord *current = findCard(m_snapshot, card->id);
    if (!current)
        return;
    setSelectedCardIds(m_canvasView ? m_canvasView->setSelection({current->id}, false) : QSet<QString>{current->id});
    if (m_selectedGroupId)
        setSelectedGroupId(std::nullopt);
    else
        setSpatialSelectionGroupIds({});
    if (!m_canvasView)
        return;
    if (const std::optional<QRectF> frame = m_canvasView->renderedCardFrame(current->id, m_snapshot)) {
        m_canvasView->centerOnIfOffscreen(frame->topLeft(), std::max(frame->width(), frame->height()) / 2,
                                          false);
    }
}

// False means nothing was changed and the caller should go on to the ordinary canvas path.
bool SessionCoordinator::focusCardInStackBrowse(const QString &cardId)
{
    assertGuiThread();
    if (!m_canvasView || !m_canvasView->stackBrowseMemberIds().contains(cardId))
        return false;
    setSelectedCardIds(m_canvasView->setSelection({cardId}, false));
    if (m_selectedGroupId)
        setSelectedGroupId(std::nullopt);
    else
        setSpatialSelectionGroupIds({});
    setSelectedAssociationId(std::nullopt);
    m_canvasView->scrollStackBrowse(cardId);
    return true;
}

// Opens the card's group and, at most, that group's direct parent; higher ancestors are not looked
// at. Does nothing in an archived space, for a card in the open stack browse, or for one that no
// collapse hides.
void SessionCoordinator::revealCardIfHidden(const QString &cardId)
{
    assertGuiThread();
    if (isArchived() || (m_canvasView && m_canvasView->stackBrowseMemberIds().contains(cardId)))
        return;
    const CardRecord *card = findCard(m_snapshot, cardId);
    if (!card || !card->groupId)
        return;
    if (!GroupHierarchy::collapsedHidden(m_snapshot.groups, m_snapshot.cards).hiddenCardIds.contains(cardId))
        return;
    const GroupRecord *group = findGroup(m_snapshot, *card->groupId);
    if (!group)
        return;

    // For a card in group G with parent P the set ends as {G, P} normally. If P shows thumbnails
    // when expanded, it is {P} while P is collapsed and empty once P is open.
    QSet<QString> expand{group->id};
    const std::optional<QString> parentId = group->parentId;
    if (parentId) {
        expand.insert(*parentId);
        // A parent that shows its child groups as thumbnails reveals the card by itself once it is open.
        if (parentShowsThumbnailsWhenExpanded(*parentId, m_snapshot.groups)) {
            expand.remove(group->id);
            const GroupRecord *parent = findGroup(m_snapshot, *parentId);
            if (!parent || !parent->collapsed)
                expand.remove(*parentId);
        }
    }
    if (expand.isEmpty())
        return;

    // A change outside any undoable step: the redo history no longer fits, or an open step is marked dirty.
    bool changed = false;
    // The body writes `changed` by reference, and the code after the step reads it. An exception
    // leaves it false, so a failed expansion is logged and no rebuild follows.
    m_history->step(stepRow(u"revealCardIfHidden"), [&]() -> CanvasStepOutcome {
        try {
            changed = !applyGroupCollapseWithAutomaticLayout(expand, false, false).isEmpty();
        } catch (const std::exception &error) {
            logError(error);
            return CanvasStepOutcome::unchanged();
        }
        return changed ? CanvasStepOutcome::changedUnrecorded() : CanvasStepOutcome::unchanged();
    });
    if (!changed)
        return;
    // Publishes the expanded state, which activateRelatedFile relies on for its next lookups.
    rebuildSnapshot(RebuildReason::PositionOnly, {}, true);
}

void SessionCoordinator::previewRelatedFile(const RelatedFileMember &member)
{
    assertGuiThread();
    if (!member.canPreview())
        return;
    const QUrl url = QUrl::fromLocalFile(member.currentPath);
    // The item list is set first, so the URL already belongs to it when it becomes the current
    // one.
    setPreviewItems({url});
    setPreviewURL(url);
}

void SessionCoordinator::previewRelatedFilesOnCanvas(const QSet<QString> &refIds,
                                                     const QSet<QString> &relationGroupIds)
{
    assertGuiThread();
    // Without a canvas view the request is dropped, not kept for a later view.
    if (m_canvasView)
        m_canvasView->setRelatedFilesPreview(refIds, relationGroupIds);
}

// Two empty sets replace whatever preview was shown.
void SessionCoordinator::clearRelatedFilesCanvasPreview() { previewRelatedFilesOnCanvas({}, {}); }

} // namespace zelvo
