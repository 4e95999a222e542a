// Rule partitions: cards sorted into new groups by file type, extension or month, as one recorded step.

#include "kit/canvas_model/canvas_layout.h"
#include "kit/coordinator/core/canvas_edit_placement.h"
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
#include "kit/store/session_store.h"
#include "kit/vocabulary/canvas_feedback_localization.h"
#include "kit/vocabulary/partition_verb.h"
#include "kit/vocabulary/timeline_localization.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace zelvo {

namespace {

// The grid of a partition group: up to five cards across, with room for the group's title and border.
constexpr int partitionColumns = 5;
constexpr double partitionCardGap = 16;
constexpr double partitionPadding = 24;
constexpr double partitionTitleHeight = 48;
constexpr double partitionGroupGap = 64;

/// Where the cards of the partition are, and which of them sort.
struct PartitionScope
{
    /// The one card of each file that sorts, by file.
    QHash<QString, QString> cardByRef;
    /// The facts of those files, in canvas order.
    QList<PartitionFact> facts;
    // Counts files, not cards: a file shown by three cards adds 1 here, and none of the three
    // moves.
    qint64 skippedCount = 0;
};

// Groups the candidate cards by file first, because only after the whole pass is it known whether
// a file has one card or several. Without `cardIds` the whole snapshot is considered. With it, a
// file that has two cards on the canvas but only one in the set still sorts, since cards outside
// the set are not counted.
PartitionScope partitionScopeOf(const CanvasSnapshot &snapshot, const std::optional<QSet<QString>> &cardIds)
{
    QHash<QString, QStringList> cardsByRef;
    QStringList refOrder;
    for (const CardRecord &card : snapshot.cards) {
        if (cardIds && !cardIds->contains(card.id))
            continue;
        // A card whose file record is absent from the snapshot has no name or time to sort by. It
        // is passed over and does not add to `skippedCount`.
        if (!snapshot.refsById.contains(card.fileRefId))
            continue;
        QStringList &cards = cardsByRef[card.fileRefId];
        // The first card seen of a file fixes that file's place. The separate list is needed
        // because a QHash gives no dependable order, and the facts must follow the canvas.
        if (cards.isEmpty())
            refOrder.append(card.fileRefId);
        cards.append(card.id);
    }
    PartitionScope scope;
    for (const QString &refId : std::as_const(refOrder)) {
        const QStringList &cards = cardsByRef.value(refId);
        // Which of several cards of one file should move is not for a rule to decide.
        if (cards.size() > 1) {
            ++scope.skippedCount;
            continue;
        }
        const FileRefRecord &ref = snapshot.refsById.value(refId);
        scope.cardByRef.insert(refId, cards.first());
        scope.facts.append({refId, QFileInfo(ref.currentPath).fileName(), ref.mtime});
    }
    return scope;
}

} // namespace

// Works in two phases: names, members and frames are computed from the rows before the edit, then
// one recorded step writes them. Returning before the step leaves the stored rows untouched.
GroupEditing::PartitionOutcome GroupEditing::partitionCards(PartitionDimension dimension,
                                                              const std::optional<QSet<QString>> &cardIds)
{
    assertGuiThread();
    // No set at all means the whole space, while an empty set means nothing is selected and ends
    // here.
    if (!m_gate.orderChangeAvailability().isAvailable() || (cardIds && cardIds->isEmpty()))
        return {};
    const PartitionVerb verb = cardIds ? PartitionVerb::Selection : PartitionVerb::WholeSpace;
    const PartitionScope scope = partitionScopeOf(m_snapshot, cardIds);
    if (scope.facts.isEmpty()) {
        // Tells apart two reasons for having nothing to sort: files were found but had several
        // cards each, which is reported with a hint, or there were no candidates, which ends
        // silently.
        if (scope.skippedCount > 0)
            m_core.host().showCanvasHint(CanvasFeedbackLocalization::partitionAllMultiReference(bool(cardIds)));
        return {scope.skippedCount > 0 ? PartitionOutcome::Result::TargetsMissing : PartitionOutcome::Result::NotApplied,
                0, 0, scope.skippedCount};
    }
    const std::optional<CanonicalLanguage> anchor = m_core.generationAnchorOrLog();
    if (!anchor) {
        m_core.host().showCanvasHint(spaceDataUnwritableMessage());
        return {};
    }
    const PartitionBuckets buckets = PartitionBuckets::of(scope.facts, dimension, *anchor);

    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    const std::optional<CanvasUndoSnapshot> before = m_core.rowsBeforeEdit(rowsWindow, false);
    if (!before)
        return {};
    // The scope was read from the shown snapshot, but positions and groups come from these stored
    // rows. The two may differ, so the lookups below tolerate a card that is missing here.
    QHash<QString, CardRecord> cardsById;
    for (const CardRecord &card : before->cards)
        cardsById.insert(card.id, card);
    QSet<QString> moving;
    for (const QString &cardId : scope.cardByRef)
        moving.insert(cardId);
    // Former groups have to be noted before the write, since afterwards the cards no longer point
    // to them. Groups of cards that end up unsorted are included, because `moving` holds those
    // cards too.
    QSet<QString> formerGroups;
    for (const QString &cardId : std::as_const(moving)) {
        if (const auto found = cardsById.constFind(cardId); found != cardsById.cend() && found->groupId)
            formerGroups.insert(*found->groupId);
    }

    // The groups' frames side by side from where the cards were, then moved clear of what stays.
    struct Planned
    {
        QString name;
        QList<CardRecord> cards;
        QRectF frame;
        /// The widest card of the group: the grid's column width.
        double columnWidth = 0;
    };
    QList<Planned> planned;
    QRectF movingBounds;
    for (const QString &cardId : std::as_const(moving)) {
        if (const auto found = cardsById.constFind(cardId); found != cardsById.cend())
            movingBounds |= QRectF(QPointF(found->x, found->y), m_core.cardRenderSize(*found));
    }
    double x = movingBounds.left();
    for (const PartitionBucket &bucket : buckets.buckets) {
        Planned group{bucket.name, {}, {}, 0};
        // Grows to the largest width and the largest height among the cards, which may come from
        // different cards: 100x60 and 80x90 give a cell of 100x90.
        QSizeF cell;
        for (const QString &refId : bucket.fileRefIds) {
            const auto found = cardsById.constFind(scope.cardByRef.value(refId));
            if (found == cardsById.cend())
                continue;
            group.cards.append(*found);
            cell = cell.expandedTo(m_core.cardRenderSize(*found));
        }
        if (group.cards.isEmpty())
            continue;
        const qsizetype columns = std::min<qsizetype>(partitionColumns, group.cards.size());
        // Division rounded up: 7 cards in 5 columns give (7 + 4) / 5 = 2 rows. The empty case has
        // been skipped above, so `columns` is at least 1.
        const qsizetype rows = (group.cards.size() + columns - 1) / columns;
        // For 7 cards with a 100x80 cell, the width is 48 + 500 + 64 = 612 and the height is 48 +
        // 24 + 160 + 16 = 248.
        const QSizeF size(2 * partitionPadding + columns * cell.width() + (columns - 1) * partitionCardGap,
                          partitionTitleHeight + partitionPadding + rows * cell.height()
                              + (rows - 1) * partitionCardGap);
        group.frame = QRectF(QPointF(x, movingBounds.top()), size);
        group.columnWidth = cell.width();
        x = group.frame.right() + partitionGroupGap;
        planned.append(group);
    }
    QRectF row;
    for (const Planned &group : std::as_const(planned))
        row |= group.frame;
    const QList<QRectF> staying = canvas_edit_placement::remainingContent(
        before->groups, before->cards, moving, [this](const CardRecord &card) { return m_core.cardRenderSize(card); });
    // One shift for the whole row keeps the gaps between the new groups intact. With no planned
    // group the row is invalid and the shift stays zero.
    const QPointF shift = row.isValid() ? CanvasLayout::freeOrigin(row, staying) - row.topLeft() : QPointF();

    QStringList unsortedCards;
    for (const QString &refId : buckets.unsorted)
        unsortedCards.append(scope.cardByRef.value(refId));
    // Counts planned groups rather than buckets, as a bucket without any stored card gets no
    // group.
    const qint64 groupCount = planned.size();
    const QString label = TimelineLocalization::partition(dimension, verb, groupCount);

    PartitionOutcome outcome;
    outcome.skippedCount = scope.skippedCount;
    const bool applied = m_history->step(stepRow(CanvasStep::Organize), before, [&] {
        EditingCore::HeldPublication held(m_core);
        QSet<QString> dissolved;
        try {
            for (const Planned &group : std::as_const(planned)) {
                const QRectF frame = group.frame.translated(shift);
                std::vector<SessionStore::GroupMemberPlacement> members;
                double rowHeight = 0;
                // `top` advances by the tallest card of the finished row, not by the cell height,
                // so rows of low cards sit closer together. They still fit the frame, which was
                // sized with the tallest card for each row.
                double top = frame.top() + partitionTitleHeight;
                for (qsizetype i = 0; i < group.cards.size(); ++i) {
                    const CardRecord &card = group.cards.at(i);
                    const qsizetype column = i % partitionColumns;
                    if (i > 0 && column == 0) {
                        top += rowHeight + partitionCardGap;
                        rowHeight = 0;
                    }
                    const QSizeF size = m_core.cardRenderSize(card);
                    rowHeight = std::max(rowHeight, size.height());
                    // Columns keep a fixed pitch even where cards are narrower: with a width of
                    // 100, column 2 starts 24 + 2 * 116 = 256 from the frame's left edge.
                    members.push_back({card.id, frame.left() + partitionPadding + column * (group.columnWidth + partitionCardGap), top, i});
                }
                m_sessionStore->createGroupWithMembers(m_sessionId, group.name, Source::Ai, frame.x(), frame.y(),
                                                       frame.width(), frame.height(), false, members);
            }
            // Cards that fit no bucket leave their present group as well, which must happen before
            // the former groups are tested for emptiness.
            if (!unsortedCards.isEmpty())
                m_sessionStore->ungroupCards(unsortedCards, m_sessionId, false);
            for (const QString &groupId : std::as_const(formerGroups)) {
                // Asked before the cleanup call, because the count of dissolved groups needs the
                // state in which the group still exists.
                if (m_core.isEmptyForCleanup(groupId))
                    dissolved.insert(groupId);
                m_core.cleanupEmptyGroup(groupId, true);
            }
        } catch (const std::exception &error) {
            // What was written stays, as one step the user can undo.
            logCoordinatorError(error);
        }
        // Stands outside the try block so that groups written before an error are shown too.
        m_core.reshow(RebuildReason::SearchSetMayChange, true);
        outcome.dissolvedCount = dissolved.size();
        return std::pair(true, CanvasStepOutcome::recorded(label, CanvasOperationKind::Partition));
    });
    if (!applied)
        return {};
    outcome.result = PartitionOutcome::Result::Applied;
    outcome.groupCount = groupCount;
    m_core.host().showCanvasHint(
        CanvasFeedbackLocalization::partitionApplied(dimension, verb, groupCount, outcome.dissolvedCount),
        std::nullopt,
        outcome.skippedCount > 0 ? std::optional(CanvasFeedbackLocalization::multiReferenceSkipped(outcome.skippedCount))
                                 : std::nullopt);
    return outcome;
}

} // namespace zelvo
