// Subdividing a group by rule: its member cards sorted by file type, extension or month into child groups inside
// it, as one recorded step.

#include "kit/canvas_model/canvas_layout.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/coordinator/core/canvas_edit_rows.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/canvas_step_table.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/editing/card_editing.h"
#include "kit/coordinator/editing/editing_core.h"
#include "kit/coordinator/editing/group_editing.h"
#include "kit/coordinator/editing/partition_buckets.h"
#include "kit/database/source.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/canvas_feedback_localization.h"
#include "kit/vocabulary/canvas_operation_kind.h"
#include "kit/vocabulary/timeline_localization.h"

#include <QFileInfo>

#include <algorithm>
#include <tuple>

namespace zelvo {

namespace {

// The margins of a container built from child groups: 12 points around and between the children, below the header.
constexpr double subdivideMargin = 12;
// Both the child groups and the leftover cards are packed with this column setting, so the two
// blocks of a split group are arranged alike.
constexpr int subdivideColumns = 5;

/// The cards in reading order: by row, then by column, then by id.
void subdivideReadingOrder(QList<CardRecord> &cards)
{
    // Rows are told apart by the exact y value, so cards at y 0 and y 0.5 are in different rows
    // even when they look level. Cards at (300, 0), (0, 40) and (0, 0) come out as (0, 0), (300,
    // 0), (0, 40). The id settles cards lying on the same spot, which keeps the result independent
    // of the incoming order.
    std::stable_sort(cards.begin(), cards.end(), [](const CardRecord &a, const CardRecord &b) {
        return std::tie(a.y, a.x, a.id) < std::tie(b.y, b.x, b.id);
    });
}

} // namespace

// Plans the whole split from the published snapshot and hands the finished layout to
// runSubdivision, so a refusal here leaves the store untouched. Every refusal returns a default
// outcome, and apart from the closed edit gate each one also shows a canvas hint that tells the
// reason.
GroupEditing::SubdivideOutcome GroupEditing::subdivideGroup(const QString &groupId, PartitionDimension dimension)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable())
        return {};
    // The language is settled before any planning because the partition below dereferences it
    // together with the file facts.
    const std::optional<CanonicalLanguage> anchor = m_core.generationAnchorOrLog();
    if (!anchor) {
        m_core.host().showCanvasHint(spaceDataUnwritableMessage());
        return {};
    }

    // Only a top-level plain group is split here: a block lays its members out in its own lanes.
    const std::optional<GroupHierarchy::SubdivideEligibility> eligibility =
        GroupHierarchy::subdivideEligibility(groupId, m_snapshot.groups);
    const auto parent = std::find_if(m_snapshot.groups.cbegin(), m_snapshot.groups.cend(),
                                     [&groupId](const GroupRecord &group) { return group.id == groupId; });
    // The end test has to stand before the kind test, which dereferences the iterator.
    if (!eligibility || std::holds_alternative<GroupHierarchy::SubdivideNestedLeaf>(*eligibility)
        || parent == m_snapshot.groups.cend() || parent->kind != GroupRecord::Kind::Plain) {
        m_core.host().showCanvasHint(CanvasFeedbackLocalization::subdivisionStructureChanged());
        return {};
    }
    // A copy, not the iterator, goes on from here: the name is still needed for the timeline label
    // and the hint after the step has reshown the canvas, so it must not hang on the snapshot's
    // list.
    const GroupRecord group = *parent;
    const QStringList members = GroupHierarchy::memberCardIds(groupId, m_snapshot.groups, m_snapshot.cards);
    if (members.isEmpty()) {
        m_core.host().showCanvasHint(CanvasFeedbackLocalization::subdivisionNoMembers());
        return {};
    }

    // Files with several cards in the group stay where they are: which card should move is not for a rule to say.
    const QSet<QString> memberSet(members.cbegin(), members.cend());
    // The hash has no order of its own, so refOrder remembers the files as the snapshot first
    // shows them and the facts are built in a repeatable order.
    QHash<QString, QStringList> cardsByRef;
    QStringList refOrder;
    for (const CardRecord &card : m_snapshot.cards) {
        // A member whose file reference is missing from the snapshot gives no fact. It is still in
        // `members`, so it ends up among the residual cards and is not lost.
        if (!memberSet.contains(card.id) || !m_snapshot.refsById.contains(card.fileRefId))
            continue;
        QStringList &cards = cardsByRef[card.fileRefId];
        // Looking up the key has just created the list if it was absent, so an empty list marks
        // the first card of this file.
        if (cards.isEmpty())
            refOrder.append(card.fileRefId);
        cards.append(card.id);
    }
    QHash<QString, QString> cardByRef;
    QList<PartitionFact> facts;
    bool multiReference = false;
    for (const QString &refId : std::as_const(refOrder)) {
        const QStringList &cards = cardsByRef.value(refId);
        // With cards 1 and 2 for file A and card 3 for file B, only B becomes a fact; no bucket
        // can then claim 1 or 2, and both fall into the residual.
        if (cards.size() > 1) {
            multiReference = true;
            continue;
        }
        const FileRefRecord &ref = m_snapshot.refsById.value(refId);
        cardByRef.insert(refId, cards.first());
        facts.append({refId, QFileInfo(ref.currentPath).fileName(), ref.mtime});
    }
    const PartitionBuckets buckets = PartitionBuckets::of(facts, dimension, *anchor);

    QHash<QString, CardRecord> cardsById;
    for (const CardRecord &card : m_snapshot.cards)
        cardsById.insert(card.id, card);
    struct Child
    {
        QString name;
        QList<CardRecord> cards;
    };
    QList<Child> children;
    // Serves two purposes: a card goes only to the first bucket that names its file, and whatever
    // is absent from the set afterwards is the residual.
    QSet<QString> claimed;
    for (const PartitionBucket &bucket : buckets.buckets) {
        Child child{bucket.name, {}};
        for (const QString &refId : bucket.fileRefIds) {
            const QString cardId = cardByRef.value(refId);
            // An unknown file id yields an empty card id from the lookup, which is skipped here
            // like a repeat.
            if (cardId.isEmpty() || claimed.contains(cardId) || !cardsById.contains(cardId))
                continue;
            claimed.insert(cardId);
            child.cards.append(cardsById.value(cardId));
        }
        // A bucket that got no card makes no group, so children.size() is the real number of
        // groups to create.
        if (!child.cards.isEmpty())
            children.append(child);
    }
    QList<CardRecord> residual;
    for (const QString &cardId : members) {
        if (!claimed.contains(cardId) && cardsById.contains(cardId))
            residual.append(cardsById.value(cardId));
    }
    // A split leaves at least two parts: two children, or one child and what stays beside it.
    if (children.isEmpty() || children.size() + (residual.isEmpty() ? 0 : 1) < 2) {
        // The text about files with several cards fits only when they left no fact at all; if some
        // file could be sorted, the general message is shown.
        m_core.host().showCanvasHint(multiReference && facts.isEmpty()
                                  ? CanvasFeedbackLocalization::subdivisionAllMultiReference()
                                  : CanvasFeedbackLocalization::subdivisionNoResult());
        return {};
    }
    // The layout is computed on the spot by calling the lambda. It reorders cards within the
    // children but adds or drops no child, so the count beside it is right whichever argument is
    // evaluated first.
    return runSubdivision(group, children.size(), [&] {
        SubdivisionLayout layout;
        const double header = CanvasLayout::groupHeaderHeight;
        // The running left edge of the next child. With the group at x 100 and packed widths of
        // 200 and 300, the first frame starts at 112, is 224 wide and ends at 336, and the second
        // starts at 348.
        double x = group.x + subdivideMargin;
        double tallest = 0;
        for (Child &child : children) {
            // Sorting must come before the sizes are collected: sizes, packed positions and cards
            // are matched by index alone, so a later sort would give cards each other's places.
            subdivideReadingOrder(child.cards);
            QList<QSizeF> sizes;
            for (const CardRecord &card : std::as_const(child.cards))
                sizes.append(m_core.cardRenderSize(card));
            const CanvasLayout::MasonryResult packed = CanvasLayout::masonryLayout(sizes, subdivideColumns);
            const QRectF frame(x, group.y + header, packed.contentSize.width() + 2 * subdivideMargin,
                               packed.contentSize.height() + header + subdivideMargin);
            SubdivisionLayout::Child placed{child.name, frame, {}};
            for (qsizetype i = 0; i < child.cards.size(); ++i) {
                // Packed positions are relative to the block, while cards are stored in canvas
                // coordinates. In a frame starting at x 112, a card packed at x 0 lands at 124.
                // The index beside the position restarts at 0 in each child.
                const QPointF at = frame.topLeft() + QPointF(subdivideMargin, header) + packed.positions.at(i);
                placed.cards.push_back({child.cards.at(i).id, at.x(), at.y(), i});
            }
            layout.children.append(placed);
            x = frame.right() + subdivideMargin;
            tallest = std::max(tallest, frame.height());
        }
        // The container holds the children side by side; what no child took sits below them.
        const double containerWidth = x - group.x + subdivideMargin;
        const double containerHeight = header + tallest + subdivideMargin;
        QSizeF size(containerWidth, containerHeight);
        if (!residual.isEmpty()) {
            subdivideReadingOrder(residual);
            QList<QSizeF> sizes;
            for (const CardRecord &card : std::as_const(residual))
                sizes.append(m_core.cardRenderSize(card));
            const CanvasLayout::MasonryResult packed = CanvasLayout::masonryLayout(sizes, subdivideColumns);
            const QPointF origin(group.x + subdivideMargin, group.y + containerHeight + subdivideMargin);
            for (qsizetype i = 0; i < residual.size(); ++i) {
                const QPointF at = origin + packed.positions.at(i);
                layout.residual.push_back({residual.at(i).id, at.x(), at.y(), i});
            }
            // The frame grows around both blocks. With a container height of 500 and 200 of packed
            // leftovers, the height is 500 + 12 + 200 + 12 = 724; the width is that of the wider
            // block.
            size = QSizeF(std::max(containerWidth, packed.contentSize.width() + 2 * subdivideMargin),
                          containerHeight + subdivideMargin + packed.contentSize.height() + subdivideMargin);
        }
        layout.parentFrame = QRectF(QPointF(group.x, group.y), size);
        return layout;
    }());
}

// Writes the planned layout as one step. The outcome says applied only if the step reports success
// and no write threw; otherwise a default outcome is returned, even where part of the writes is
// kept.
GroupEditing::SubdivideOutcome GroupEditing::runSubdivision(const GroupRecord &group, qsizetype childCount,
                                                              const SubdivisionLayout &layout)
{
    const QList<GroupRecord> formerChildren = GroupHierarchy::children(group.id, m_snapshot.groups);
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    const std::optional<CanvasUndoSnapshot> before = m_core.rowsBeforeEdit(rowsWindow, false);
    SubdivideOutcome outcome;
    bool failed = false;
    const bool applied = m_history->step(stepRow(CanvasStep::Subdivide), before, [&] {
        EditingCore::HeldPublication held(m_core);
        try {
            // The former children go (their cards with them become loose for a moment); the new ones are made inside
            // the group with their cards, and what no child took returns to the group below them.
            for (const GroupRecord &former : formerChildren)
                m_sessionStore->deleteGroup(former.id, m_sessionId);
            // Collects the positions of every placed card, from the children and the residual
            // alike, so that they are written in one call once all group memberships are set.
            std::vector<CardMove> moves;
            for (const SubdivisionLayout::Child &child : layout.children) {
                // The group is created before its cards are assigned because the assignment needs
                // the new id. Passing group.id as parent is what nests it.
                const GroupRecord made = m_sessionStore->createGroup(
                    m_sessionId, child.name, Source::Ai, group.id, child.frame.x(), child.frame.y(),
                    child.frame.width(), child.frame.height(), GroupRecord::Kind::Plain, std::nullopt, false);
                QStringList ids;
                for (const CardMove &move : child.cards) {
                    ids.append(move.cardId);
                    moves.push_back(move);
                }
                m_sessionStore->assignCardsToGroup(ids, made.id, m_sessionId);
            }
            // Cards freed by deleting the former children need this assignment, or they would stay
            // loose. Cards that sat directly in the group are simply assigned to it again.
            if (!layout.residual.empty()) {
                QStringList ids;
                for (const CardMove &move : layout.residual) {
                    ids.append(move.cardId);
                    moves.push_back(move);
                }
                m_sessionStore->assignCardsToGroup(ids, group.id, m_sessionId);
            }
            m_sessionStore->applyCanvasCardMutation(moves, {}, {}, false, {}, {}, m_sessionId);
            const QRectF &frame = layout.parentFrame;
            m_sessionStore->updateGroupFrame(group.id, frame.x(), frame.y(), frame.width(), frame.height(),
                                             m_sessionId, false);
            // The counts are filled in after the last write, so an exception on the way leaves
            // them unset.
            outcome.childCount = childCount;
            outcome.dissolvedCount = formerChildren.size();
        } catch (const std::exception &error) {
            // What was written stays, as one step the user can undo.
            logCoordinatorError(error);
            failed = true;
        }
        // Runs after a failure too, since some of the writes may already be in the store and the
        // canvas has to show them.
        m_core.reshow(RebuildReason::SearchSetMayChange, true);
        // The first value is true even after a failure, because there is a step to record; the
        // failure itself travels in `failed`, which is why both are tested below.
        return std::pair(true, CanvasStepOutcome::recorded(
                                   failed ? TimelineLocalization::subdivisionFailed(group.name)
                                          : TimelineLocalization::subdivisionSucceeded(group.name, childCount),
                                   CanvasOperationKind::Subdivide));
    });
    if (!applied || failed) {
        if (failed)
            m_core.host().showCanvasHint(CanvasFeedbackLocalization::subdivisionFailed());
        return {};
    }
    outcome.applied = true;
    m_core.host().showCanvasHint(
        CanvasFeedbackLocalization::subdivisionApplied(group.name, outcome.childCount, outcome.dissolvedCount));
    return outcome;
}

} // namespace zelvo
