/*
 * Turns staged file records into cards on a space inside a single write transaction. The records
 * are first stored or matched to existing references, the files without a card get one in a
 * masonry block, and with a group name those cards are then moved into a new group. Cards are
 * inserted loose even when a group follows, because that loose state is the baseline handed back
 * for undo. The lists of ids, heights, positions and cards run in parallel by index, so their
 * order must not change between steps. An exception anywhere leaves the database as it was.
 */
#include "kit/import/ingest_placement.h"

#include "kit/base/ids.h"
#include "kit/canvas_model/calendar_block_projection.h"
#include "kit/canvas_model/canvas_layout.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/record_persistence.h"
#include "kit/database/session_record.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/store/bound_id_lists.h"
#include "kit/store/session_store.h"
#include "kit/store/store_error.h"

#include <QHash>
#include <QRectF>
#include <QSet>

#include <limits>

namespace zelvo {

namespace IngestPlacement {

namespace {

/// Inside a plain group the cards sit this far from its left edge; the header band lies above them.
constexpr double kIngestGroupMargin = 12;

// Checked inside the transaction, so the space cannot vanish between this check and the inserts.
void requireIngestSession(Database &db, const QString &sessionId)
{
    if (!SessionRecord::fetchOne(db, sessionId))
        throw SessionStore::StoreError::sessionNotFound(sessionId);
}

/// The file references with the given ids, by id.
QHash<QString, FileRefRecord> ingestRefsById(Database &db, const QStringList &ids)
{
    QHash<QString, FileRefRecord> refs;
    // SQLite limits how many values one statement can bind, so a long list of ids is queried in
    // slices and gathered into one hash. Ids without a row are simply absent from it.
    bound_id_lists::forEachSlice(ids, [&](const QStringList &slice) {
        SqlArguments arguments(slice.begin(), slice.end());
        const QString sql =
            QStringLiteral("SELECT * FROM file_refs WHERE id IN (") + sqlPlaceholders(std::size_t(slice.size())) + ")";
        for (FileRefRecord &ref : fetchRecords<FileRefRecord>(db, sql, arguments))
            refs.insert(ref.id, std::move(ref));
    });
    return refs;
}

/// What the canvas shows before the import: the frames of its visible groups and cards, as it draws them.
QList<QRectF> occupiedIngestArea(Database &db, const QList<CardRecord> &cards, const QList<GroupRecord> &groups)
{
    QStringList refIds;
    for (const CardRecord &card : cards)
        refIds.append(card.fileRefId);
    const QHash<QString, FileRefRecord> refs = ingestRefsById(db, refIds);
    QList<CardRecord> visibleCards;
    for (const CardRecord &card : cards) {
        const auto ref = refs.constFind(card.fileRefId);
        // Only a card whose reference is known to be trashed is left out. One whose reference was
        // not found still counts as occupying space.
        if (ref == refs.cend() || ref->status != FileRefRecord::Status::Trashed)
            visibleCards.append(card);
    }
    // Needs both card lists: the full one and the visible one. The projection after it may change
    // frames, so the rectangles are taken from its result and not from the stored records.
    const QList<GroupRecord> visible = GroupHierarchy::visibleGroups(groups, cards, visibleCards);
    const CalendarBlockProjection::Projection projected = CalendarBlockProjection::project(visible, visibleCards, refs);
    QList<QRectF> rects;
    for (const GroupRecord &group : projected.groups)
        rects.append(QRectF(group.x, group.y, group.w, group.h));
    for (const CardRecord &card : projected.cards) {
        const auto ref = refs.constFind(card.fileRefId);
        const std::optional<double> aspect = ref == refs.cend() ? std::nullopt : ref->aspectRatio;
        // A card's size is not read from its record but worked out from the aspect ratio and
        // display mode, with no ratio when the reference is missing.
        rects.append(QRectF(QPointF(card.x, card.y), CanvasLayout::cardSize(aspect, card.displayMode)));
    }
    return rects;
}

} // namespace

QSet<QString> refIdsWithCard(Database &db, const QString &sessionId, const QStringList &refIds)
{
    QSet<QString> found;
    bound_id_lists::forEachSlice(refIds, [&](const QStringList &slice) {
        // The session id is bound first because its placeholder stands before the IN list; a slice
        // of 3 ids thus binds 4 values.
        SqlArguments arguments{sessionId};
        arguments.insert(arguments.end(), slice.begin(), slice.end());
        const QString sql = QStringLiteral("SELECT file_ref_id FROM cards WHERE session_id = ? AND file_ref_id IN (")
            + sqlPlaceholders(std::size_t(slice.size())) + QStringLiteral(")");
        for (const QString &id : db.fetchTexts(sql, arguments))
            found.insert(id);
    });
    return found;
}

Result commit(const std::shared_ptr<DatabaseQueue> &writer, const QString &sessionId,
              const std::vector<FileRefRecord> &staged, QPointF origin, const std::optional<QString> &groupName)
{
    Q_ASSERT(writer);
    const FileRefStore refStore(writer, sessionId);
    return writer->write([&](Database &db) {
        Result result;
        // The references, and which of them are new to the space (a file shown anywhere in it, or repeated in the
        // batch, gets no second card).
        requireIngestSession(db, sessionId);
        // Gives one reference per staged record, in the same order, which is why `refIds` can hold
        // the same id twice.
        const std::vector<FileRefRecord> refs = refStore.reuseOrCreateRefs(staged, db);
        QList<CardRecord> existing;
        for (CardRecord &card : fetchRecords<CardRecord>(
                 db, QStringLiteral("SELECT * FROM cards WHERE session_id = ? ORDER BY rowid"), SqlArguments{sessionId}))
            existing.append(std::move(card));
        QSet<QString> shown;
        for (const CardRecord &card : std::as_const(existing))
            shown.insert(card.fileRefId);
        std::vector<QString> placed;
        QList<double> heights;
        for (const FileRefRecord &ref : refs) {
            result.refIds.append(ref.id);
            // With staged files A, B, A and a card for B already in the space, `refIds` gets three
            // entries and only the first A is placed.
            if (shown.contains(ref.id))
                continue;
            shown.insert(ref.id);
            placed.push_back(ref.id);
            // Measured in normal display mode, and appended together with `placed`, so that index
            // i means the same card in both.
            heights.append(CanvasLayout::cardSize(ref.aspectRatio, CardRecord::DisplayMode::Normal).height());
        }
        // Nothing new to show means no cards, and no group either, even when a name was given. The
        // references stored above are still committed.
        if (placed.empty())
            return result;

        // The loose cards: a roughly square block at the origin, or five columns for a group, above the top. Loose
        // for good, the block never lands over what the canvas shows: it goes below that instead.
        const int cols = groupName ? 5 : CanvasLayout::looseImportColumns(heights);
        const CanvasLayout::MasonryResult layout = CanvasLayout::masonryLayout(heights, cols);
        QList<GroupRecord> groupsBefore;
        for (GroupRecord &group : fetchRecords<GroupRecord>(
                 db, QStringLiteral("SELECT * FROM groups WHERE session_id = ? ORDER BY rowid"), SqlArguments{sessionId}))
            groupsBefore.append(std::move(group));
        // A block that will become a group keeps the origin as given, since its cards are moved
        // into the group's frame before the transaction ends. Only a block that stays loose has to
        // avoid what is already there.
        const QPointF looseOrigin = groupName ? origin
                                              : CanvasLayout::freeBlockOrigin(origin, layout.contentSize,
                                                                              occupiedIngestArea(db, existing,
                                                                                                 groupsBefore));
        std::vector<CardRecord> stacked
            = SessionStore::cardsStackedAboveTop(db, sessionId, placed, layout.positions, looseOrigin);
        // Inserted before the records are moved out of `stacked` in the loop below.
        CardRecord::insertAll(db, stacked);
        QList<CardRecord> cards;
        cards.reserve(qsizetype(stacked.size()));
        for (CardRecord &card : stacked) {
            // The id is copied before the move, which may leave the card's strings empty.
            result.cardIds.append(card.id);
            cards.append(std::move(card));
        }
        if (!groupName)
            return result;

        // The baseline for the step's undo: the new cards loose on the canvas as it was.
        GroupingBaseline baseline;
        // `existing` was read before the insert, so adding the new cards lists each card once.
        baseline.cards = existing + cards;
        baseline.groups = groupsBefore;
        for (AssociationRecord &association : fetchRecords<AssociationRecord>(
                 db, QStringLiteral("SELECT * FROM associations WHERE session_id = ? ORDER BY created_at, id"),
                 SqlArguments{sessionId}))
            baseline.associations.append(std::move(association));

        // The group below what was shown before the import, sized for five columns.
        const QSizeF content = CanvasLayout::groupContentSize(heights, 5);
        GroupRecord group;
        group.id = newIdentifier();
        group.sessionId = sessionId;
        group.name = *groupName;
        // Measured from the cards and groups before the import. The new loose cards are left out,
        // as they would push the group below a spot they are about to leave.
        const QPointF corner = CanvasLayout::spotBelowContent(occupiedIngestArea(db, existing, baseline.groups), origin);
        group.x = corner.x();
        group.y = corner.y();
        group.w = content.width();
        group.h = content.height();
        // With the limit at 25, 24 new cards give an open group and 25 a collapsed one. Files that
        // already had a card do not count.
        group.collapsed = qsizetype(placed.size()) >= collapsedGroupCardCount;
        requireIngestSession(db, sessionId);
        const qint64 top = SessionStore::globalTopZOrder(db, sessionId);
        // The group takes top + 1, which would overflow at the largest value; the whole import is
        // refused instead.
        if (top == std::numeric_limits<qint64>::max())
            throw SessionStore::StoreError::zOrderExhausted(sessionId);
        group.zOrder = top + 1;
        group.insert(db);

        // The cards into it, then each at its place inside, stacked from 0.
        QStringList cardIds;
        for (const CardRecord &card : std::as_const(cards))
            cardIds.append(card.id);
        // The cards get their final places only after this call, so the loop below has the last
        // word on position and stacking.
        SessionStore::assignCards(cardIds, group.id, sessionId, db);
        for (qsizetype i = 0; i < cards.size(); ++i) {
            // Read again from the database, so that a card missing or belonging to another space
            // stops the import before it is moved.
            const std::optional<CardRecord> card = CardRecord::fetchOne(db, cards[i].id);
            if (!card)
                throw SessionStore::StoreError::cardNotFound(cards[i].id);
            if (card->sessionId != sessionId)
                throw SessionStore::StoreError::sessionMismatch(sessionId, card->sessionId);
            // Positions in the layout are relative to the block. With the corner at x = 100 and a
            // layout x of 174, the card lands at 100 + 174 + 12 = 286; its y is shifted by the
            // header height in the same way.
            const QPointF at = corner + layout.positions[i]
                + QPointF(kIngestGroupMargin, CanvasLayout::groupHeaderHeight);
            // Replaces the stacking order the cards had on the canvas: the first card gets 0, the
            // next 1, in creation order.
            db.execute(QStringLiteral("UPDATE cards SET x = ?, y = ?, z_order = ? WHERE id = ?"),
                       {at.x(), at.y(), qint64(i), card->id});
        }
        result.group = group;
        // Set together with `group` and on this path only; the two earlier returns leave both
        // empty.
        result.beforeGrouping = std::move(baseline);
        return result;
    });
}

} // namespace IngestPlacement

} // namespace zelvo
