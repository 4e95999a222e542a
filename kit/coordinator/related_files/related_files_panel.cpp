// The related-files panel: its content, proposals resolved, and what activating a related file does.

#include "kit/coordinator/related_files/related_files.h"

#include "kit/base/clock.h"
#include "kit/base/named_pools.h"
#include "kit/base/pooled_run.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/canvas_view_port.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/canvas_step_table.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/database/database_queue.h"
#include "kit/vocabulary/kit_text_context.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace zelvo {

namespace {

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
    if (memberIds.isEmpty())
        return stored;
    try {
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

const CardRecord *relatedCardIn(const CanvasSnapshot &snapshot, const QString &cardId)
{
    for (const CardRecord &card : snapshot.cards) {
        if (card.id == cardId)
            return &card;
    }
    return nullptr;
}

const GroupRecord *relatedGroupIn(const CanvasSnapshot &snapshot, const QString &groupId)
{
    for (const GroupRecord &group : snapshot.groups) {
        if (group.id == groupId)
            return &group;
    }
    return nullptr;
}

/// Whether the group, once expanded, would draw its members as thumbnail tiles.
bool showsThumbnailsOnceExpanded(const QString &groupId, const QList<GroupRecord> &groups)
{
    QList<GroupRecord> expanded = groups;
    for (GroupRecord &group : expanded) {
        if (group.id == groupId)
            group.collapsed = false;
    }
    return GroupHierarchy::thumbnailHostIds(expanded).contains(groupId);
}

} // namespace

QCoro::Task<RelatedFilesPresentation> RelatedFiles::presentation(QString refId)
{
    assertGuiThread();
    const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
    std::vector<AssociationRecord> associations;
    for (const AssociationRecord &association : std::as_const(snapshot.associations)) {
        if (association.fromRefId == refId || association.toRefId == refId)
            associations.push_back(association);
    }
    const QHash<QString, FileRefRecord> snapshotRefs = snapshot.refsById;
    const std::shared_ptr<DatabaseQueue> db = m_space.db();

    // The future is named, not a temporary of the co_await expression: some compilers destroy such temporaries
    // twice across a suspension.
    const QFuture<StoredRelations> reading =
        runPooled(NamedPools::userInitiated(), [db, refId] { return readStoredRelations(db, refId); });
    StoredRelations stored = co_await reading;

    // The snapshot's records of associated files win over what the read found: the canvas shows those.
    for (const AssociationRecord &association : associations) {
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

QCoro::Task<bool> RelatedFiles::resolveProposal(QString groupId, RelationStore::ProposalDecision decision)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable())
        co_return false;
    const std::weak_ptr<RelatedFiles> weak = m_self;
    const std::shared_ptr<DatabaseQueue> db = m_space.db();
    const QDateTime now = m_space.services().clock->now();

    const QFuture<bool> writing = runPooled(NamedPools::userInitiated(), [db, groupId, decision, now] {
        try {
            return RelationStore(db).resolveProposal(groupId, decision, now, [] { return true; });
        } catch (const std::exception &error) {
            logCoordinatorError(error);
            return false;
        }
    });
    const bool decided = co_await writing;
    std::shared_ptr<RelatedFiles> self = weak.lock();
    if (!self || !decided)
        co_return decided;
    // The decision is stored even when the gate closed meanwhile: report it done and show it once its groups were read
    // (on a worker). The refresh itself waits for a running ingest placement.
    QCoro::Task<void> refreshing = self->refreshRelationGroupsSnapshot();
    self.reset(); // nothing of the controller is held across the read
    co_await refreshing;
    co_return true;
}

std::optional<CardRecord> RelatedFiles::preferredRelatedCard(const QString &refId) const
{
    const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
    QList<CardRecord> cards;
    for (const CardRecord &card : snapshot.cards) {
        if (card.fileRefId == refId)
            cards.append(card);
    }
    if (cards.isEmpty())
        return std::nullopt;
    const QSet<QString> hidden = GroupHierarchy::renderVisibility(snapshot.groups, snapshot.cards).hiddenCardIds;
    QList<CardRecord> visible;
    for (const CardRecord &card : std::as_const(cards)) {
        if (!hidden.contains(card.id))
            visible.append(card);
    }
    if (visible.isEmpty())
        return cards.first();
    const QSet<QString> &selected = m_host.selectedCardIds();
    for (const CardRecord &card : std::as_const(visible)) {
        if (selected.contains(card.id))
            return card;
    }
    return *std::max_element(visible.cbegin(), visible.cend(), [](const CardRecord &a, const CardRecord &b) {
        return a.zOrder != b.zOrder ? a.zOrder < b.zOrder : a.id < b.id;
    });
}

std::optional<QString> RelatedFiles::thumbnailStackHiding(const QString &cardId) const
{
    assertGuiThread();
    const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
    const CardRecord *card = relatedCardIn(snapshot, cardId);
    if (!card || !card->groupId)
        return std::nullopt;
    const GroupHierarchy::RenderVisibility visibility =
        GroupHierarchy::renderVisibility(snapshot.groups, snapshot.cards);
    if (visibility.thumbnailStackedGroupIds.contains(*card->groupId)
        && !visibility.hiddenGroupIds.contains(*card->groupId))
        return card->groupId;
    return std::nullopt;
}

RelatedFileActivation RelatedFiles::activation(const RelatedFileMember &member) const
{
    assertGuiThread();
    const RelatedFileActivation previewOrNothing =
        member.canPreview() ? RelatedFileActivation::Preview : RelatedFileActivation::Unavailable;
    const std::optional<CardRecord> card = preferredRelatedCard(member.refId);
    if (!card)
        return previewOrNothing;
    const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
    const QSet<QString> hidden = GroupHierarchy::renderVisibility(snapshot.groups, snapshot.cards).hiddenCardIds;
    if (!hidden.contains(card->id) || thumbnailStackHiding(card->id))
        return RelatedFileActivation::LocateOnCanvas;
    // A hidden card of an archived space cannot be revealed: its groups may not be expanded.
    if (m_gate.isArchived())
        return previewOrNothing;
    return RelatedFileActivation::LocateOnCanvas;
}

void RelatedFiles::activate(const RelatedFileMember &member)
{
    assertGuiThread();
    switch (activation(member)) {
    case RelatedFileActivation::Preview:
        preview(member);
        return;
    case RelatedFileActivation::Unavailable:
        return;
    case RelatedFileActivation::LocateOnCanvas:
        break;
    }
    const std::optional<CardRecord> card = preferredRelatedCard(member.refId);
    if (!card)
        return;
    if (focusCardInStackBrowse(card->id))
        return;
    revealCardIfHidden(card->id);

    // The reveal may have published a new snapshot: read it afresh from here on.
    const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
    if (const std::optional<QString> stack = thumbnailStackHiding(card->id)) {
        // The stacked group is what the canvas shows of the card: select it and bring it into view.
        m_host.selectStackedGroup(*stack);
        CanvasViewPort *view = m_host.canvasView();
        if (const GroupRecord *group = relatedGroupIn(snapshot, *stack); group && view)
            view->centerOnIfOffscreen(QPointF(group->x, group->y), std::max(group->w, group->h) / 2, false);
        return;
    }

    const CardRecord *current = relatedCardIn(snapshot, card->id);
    if (!current)
        return;
    m_host.selectCardAlone(current->id, false);
    CanvasViewPort *view = m_host.canvasView();
    if (!view)
        return;
    if (const std::optional<QRectF> frame = view->renderedCardFrame(current->id, snapshot))
        view->centerOnIfOffscreen(frame->topLeft(), std::max(frame->width(), frame->height()) / 2, false);
}

bool RelatedFiles::focusCardInStackBrowse(const QString &cardId)
{
    assertGuiThread();
    CanvasViewPort *view = m_host.canvasView();
    if (!view || !view->stackBrowseMemberIds().contains(cardId))
        return false;
    m_host.selectCardAlone(cardId, true);
    view->scrollStackBrowse(cardId);
    return true;
}

void RelatedFiles::revealCardIfHidden(const QString &cardId)
{
    assertGuiThread();
    CanvasViewPort *view = m_host.canvasView();
    if (m_gate.isArchived() || (view && view->stackBrowseMemberIds().contains(cardId)))
        return;
    const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
    const CardRecord *card = relatedCardIn(snapshot, cardId);
    if (!card || !card->groupId)
        return;
    if (!GroupHierarchy::cardVisibility(*card, snapshot.groups).collapsedHidden)
        return;
    const GroupRecord *group = relatedGroupIn(snapshot, *card->groupId);
    if (!group)
        return;

    QSet<QString> expand{group->id};
    const std::optional<QString> parentId = group->parentId;
    if (parentId) {
        expand.insert(*parentId);
        // A parent that shows its child groups as thumbnails reveals the card by itself once it is open.
        if (showsThumbnailsOnceExpanded(*parentId, snapshot.groups)) {
            expand.remove(group->id);
            const GroupRecord *parent = relatedGroupIn(snapshot, *parentId);
            if (!parent || !parent->collapsed)
                expand.remove(*parentId);
        }
    }
    if (expand.isEmpty())
        return;

    // A change outside any undoable step: the redo history no longer fits, or an open step is marked dirty. It is
    // shown as an edit is, from the kept rows, so the view updates only the groups that open and their members.
    m_host.expandGroupsAndShow(expand);
}

void RelatedFiles::preview(const RelatedFileMember &member)
{
    assertGuiThread();
    if (!member.canPreview())
        return;
    m_host.previewFile(QUrl::fromLocalFile(member.currentPath));
}

void RelatedFiles::previewOnCanvas(const QSet<QString> &refIds, const QSet<QString> &relationGroupIds)
{
    assertGuiThread();
    if (CanvasViewPort *view = m_host.canvasView())
        view->setRelatedFilesPreview(refIds, relationGroupIds);
}

void RelatedFiles::clearCanvasPreview() { previewOnCanvas({}, {}); }

} // namespace zelvo
