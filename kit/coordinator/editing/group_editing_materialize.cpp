// Proposals made real: each proposed file resolves to the card that stands for it, the groups and child groups are
// laid out below what stays, and groups the change empties go, as one recorded step. The rows are read once; the
// geometry is planned in memory before anything is written. An accept of the organize flow plans, writes and reads
// the settled canvas on the edits' write thread, so that the GUI thread only takes the rows and records the step.

#include "kit/base/clock.h"
#include "kit/canvas_model/canvas_layout.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/card_move.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/coordinator/core/canvas_edit_rows.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/canvas_row_cache.h"
#include "kit/coordinator/core/canvas_step_table.h"
#include "kit/coordinator/core/canvas_undo_capture.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/group_reflow.h"
#include "kit/coordinator/core/language_anchor_prediction.h"
#include "kit/coordinator/core/proposal_layout.h"
#include "kit/coordinator/core/run_off_gui_thread.h"
#include "kit/coordinator/core/settled_canvas_read.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/snapshot_reload.h"
#include "kit/coordinator/editing/editing_core.h"
#include "kit/coordinator/editing/group_editing.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/skills/organize_proposal.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/canvas_feedback_localization.h"
#include "kit/vocabulary/card_reference_localization.h"
#include "kit/vocabulary/generated_name.h"
#include "kit/vocabulary/kit_localization.h"
#include "kit/vocabulary/timeline_localization.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <tuple>
#include <vector>
#include <variant>

namespace zelvo {

/// One group to write: a plain group of cards, or a container whose children hold the cards.
struct MaterializePlanned
{
    QString name;
    std::optional<QString> summary;
    /// A plain group's cards; empty for a container.
    QStringList cardIds;
    struct Child
    {
        QString name;
        std::optional<QString> summary;
        QStringList cardIds;
    };
    QList<Child> children;
    QRectF frame;
};

/// One group of every card of these files under this name.
struct ProposalMaterializeCanvasCreateGroup
{
    QString name;
    QSet<QString> fileRefIds;
};

/// What accepting a proposal reads of the canvas, as values: the rows before the edit, the cards the canvas shows
/// and what sizes them, the selection and the scope.
struct ProposalMaterializeCanvas
{
    /// None until they are read: the worker of a background accept reads them when the kept rows are not current.
    std::optional<CanvasUndoSnapshot> rows;
    QList<CardRecord> shownCards;
    QList<GroupRecord> shownGroups;
    QHash<QString, FileRefRecord> refsById;
    QSet<QString> selectedCardIds;
    std::optional<QSet<QString>> scopeCardIds;
    OrganizeProposal proposal;
    /// In place of the proposal: one group of files.
    std::optional<ProposalMaterializeCanvasCreateGroup> createGroup;
    /// Groups whose members are still to come: they stay however empty they are.
    QSet<QString> groupsAwaitingMembers;
};

/// An accept worked out on those values before anything is written: a refusal, or the groups to write.
struct ProposalMaterializePlan
{
    enum class Refusal {
        None,
        /// A requested file has cards on the canvas, none of them in scope.
        Ambiguous,
        /// Every file that would move has several cards in scope.
        AllSkipped,
        NothingOnCanvas,
        /// The space's language anchor could not be read.
        Unwritable,
        /// None of the files has a card: nothing to do, nothing to say.
        NoCards,
    };
    Refusal refusal = Refusal::None;
    qint64 skipped = 0;
    /// The proposal without the files left out.
    OrganizeProposal filtered;
    /// The top items, each with its frame.
    QList<MaterializePlanned> planned;
    /// The group each moving card leaves.
    QHash<QString, QString> formerGroupByCard;
    QSet<QString> formerGroups;
    /// The groups the moving cards leave empty, at the top level with nothing around them to re-lay: they go with the
    /// writes.
    QStringList emptiedGroups;
    /// The other groups the moving cards leave that may need tidying (deleted when empty, re-laid, their parents
    /// re-laid), once the writes landed.
    QSet<QString> groupsToTidy;
    /// The sizes the canvas draws the placed cards at.
    QHash<QString, QSizeF> sizes;
    /// Whether accepting it is a step of its own in the history.
    bool recorded = false;
    /// One group of every card of some files: its step is labelled by its name and its cards, and it is no step
    /// when the group could not be made.
    bool oneGroupOfFiles = false;
    std::optional<CanonicalLanguage> anchor;

    QSizeF sizeOf(const QString &cardId) const { return sizes.value(cardId, proposal_layout::fallbackCardSize); }
};

/// What the worker of a background accept planned, wrote and read.
struct ProposalMaterializeWritten
{
    /// The rows before the writes, when the worker read them (the kept rows were not current).
    std::optional<CanvasUndoSnapshot> before;
    ProposalMaterializePlan plan;
    QList<std::pair<QString, QRectF>> created;
    bool interrupted = false;
    LoadedSnapshot loaded;
    /// The rows after the writes, for the next edit; none when they could not be read at one stamp.
    std::shared_ptr<CanvasRowCache::ReadAhead> rows;
    /// Written, but the settled canvas could not be read.
    bool loadFailed = false;
};

namespace {

constexpr const char *materializeTargetsMissingText =
    QT_TRANSLATE_NOOP("Kit", "方案涉及的内容已不在画布上，未做任何改动");
constexpr const char *materializeFailedPartwayText = QT_TRANSLATE_NOOP("Kit", "整理中途失败，可 ⌘Z 撤销");

QString materializeGroupName(const QString &name, CanonicalLanguage anchor)
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? GeneratedName::unnamedGroup(anchor) : trimmed;
}

/// The top items of the proposal: a plain group, the one child that survives (with two cards or more), or a
/// container of the children that kept cards. A summary stays only where every file resolved.
QList<MaterializePlanned> materializePlanItems(const OrganizeProposal &p,
                                               const std::function<QStringList(const QStringList &)> &cardIdsOf)
{
    QList<MaterializePlanned> planned;
    for (const OrganizeProposal::Group &group : p.groups) {
        if (group.parentId)
            continue;
        QList<OrganizeProposal::Group> children;
        for (const OrganizeProposal::Group &child : p.groups) {
            if (child.parentId == group.id)
                children.append(child);
        }
        const auto complete = [&](const OrganizeProposal::Group &g, const QStringList &ids) {
            return ids.size() >= g.fileRefIds.size() ? g.summary : std::nullopt;
        };
        if (children.isEmpty()) {
            const QStringList ids = cardIdsOf(group.fileRefIds);
            if (!ids.isEmpty())
                planned.append({group.name, complete(group, ids), ids, {}, {}});
            continue;
        }
        QList<MaterializePlanned::Child> kept;
        for (const OrganizeProposal::Group &child : std::as_const(children)) {
            const QStringList ids = cardIdsOf(child.fileRefIds);
            if (!ids.isEmpty())
                kept.append({child.name, complete(child, ids), ids});
        }
        if (kept.size() == 1 && kept.first().cardIds.size() >= 2)
            planned.append({kept.first().name, kept.first().summary, kept.first().cardIds, {}, {}});
        else if (kept.size() >= 2)
            planned.append({group.name, kept.size() < children.size() ? std::nullopt : group.summary, {}, kept, {}});
    }

    return planned;
}

void materializeWriteSummary(Database &db, const QString &sessionId, const QString &groupId,
                             const std::optional<QString> &summary, const QStringList &cardIds,
                             CanonicalLanguage anchor)
{
    if (summary)
        SessionStore::writeGroupSummaryFromPipeline(groupId, *summary, QSet<QString>(cardIds.cbegin(), cardIds.cend()),
                                                    sessionId, true, anchor, db);
}

/// The child groups made inside a container, with their frames, and the container's size around them.
struct MaterializeChildRow
{
    QList<std::pair<QString, QRectF>> children;
    QSizeF containerSize;
};

/// Makes the children side by side in one row inside the container whose top-left is `origin`, each with its cards
/// (one z order over all of them, in child order), inside the caller's write transaction. Throws the store's errors:
/// the caller says what a failure half way means.
MaterializeChildRow materializeLayoutChildren(Database &db, const QString &sessionId, const QString &containerId,
                                              QPointF origin, const QList<MaterializePlanned::Child> &children,
                                              CanonicalLanguage anchor,
                                              const std::function<QSizeF(const QString &)> &sizeOf)
{
    namespace layout = proposal_layout;
    QHash<QString, qint64> zOrder;
    for (const MaterializePlanned::Child &child : children) {
        for (const QString &id : child.cardIds) {
            if (!zOrder.contains(id))
                zOrder.insert(id, zOrder.size());
        }
    }
    MaterializeChildRow row;
    QList<QList<QSizeF>> childSizes;
    double x = origin.x() + layout::sidePadding;
    const double top = origin.y() + layout::headerHeight;
    for (const MaterializePlanned::Child &child : children) {
        if (child.cardIds.isEmpty())
            continue;
        QList<QSizeF> sizes;
        for (const QString &id : child.cardIds)
            sizes.append(sizeOf(id));
        childSizes.append(sizes);
        const layout::GridLayout grid = layout::gridLayout(sizes);
        // A child takes its container's z-order: the stack is not read.
        const GroupRecord made = SessionStore::createGroup(
            sessionId, materializeGroupName(child.name, anchor), Source::User, containerId, x, top,
            grid.groupSize.width(), grid.groupSize.height(), GroupRecord::Kind::Plain, std::nullopt,
            child.cardIds.size() > layout::collapseThreshold, std::nullopt, db);
        row.children.append({made.id, QRectF(QPointF(x, top), grid.groupSize)});
        std::vector<CardMove> places;
        places.reserve(size_t(child.cardIds.size()));
        for (qsizetype i = 0; i < child.cardIds.size(); ++i) {
            const QPointF at = grid.positions.value(i);
            const QString &id = child.cardIds.at(i);
            places.push_back({id, x + layout::sidePadding + at.x(), top + layout::headerHeight + at.y(),
                              zOrder.value(id)});
        }
        SessionStore::writeCanvasGroupMutation(db, {}, places, {}, {}, {}, sessionId);
        SessionStore::assignCards(child.cardIds, made.id, sessionId, db);
        materializeWriteSummary(db, sessionId, made.id, child.summary, child.cardIds, anchor);
        x += grid.groupSize.width() + layout::childGap;
    }
    row.containerSize = layout::nestedContainerSize(childSizes);
    return row;
}

/// Writes one part of the caller's write transaction whole or not at all: false, the store's error logged, when it
/// failed and was undone. When the database itself gave up the transaction, the error propagates.
bool materializeWritePart(Database &db, const SessionStore::ExtraWrites &writes)
{
    try {
        SessionStore::writePart(db, writes);
        return true;
    } catch (const std::exception &error) {
        if (!db.isInTransaction())
            throw;
        logCoordinatorError(error);
        return false;
    }
}

/// Writes one planned item at `zOrder` inside the caller's write transaction and answers the groups it made at the
/// top level. Throws the store's errors.
std::pair<QString, QRectF> materializeWriteItem(Database &db, const QString &sessionId,
                                                const MaterializePlanned &item, qint64 zOrder,
                                                CanonicalLanguage anchor,
                                                const std::function<QSizeF(const QString &)> &sizeOf)
{
    namespace layout = proposal_layout;
    const QRectF &frame = item.frame;
    if (item.children.isEmpty()) {
        QList<QSizeF> sizes;
        for (const QString &id : item.cardIds)
            sizes.append(sizeOf(id));
        const layout::GridLayout grid = layout::gridLayout(sizes);
        std::vector<SessionStore::GroupMemberPlacement> members;
        for (qsizetype i = 0; i < item.cardIds.size(); ++i) {
            const QPointF at = grid.positions.value(i);
            members.push_back({item.cardIds.at(i), frame.x() + layout::sidePadding + at.x(),
                               frame.y() + layout::headerHeight + at.y(), i});
        }
        const GroupRecord group = SessionStore::createGroupWithMembers(
            sessionId, materializeGroupName(item.name, anchor), Source::User, frame.x(), frame.y(), frame.width(),
            frame.height(), item.cardIds.size() > layout::collapseThreshold, members, zOrder, db);
        materializeWriteSummary(db, sessionId, group.id, item.summary, item.cardIds, anchor);
        return {group.id, frame};
    }
    const GroupRecord container =
        SessionStore::createGroup(sessionId, materializeGroupName(item.name, anchor), Source::User, std::nullopt,
                                  frame.x(), frame.y(), 0, 0, GroupRecord::Kind::Plain, std::nullopt, false, zOrder,
                                  db);
    materializeLayoutChildren(db, sessionId, container.id, frame.topLeft(), item.children, anchor, sizeOf);
    QStringList allIds;
    for (const MaterializePlanned::Child &child : item.children)
        allIds.append(child.cardIds);
    SessionStore::updateGroupFrame(container.id, frame.x(), frame.y(), frame.width(), frame.height(), sessionId,
                                   false, db);
    materializeWriteSummary(db, sessionId, container.id, item.summary, allIds, anchor);
    return {container.id, frame};
}

/// The moving cards that no new group takes: they leave their groups and stay where they are.
QStringList materializeLeftovers(const QHash<QString, QString> &formerGroupByCard,
                                 const QList<MaterializePlanned> &planned)
{
    QSet<QString> placed;
    for (const MaterializePlanned &item : planned) {
        placed.unite(QSet<QString>(item.cardIds.cbegin(), item.cardIds.cend()));
        for (const MaterializePlanned::Child &child : item.children)
            placed.unite(QSet<QString>(child.cardIds.cbegin(), child.cardIds.cend()));
    }
    QStringList leftovers;
    for (auto it = formerGroupByCard.cbegin(); it != formerGroupByCard.cend(); ++it) {
        if (!placed.contains(it.key()))
            leftovers.append(it.key());
    }
    return leftovers;
}

/// Writes the planned groups, then makes the leftovers loose and deletes the `emptied` groups, in one write
/// transaction. Each item is written whole
/// or not at all: a store error is logged, undoes the item it fell in, stops the writes and sets `interrupted`; the
/// items written before it are kept. Answers the groups made with their frames (none when nothing was committed).
QList<std::pair<QString, QRectF>> materializeWriteGroups(SessionStore &store, const QString &sessionId,
                                                         const QList<MaterializePlanned> &planned,
                                                         const QStringList &leftovers, const QStringList &emptied,
                                                         const std::optional<CanonicalLanguage> &anchor,
                                                         const std::function<QSizeF(const QString &)> &sizeOf,
                                                         bool &interrupted)
{
    Q_ASSERT(planned.isEmpty() || anchor);
    QList<std::pair<QString, QRectF>> created;
    const auto writtenWhole = [&interrupted](Database &db, const SessionStore::ExtraWrites &writes) {
        const bool written = materializeWritePart(db, writes);
        interrupted = interrupted || !written;
        return written;
    };
    try {
        store.writeTogether([&](Database &db) {
            // The top of the stack is read once; each new group lies just above the one before it.
            qint64 nextZ = planned.isEmpty() ? 0 : SessionStore::zOrdersAboveTop(db, sessionId, planned.size());
            for (const MaterializePlanned &item : planned) {
                std::pair<QString, QRectF> made;
                const qint64 z = nextZ++;
                if (!writtenWhole(db, [&](Database &part) {
                        made = materializeWriteItem(part, sessionId, item, z, *anchor, sizeOf);
                    }))
                    return;
                created.append(made);
            }
            if (!leftovers.isEmpty()
                && !writtenWhole(db, [&](Database &part) { SessionStore::ungroupCards(leftovers, sessionId, false, part); }))
                return;
            if (!emptied.isEmpty())
                writtenWhole(db, [&](Database &part) {
                    for (const QString &groupId : emptied)
                        SessionStore::deleteGroup(groupId, sessionId, part);
                });
        });
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        interrupted = true;
        created.clear();
    }
    return created;
}

/// The groups the moving cards came from go when left empty, the others are reflowed. False when a store error
/// (logged) ended it.
bool materializeCleanup(EditingCore &core, const QSet<QString> &formerGroups)
{
    if (formerGroups.isEmpty())
        return true;
    try {
        core.cleanupEmptyGroups(formerGroups, true);
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        return false;
    }
    return true;
}

/// Sorts the groups the moving cards leave: the plain top-level groups left without a card go with the writes; plain
/// top-level groups that keep cards and arrange nothing by themselves need nothing; the others are tidied after.
void materializeSortFormerGroups(const ProposalMaterializeCanvas &canvas, ProposalMaterializePlan &plan)
{
    Q_ASSERT(canvas.rows);
    const CanvasUndoSnapshot &rows = *canvas.rows;
    if (plan.formerGroups.isEmpty())
        return;
    QHash<QString, qsizetype> staying;
    for (const CardRecord &card : rows.cards) {
        if (card.groupId && plan.formerGroups.contains(*card.groupId) && !plan.formerGroupByCard.contains(card.id))
            ++staying[*card.groupId];
    }
    QSet<QString> parents;
    QHash<QString, const GroupRecord *> former;
    for (const GroupRecord &group : rows.groups) {
        if (group.parentId)
            parents.insert(*group.parentId);
        if (plan.formerGroups.contains(group.id))
            former.insert(group.id, &group);
    }
    for (const QString &groupId : std::as_const(plan.formerGroups)) {
        const GroupRecord *group = former.value(groupId);
        const bool alone = group && !group->parentId && group->kind == GroupRecord::Kind::Plain
            && !parents.contains(groupId) && !canvas.groupsAwaitingMembers.contains(groupId);
        if (alone && staying.value(groupId) == 0)
            plan.emptiedGroups.append(groupId);
        else if (!alone || group->autoArrange)
            plan.groupsToTidy.insert(groupId);
    }
    std::sort(plan.emptiedGroups.begin(), plan.emptiedGroups.end());
}

/// The accept of `canvas.proposal` worked out on the values alone: which card stands for each file, the groups to
/// make with their frames below what stays, and what the moving cards leave. `anchorOf` is asked for the language
/// of generated names only when a group is to be made.
ProposalMaterializePlan planProposalMaterialization(
    const ProposalMaterializeCanvas &canvas, const std::function<std::optional<CanonicalLanguage>()> &anchorOf)
{
    namespace layout = proposal_layout;
    using Refusal = ProposalMaterializePlan::Refusal;
    ProposalMaterializePlan plan;
    Q_ASSERT(canvas.rows);
    const CanvasUndoSnapshot &rows = *canvas.rows;

    // The files resolve to the cards the canvas shows, in the order of the rows.
    QSet<QString> onCanvas;
    onCanvas.reserve(canvas.shownCards.size());
    for (const CardRecord &card : canvas.shownCards)
        onCanvas.insert(card.id);
    QList<CardRecord> cards;
    QHash<QString, qsizetype> rowOf;
    rowOf.reserve(rows.cards.size());
    for (qsizetype i = 0; i < rows.cards.size(); ++i) {
        const CardRecord &card = rows.cards.at(i);
        rowOf.insert(card.id, i);
        if (onCanvas.contains(card.id))
            cards.append(card);
    }
    const layout::CardResolution resolution =
        layout::resolveProposalCards(canvas.proposal, cards, canvas.scopeCardIds, canvas.selectedCardIds);
    if (resolution.hasUnscopedRequest) {
        plan.refusal = Refusal::Ambiguous;
        return plan;
    }
    plan.skipped = resolution.multiReferenceRefIds.size();
    plan.filtered = layout::proposalExcludingRefIds(canvas.proposal, resolution.multiReferenceRefIds);
    const OrganizeProposal &p = plan.filtered;
    const auto cardIdsOf = [&](const QStringList &refIds) {
        QStringList ids;
        for (const QString &refId : refIds) {
            if (const auto found = resolution.cardIdByRef.constFind(refId); found != resolution.cardIdByRef.cend())
                ids.append(*found);
        }
        return ids;
    };

    // The cards that move and the groups they leave.
    QSet<QString> moving;
    for (const OrganizeProposal::Group &group : p.groups) {
        for (const QString &id : cardIdsOf(group.fileRefIds))
            moving.insert(id);
    }
    for (const QString &id : cardIdsOf(p.unsorted))
        moving.insert(id);
    if (plan.skipped > 0 && moving.isEmpty()) {
        plan.refusal = Refusal::AllSkipped;
        return plan;
    }
    for (const QString &cardId : std::as_const(moving)) {
        if (const auto found = rowOf.constFind(cardId); found != rowOf.cend()) {
            if (const std::optional<QString> &groupId = rows.cards.at(*found).groupId) {
                plan.formerGroupByCard.insert(cardId, *groupId);
                plan.formerGroups.insert(*groupId);
            }
        }
    }
    plan.recorded = !moving.isEmpty() && (!p.groups.isEmpty() || !plan.formerGroups.isEmpty());

    plan.planned = materializePlanItems(p, cardIdsOf);
    if (!plan.planned.isEmpty()) {
        plan.anchor = anchorOf();
        if (!plan.anchor) {
            plan.refusal = Refusal::Unwritable;
            return plan;
        }
    } else if (plan.formerGroups.isEmpty()) {
        plan.refusal = Refusal::NothingOnCanvas;
        return plan;
    }

    // The frames: the items packed in rows below whatever stays, the unsorted files among it.
    const GroupReflow sizing(canvas.shownGroups, {}, canvas.refsById);
    const auto sizesOf = [&](const QStringList &cardIds) {
        QList<QSizeF> sizes;
        for (const QString &id : cardIds) {
            const auto found = rowOf.constFind(id);
            const QSizeF size =
                found == rowOf.cend() ? layout::fallbackCardSize : sizing.cardRenderSize(rows.cards.at(*found));
            plan.sizes.insert(id, size);
            sizes.append(size);
        }
        return sizes;
    };
    QList<QSizeF> itemSizes;
    QSet<QString> joining;
    for (const MaterializePlanned &item : std::as_const(plan.planned)) {
        joining.unite(QSet<QString>(item.cardIds.cbegin(), item.cardIds.cend()));
        if (item.children.isEmpty()) {
            itemSizes.append(layout::gridLayout(sizesOf(item.cardIds)).groupSize);
            continue;
        }
        QList<QList<QSizeF>> childSizes;
        for (const MaterializePlanned::Child &child : item.children) {
            joining.unite(QSet<QString>(child.cardIds.cbegin(), child.cardIds.cend()));
            childSizes.append(sizesOf(child.cardIds));
        }
        itemSizes.append(layout::nestedContainerSize(childSizes));
    }
    const QPointF origin = layout::placementOrigin(rows.groups, rows.cards, joining, [&](const CardRecord &card) {
        return sizing.cardRenderSize(card);
    });
    const QList<QPointF> origins = layout::packRows(origin, itemSizes);
    for (qsizetype i = 0; i < plan.planned.size(); ++i)
        plan.planned[i].frame = QRectF(origins.at(i), itemSizes.at(i));
    materializeSortFormerGroups(canvas, plan);
    return plan;
}

/// One group of every card of the request's files (in reading order, whether shown or not) under its name, below
/// what stays; the groups the cards leave are noted. `anchorOf` is asked for the language of a generated name.
ProposalMaterializePlan planCreateGroupMaterialization(
    const ProposalMaterializeCanvas &canvas, const std::function<std::optional<CanonicalLanguage>()> &anchorOf)
{
    namespace layout = proposal_layout;
    using Refusal = ProposalMaterializePlan::Refusal;
    Q_ASSERT(canvas.rows && canvas.createGroup);
    const CanvasUndoSnapshot &rows = *canvas.rows;
    const ProposalMaterializeCanvasCreateGroup &request = *canvas.createGroup;
    ProposalMaterializePlan plan;
    QList<CardRecord> cards;
    std::copy_if(rows.cards.cbegin(), rows.cards.cend(), std::back_inserter(cards),
                 [&](const CardRecord &card) { return request.fileRefIds.contains(card.fileRefId); });
    std::sort(cards.begin(), cards.end(), [](const CardRecord &a, const CardRecord &b) {
        return std::tie(a.y, a.x, a.zOrder, a.id) < std::tie(b.y, b.x, b.zOrder, b.id);
    });
    if (cards.isEmpty()) {
        plan.refusal = Refusal::NoCards;
        return plan;
    }
    plan.anchor = anchorOf();
    if (!plan.anchor) {
        plan.refusal = Refusal::Unwritable;
        return plan;
    }
    MaterializePlanned planned{request.name, std::nullopt, {}, {}, {}};
    QSet<QString> moving;
    QList<QSizeF> cardSizes;
    // Every card of the canvas is measured for the placement: the groups are indexed once for all of them.
    const GroupReflow measure(canvas.shownGroups, {}, canvas.refsById);
    for (const CardRecord &card : std::as_const(cards)) {
        planned.cardIds.append(card.id);
        moving.insert(card.id);
        if (card.groupId) {
            plan.formerGroupByCard.insert(card.id, *card.groupId);
            plan.formerGroups.insert(*card.groupId);
        }
        const QSizeF size = measure.cardRenderSize(card);
        plan.sizes.insert(card.id, size);
        cardSizes.append(size);
    }
    const QPointF origin = layout::placementOrigin(rows.groups, rows.cards, moving, [&measure](const CardRecord &card) {
        return measure.cardRenderSize(card);
    });
    planned.frame = QRectF(origin, layout::gridLayout(cardSizes).groupSize);
    plan.planned = {planned};
    plan.recorded = true;
    plan.oneGroupOfFiles = true;
    materializeSortFormerGroups(canvas, plan);
    return plan;
}

/// The plan of whatever the canvas asks: one group of files, or the proposal.
ProposalMaterializePlan planMaterialization(const ProposalMaterializeCanvas &canvas,
                                            const std::function<std::optional<CanonicalLanguage>()> &anchorOf)
{
    return canvas.createGroup ? planCreateGroupMaterialization(canvas, anchorOf)
                              : planProposalMaterialization(canvas, anchorOf);
}

/// The label of the step one group of files makes: its name and how many cards it took.
QString materializeCreateGroupLabel(const ProposalMaterializePlan &plan)
{
    Q_ASSERT(plan.anchor && plan.planned.size() == 1);
    const MaterializePlanned &made = plan.planned.first();
    return TimelineLocalization::createGroup(materializeGroupName(made.name, *plan.anchor), made.cardIds.size());
}

CanvasStep materializeProposalStep(CanvasOperationKind kind)
{
    return kind == CanvasOperationKind::CreateGroup ? CanvasStep::MaterializeGroup : CanvasStep::Organize;
}

CanvasStepOutcome materializeProposalOutcome(const ProposalMaterializePlan &plan,
                                             const std::function<QString(const OrganizeProposal &)> &undoLabel,
                                             CanvasOperationKind kind)
{
    if (!plan.recorded)
        return CanvasStepOutcome::changedUnrecorded();
    return CanvasStepOutcome::recorded(plan.oneGroupOfFiles ? materializeCreateGroupLabel(plan) : undoLabel(plan.filtered),
                                       kind);
}

/// The worker of `materializeProposalInBackground`: plans on the copies, writes in one transaction and reads the
/// settled canvas. Works on values only and throws nothing.
ProposalMaterializeWritten materializeOffGuiThread(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId,
                                                   ProposalMaterializeCanvas canvas, const QDateTime &capturedAt,
                                                   CanonicalLanguage interfaceAnchor, const CanvasSnapshot &published,
                                                   qint64 basis)
{
    ProposalMaterializeWritten written;
    if (!canvas.rows) {
        // The kept rows were not current: the rows before the edit are read here, for the plan and the step.
        try {
            canvas.rows = db->read([&](Database &d) { return readCanvasUndoSnapshot(d, sessionId, capturedAt); });
        } catch (const std::exception &error) {
            logCoordinatorError(error);
            written.plan.refusal = ProposalMaterializePlan::Refusal::Unwritable;
            return written;
        }
        written.before = canvas.rows;
    }
    SessionStore store(db);
    written.plan = planMaterialization(canvas, [&]() -> std::optional<CanonicalLanguage> {
        try {
            return store.resolveLanguageAnchor(interfaceAnchor);
        } catch (const std::exception &error) {
            logCoordinatorError(error);
            return std::nullopt;
        }
    });
    if (written.plan.refusal != ProposalMaterializePlan::Refusal::None)
        return written;
    const ProposalMaterializePlan &plan = written.plan;
    written.created = materializeWriteGroups(
        store, sessionId, plan.planned, materializeLeftovers(plan.formerGroupByCard, plan.planned), plan.emptiedGroups,
        plan.anchor, [&](const QString &cardId) { return plan.sizeOf(cardId); }, written.interrupted);
    if (std::optional<SettledCanvasRead> settled = readSettledCanvasAfterWrite(db, sessionId, basis, published)) {
        written.loaded = std::move(settled->loaded);
        written.rows = std::move(settled->rows);
    } else {
        // Written, not read: the GUI thread reads the snapshot itself.
        written.loadFailed = true;
    }
    return written;
}

/// A split of one group worked out before anything is written: the new children (with their cards), the members no
/// child takes and the children that go.
struct SubdivisionPlan
{
    GroupRecord group;
    QList<MaterializePlanned::Child> children;
    QList<CardRecord> leftovers;
    QList<GroupRecord> formerChildren;
    QStringList memberIds;
};

/// The split of the group into the proposal's top-level groups over the snapshot, or the text that refuses it.
std::variant<QString, SubdivisionPlan> subdivisionPlan(const CanvasSnapshot &snapshot,
                                                       const OrganizeProposal &proposal, const QString &groupId,
                                                       const QSet<QString> &multiReferenceRefIds)
{
    const std::optional<GroupHierarchy::SubdivideEligibility> eligibility =
        GroupHierarchy::subdivideEligibility(groupId, snapshot.groups);
    const auto found = std::find_if(snapshot.groups.cbegin(), snapshot.groups.cend(),
                                    [&](const GroupRecord &group) { return group.id == groupId; });
    if (!eligibility || std::holds_alternative<GroupHierarchy::SubdivideNestedLeaf>(*eligibility)
        || found == snapshot.groups.cend())
        return CanvasFeedbackLocalization::subdivisionStructureChanged();
    SubdivisionPlan plan;
    plan.group = *found;
    plan.memberIds = GroupHierarchy::memberCardIds(groupId, snapshot.groups, snapshot.cards);
    if (plan.memberIds.isEmpty())
        return CanvasFeedbackLocalization::subdivisionNoMembers();

    // Each file stands for its one member card; which of two cards should move is the user's to say.
    const QSet<QString> memberSet(plan.memberIds.cbegin(), plan.memberIds.cend());
    QList<CardRecord> members;
    QHash<QString, QString> cardIdByRef;
    for (const CardRecord &card : snapshot.cards) {
        if (!memberSet.contains(card.id))
            continue;
        members.append(card);
        if (multiReferenceRefIds.contains(card.fileRefId))
            continue;
        if (cardIdByRef.contains(card.fileRefId))
            return CardReferenceLocalization::ambiguous();
        cardIdByRef.insert(card.fileRefId, card.id);
    }

    QSet<QString> assigned;
    for (const OrganizeProposal::Group &group : proposal.groups) {
        if (group.parentId)
            continue;
        MaterializePlanned::Child child{group.name, group.summary, {}};
        for (const QString &refId : group.fileRefIds) {
            const auto card = cardIdByRef.constFind(refId);
            if (card == cardIdByRef.cend() || assigned.contains(*card))
                continue;
            assigned.insert(*card);
            child.cardIds.append(*card);
        }
        if (!child.cardIds.isEmpty())
            plan.children.append(child);
    }
    for (const CardRecord &card : std::as_const(members)) {
        if (!assigned.contains(card.id))
            plan.leftovers.append(card);
    }
    // A split leaves at least two parts: two children, or one child and what stays below it.
    if (plan.children.size() < 2 && (plan.children.isEmpty() || plan.leftovers.isEmpty())) {
        const bool allSkipped = !multiReferenceRefIds.isEmpty()
            && std::all_of(members.cbegin(), members.cend(),
                           [&](const CardRecord &card) { return multiReferenceRefIds.contains(card.fileRefId); });
        return allSkipped ? CanvasFeedbackLocalization::subdivisionAllMultiReference()
                          : CanvasFeedbackLocalization::subdivisionNoResult();
    }
    std::stable_sort(plan.leftovers.begin(), plan.leftovers.end(), [](const CardRecord &a, const CardRecord &b) {
        return std::tie(a.y, a.x, a.id) < std::tie(b.y, b.x, b.id);
    });
    plan.formerChildren = GroupHierarchy::children(groupId, snapshot.groups);
    return plan;
}

/// The split's writes in one write transaction: the members out of their groups, the former children gone and the
/// new children made as one part; the group's new frame and the members no child takes, below the children, as the
/// next. A store error (logged) undoes the part it fell in and keeps the one before: false then.
bool subdivisionWrite(SessionStore &store, const QString &sessionId, const SubdivisionPlan &plan,
                      CanonicalLanguage anchor, const std::function<QSizeF(const QString &)> &sizeOf,
                      const std::function<QSizeF(const CardRecord &)> &cardSizeOf,
                      SubdivisionMaterialization &result)
{
    namespace layout = proposal_layout;
    const GroupRecord &group = plan.group;
    const QPointF origin(group.x, group.y);
    bool whole = true;
    store.writeTogether([&](Database &db) {
        MaterializeChildRow row;
        whole = materializeWritePart(db, [&](Database &part) {
            SessionStore::ungroupCards(plan.memberIds, sessionId, true, part);
            for (const GroupRecord &former : plan.formerChildren)
                SessionStore::deleteGroup(former.id, sessionId, part);
            row = materializeLayoutChildren(part, sessionId, group.id, origin, plan.children, anchor, sizeOf);
        });
        if (!whole)
            return;
        result.createdGroups = row.children;
        whole = materializeWritePart(db, [&](Database &part) {
            SessionStore::updateGroupFrame(group.id, origin.x(), origin.y(), row.containerSize.width(),
                                           row.containerSize.height(), sessionId, false, part);
            QList<QSizeF> sizes;
            for (const CardRecord &card : plan.leftovers)
                sizes.append(cardSizeOf(card));
            const CanvasLayout::MasonryResult packed = CanvasLayout::masonryLayout(sizes, layout::gridColumns);
            QStringList leftoverIds;
            std::vector<CardMove> places;
            for (qsizetype i = 0; i < plan.leftovers.size(); ++i) {
                const CardRecord &card = plan.leftovers.at(i);
                const QPointF at = packed.positions.value(i);
                leftoverIds.append(card.id);
                places.push_back({card.id, origin.x() + layout::sidePadding + at.x(),
                                  origin.y() + row.containerSize.height() + layout::childGap + at.y(), card.zOrder});
            }
            SessionStore::assignCards(leftoverIds, group.id, sessionId, part);
            SessionStore::writeCanvasGroupMutation(part, {}, places, {}, {}, {}, sessionId);
        });
    });
    return whole;
}

} // namespace

QString GroupEditing::proposalTargetsMissingMessage()
{
    return KitLocalization::text(materializeTargetsMissingText);
}

QString GroupEditing::materializeFailedPartwayMessage()
{
    return KitLocalization::text(materializeFailedPartwayText);
}

ProposalMaterialization GroupEditing::materializeProposal(const OrganizeProposal &proposal,
                                                          const std::function<QString(const OrganizeProposal &)> &undoLabel,
                                                          CanvasOperationKind undoKind,
                                                          const std::optional<QSet<QString>> &scopeCardIds)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable())
        return {};
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    const std::optional<CanvasUndoSnapshot> before = m_core.rowsBeforeEdit(rowsWindow, false);
    // Rows that cannot be read are a failure of the space's data, not a canvas without these cards.
    if (!before)
        return refuseMaterialization(spaceDataUnwritableMessage());
    const ProposalMaterializeCanvas canvas = materializeCanvas(*before, proposal, scopeCardIds);
    const ProposalMaterializePlan plan = planProposalMaterialization(canvas, [this] { return m_core.generationAnchorOrLog(); });
    if (plan.refusal != ProposalMaterializePlan::Refusal::None)
        return refusedMaterialization(plan);

    const QSet<QString> capturedParents = m_core.captureParentIds(plan.groupsToTidy);
    const CanvasStepOutcome outcome = materializeProposalOutcome(plan, undoLabel, undoKind);
    const auto sizeOf = [&](const QString &cardId) { return plan.sizeOf(cardId); };
    ProposalMaterialization result{ProposalMaterialization::Result::Applied, plan.skipped};
    const bool ran = m_history->step(stepRow(materializeProposalStep(undoKind)), before, [&] {
        EditingCore::HeldPublication held(m_core);
        result.createdGroups = materializeWriteGroups(*m_sessionStore, m_sessionId, plan.planned,
                                                      materializeLeftovers(plan.formerGroupByCard, plan.planned),
                                                      plan.emptiedGroups, plan.anchor, sizeOf, result.interrupted);
        tidyAfterMaterialization(plan, capturedParents, result.interrupted);
        return std::pair(true, outcome);
    });
    if (!ran)
        return {};
    if (result.interrupted)
        m_core.host().showCanvasHint(materializeFailedPartwayMessage());
    return result;
}

std::optional<ProposalMaterialization> GroupEditing::materializeProposalInBackground(
    const OrganizeProposal &proposal, const std::function<QString(const OrganizeProposal &)> &undoLabel,
    CanvasOperationKind undoKind, const std::optional<QSet<QString>> &scopeCardIds,
    std::function<void(const ProposalMaterialization &)> finished)
{
    assertGuiThread();
    Q_ASSERT(finished && undoLabel);
    return startMaterializationInBackground(proposal, scopeCardIds, std::nullopt, undoLabel, undoKind,
                                            std::move(finished));
}

std::optional<ProposalMaterialization>
GroupEditing::materializeCreateGroupInBackground(const QString &name, const QSet<QString> &fileRefIds,
                                                 std::function<void(const ProposalMaterialization &)> finished)
{
    assertGuiThread();
    Q_ASSERT(finished);
    return startMaterializationInBackground({}, std::nullopt, ProposalMaterializeCanvasCreateGroup{name, fileRefIds},
                                            {}, CanvasOperationKind::CreateGroup, std::move(finished));
}

std::optional<ProposalMaterialization> GroupEditing::startMaterializationInBackground(
    const OrganizeProposal &proposal, const std::optional<QSet<QString>> &scopeCardIds,
    const std::optional<ProposalMaterializeCanvasCreateGroup> &createGroup,
    const std::function<QString(const OrganizeProposal &)> &undoLabel, CanvasOperationKind undoKind,
    std::function<void(const ProposalMaterialization &)> finished)
{
    // The gate's reason is what the user is told: whatever an earlier command left in the message would mislead.
    const ActionAvailability gate = m_gate.orderChangeAvailability();
    if (!gate.isAvailable()) {
        if (const std::optional<QString> reason = gate.reason())
            m_core.host().showCommandMessage(*reason);
        return ProposalMaterialization{};
    }
    // The kept rows when they are current; otherwise the worker reads them rather than the GUI thread.
    std::optional<CanvasUndoSnapshot> kept;
    const QDateTime now = m_services.clock->now();
    try {
        if (const CanvasUndoSnapshot *rows = m_publisher.canvasRows().currentRows()) {
            kept = *rows;
            kept->createdAt = now;
        }
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        return refuseMaterialization(spaceDataUnwritableMessage());
    }
    // The worker plans and writes on copies: the lists share their rows with the kept ones and the shown snapshot.
    ProposalMaterializeCanvas values = materializeCanvas(kept, proposal, scopeCardIds);
    values.createGroup = createGroup;
    auto canvas = std::make_shared<const ProposalMaterializeCanvas>(std::move(values));
    runOffGuiThread(
        this, canvasEditWritePool(),
        [canvas, db = m_db, sessionId = m_sessionId, now, ui = interfaceLanguageAnchor(),
         published = m_publisher.snapshot(), basis = m_publisher.publicationCount()] {
            return materializeOffGuiThread(db, sessionId, *canvas, now, ui, published, basis);
        },
        [this, kept = std::move(kept), undoLabel, undoKind,
         finished = std::move(finished)](ProposalMaterializeWritten written) {
            finished(finishMaterialization(kept, undoLabel, undoKind, std::move(written)));
        });
    return std::nullopt;
}

ProposalMaterialization GroupEditing::finishMaterialization(
    const std::optional<CanvasUndoSnapshot> &kept, const std::function<QString(const OrganizeProposal &)> &undoLabel,
    CanvasOperationKind undoKind, ProposalMaterializeWritten written)
{
    assertGuiThread();
    if (written.rows)
        m_publisher.canvasRows().offer(std::move(written.rows));
    const ProposalMaterializePlan &plan = written.plan;
    if (plan.refusal != ProposalMaterializePlan::Refusal::None)
        return refusedMaterialization(plan);
    Q_ASSERT(kept || written.before);
    const CanvasUndoSnapshot &before = kept ? *kept : *written.before;
    const QSet<QString> capturedParents = m_core.captureParentIds(plan.groupsToTidy);
    const CanvasStepOutcome outcome = materializeProposalOutcome(plan, undoLabel, undoKind);
    ProposalMaterialization result{ProposalMaterialization::Result::Applied, plan.skipped, written.interrupted,
                                   written.created};
    // What the worker wrote stands: it is recorded as one step from the rows before it, however it went. One group of
    // files that could not be made wrote nothing.
    const bool ran = m_history->step(stepRow(materializeProposalStep(undoKind)), before, [&] {
        if (plan.oneGroupOfFiles && written.created.isEmpty()) {
            m_core.reshow(RebuildReason::SearchSetMayChange, false);
            return std::pair(false, CanvasStepOutcome::unchanged());
        }
        if (plan.groupsToTidy.isEmpty() && !written.loadFailed) {
            // Nothing left to tidy: the snapshot read on the worker is the canvas.
            m_publisher.publishLoaded(RebuildReason::SearchSetMayChange, true, std::move(written.loaded));
        } else {
            EditingCore::HeldPublication held(m_core);
            tidyAfterMaterialization(plan, capturedParents, result.interrupted);
        }
        return std::pair(true, outcome);
    });
    if (plan.oneGroupOfFiles && written.created.isEmpty())
        return refuseMaterialization(spaceDataUnwritableMessage()); // nothing was written: the store refused it
    if (!ran)
        return {};
    if (result.interrupted)
        m_core.host().showCanvasHint(materializeFailedPartwayMessage());
    return result;
}

ProposalMaterializeCanvas GroupEditing::materializeCanvas(const std::optional<CanvasUndoSnapshot> &rows,
                                                                const OrganizeProposal &proposal,
                                                                const std::optional<QSet<QString>> &scopeCardIds) const
{
    return {rows,
            m_snapshot.cards,
            m_snapshot.groups,
            m_snapshot.refsById,
            m_core.host().selectedCardIds(),
            scopeCardIds,
            proposal,
            std::nullopt,
            m_groupsAwaitingBatchMembers};
}

ProposalMaterialization GroupEditing::refuseMaterialization(const QString &text)
{
    m_core.host().showCommandMessage(text);
    m_core.host().showCanvasHint(text);
    return {};
}

ProposalMaterialization GroupEditing::refusedMaterialization(const ProposalMaterializePlan &plan)
{
    switch (plan.refusal) {
    case ProposalMaterializePlan::Refusal::None:
        break;
    case ProposalMaterializePlan::Refusal::Ambiguous:
        m_core.host().showCommandMessage(CardReferenceLocalization::ambiguous());
        return {};
    case ProposalMaterializePlan::Refusal::AllSkipped:
        return {ProposalMaterialization::Result::TargetsMissing, plan.skipped};
    case ProposalMaterializePlan::Refusal::NothingOnCanvas:
        return refuseMaterialization(proposalTargetsMissingMessage());
    case ProposalMaterializePlan::Refusal::Unwritable:
        return refuseMaterialization(spaceDataUnwritableMessage());
    case ProposalMaterializePlan::Refusal::NoCards:
        return {};
    }
    Q_UNREACHABLE();
}

void GroupEditing::tidyAfterMaterialization(const ProposalMaterializePlan &plan, const QSet<QString> &capturedParents,
                                            bool &interrupted)
{
    if (!interrupted)
        interrupted = !materializeCleanup(m_core, plan.groupsToTidy);
    m_core.reshow(RebuildReason::SearchSetMayChange, true);
    try {
        m_core.reflowCapturedParents(capturedParents, true);
    } catch (const std::exception &error) {
        logCoordinatorError(error);
    }
}

std::optional<SubdivisionMaterialization>
GroupEditing::materializeSubdivision(const OrganizeProposal &proposal, const QString &groupId,
                                     const QSet<QString> &multiReferenceRefIds)
{
    assertGuiThread();
    namespace layout = proposal_layout;
    const auto refuse = [this](const QString &text) {
        m_core.host().showCommandMessage(text);
        return std::nullopt;
    };
    // The gate's reason is what the user is told: whatever an earlier command left in the message would mislead.
    const ActionAvailability gate = m_gate.orderChangeAvailability();
    if (!gate.isAvailable())
        return refuse(gate.reason().value_or(QString()));
    const std::optional<CanonicalLanguage> anchor = m_core.generationAnchorOrLog();
    if (!anchor)
        return refuse(spaceDataUnwritableMessage());
    std::variant<QString, SubdivisionPlan> planned =
        subdivisionPlan(m_snapshot, proposal, groupId, multiReferenceRefIds);
    if (const QString *refusal = std::get_if<QString>(&planned))
        return refuse(*refusal);
    const SubdivisionPlan plan = std::get<SubdivisionPlan>(std::move(planned));
    const GroupRecord &group = plan.group;

    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    const std::optional<CanvasUndoSnapshot> before = m_core.rowsBeforeEdit(rowsWindow, false);
    QHash<QString, CardRecord> cardsById;
    for (const CardRecord &card : m_snapshot.cards)
        cardsById.insert(card.id, card);
    const auto sizeOf = [&](const QString &cardId) {
        const auto found = cardsById.constFind(cardId);
        return found == cardsById.cend() ? layout::fallbackCardSize : m_core.cardRenderSize(*found);
    };

    SubdivisionMaterialization result;
    bool failed = false;
    const bool ran = m_history->step(stepRow(CanvasStep::Subdivide), before, [&] {
        EditingCore::HeldPublication held(m_core);
        try {
            failed = !subdivisionWrite(*m_sessionStore, m_sessionId, plan, *anchor, sizeOf,
                                       [this](const CardRecord &card) { return m_core.cardRenderSize(card); },
                                       result);
            // The former children are gone once the new ones are made.
            if (!result.createdGroups.isEmpty()) {
                for (const GroupRecord &former : plan.formerChildren) {
                    if (m_core.host().selectedGroupId() == former.id)
                        m_core.host().deselectGroup();
                }
            }
        } catch (const std::exception &error) {
            // Nothing of the transaction was kept.
            logCoordinatorError(error);
            result.createdGroups.clear();
            failed = true;
        }
        // What a failure wrote stays, as one step the user can undo; the group is laid out only once it is whole.
        try {
            if (!failed) {
                m_core.reshow(RebuildReason::SearchSetMayChange, false);
                m_core.reflowGroup(group.id, true);
                // A block shows its new children folded, in its own lanes.
                if (group.kind == GroupRecord::Kind::Flow || group.kind == GroupRecord::Kind::Calendar) {
                    for (const GroupRecord &stored : m_sessionStore->groups(m_sessionId)) {
                        if (stored.parentId == group.id && !stored.collapsed)
                            m_sessionStore->setGroupCollapsed(stored.id, true, m_sessionId, false);
                    }
                    m_core.reflowFlowBlock(group.id);
                }
            }
        } catch (const std::exception &error) {
            logCoordinatorError(error);
            failed = true;
        }
        m_core.reshow(RebuildReason::SearchSetMayChange, true);
        return std::pair(true, CanvasStepOutcome::recorded(
                                   failed ? TimelineLocalization::subdivisionFailed(group.name)
                                          : TimelineLocalization::subdivisionSucceeded(group.name,
                                                                                       plan.children.size()),
                                   CanvasOperationKind::Subdivide));
    });
    if (failed)
        return refuse(CanvasFeedbackLocalization::subdivisionFailed());
    if (!ran)
        return std::nullopt;
    result.childCount = plan.children.size();
    result.dissolvedCount = plan.formerChildren.size();
    return result;
}

std::optional<QString> GroupEditing::materializeCreateGroup(const QString &name, const QSet<QString> &fileRefIds)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable())
        return std::nullopt;
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    const std::optional<CanvasUndoSnapshot> before = m_core.rowsBeforeEdit(rowsWindow, false);
    if (!before) {
        refuseMaterialization(spaceDataUnwritableMessage());
        return std::nullopt;
    }
    ProposalMaterializeCanvas canvas = materializeCanvas(*before, {}, std::nullopt);
    canvas.createGroup = ProposalMaterializeCanvasCreateGroup{name, fileRefIds};
    const ProposalMaterializePlan plan =
        planCreateGroupMaterialization(canvas, [this] { return m_core.generationAnchorOrLog(); });
    if (plan.refusal != ProposalMaterializePlan::Refusal::None) {
        refusedMaterialization(plan);
        return std::nullopt;
    }
    const QSet<QString> capturedParents = m_core.captureParentIds(plan.groupsToTidy);
    std::optional<QString> made;
    bool interrupted = false;
    m_history->step(stepRow(CanvasStep::MaterializeGroup), before, [&] {
        EditingCore::HeldPublication held(m_core);
        const QList<std::pair<QString, QRectF>> created = materializeWriteGroups(
            *m_sessionStore, m_sessionId, plan.planned, materializeLeftovers(plan.formerGroupByCard, plan.planned),
            plan.emptiedGroups, plan.anchor, [&plan](const QString &id) { return plan.sizeOf(id); }, interrupted);
        if (created.isEmpty()) {
            m_core.reshow(RebuildReason::SearchSetMayChange, false);
            return std::pair(false, CanvasStepOutcome::unchanged());
        }
        made = created.first().first;
        tidyAfterMaterialization(plan, capturedParents, interrupted);
        return std::pair(true, CanvasStepOutcome::recorded(materializeCreateGroupLabel(plan),
                                                           CanvasOperationKind::CreateGroup));
    });
    // Nothing was written: the store refused it, which is said rather than passed over.
    if (!made)
        refuseMaterialization(spaceDataUnwritableMessage());
    return made;
}

} // namespace zelvo
