/*
 * Puts the files of a background ingest on a space. Within one write transaction, commit() turns
 * the staged files into saved references, asks refIdsWithCard() which of them already have a card,
 * and lays out new cards for the rest. Given a group name, it then reads the canvas for undo,
 * inserts the group and moves the new cards into it. An exception at any step undoes the whole, so
 * no reference is left saved without its card.
 */
#include "kit/coordinator/watching/ingest_placement.h"

#include "kit/base/ids.h"
#include "kit/canvas_model/canvas_layout.h"
#include "kit/coordinator/core/canvas_undo_capture.h"
#include "kit/coordinator/watching/watch_and_ingest.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/record_persistence.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/store/bound_id_lists.h"
#include "kit/store/session_store.h"

#include <QSet>

namespace zelvo {

namespace IngestPlacement {

namespace {

/// A plain group is this much wider and taller than its content: margins of 12 and a header above.
constexpr double kGroupMargin = 12;
constexpr double kGroupHeader = 13 + 30;

} // namespace

QSet<QString> refIdsWithCard(Database &db, const QString &sessionId, const QStringList &refIds)
{
    QSet<QString> found;
    bound_id_lists::forEachSlice(refIds, [&](const QStringList &slice) {
        // The space's id is bound first, to match the first placeholder; the ids of the slice
        // follow.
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
        const std::vector<FileRefRecord> refs = refStore.reuseOrCreateRefs(staged, db);
        QStringList refIds;
        refIds.reserve(qsizetype(refs.size()));
        for (const FileRefRecord &ref : refs)
            refIds.append(ref.id);
        QSet<QString> withCard = refIdsWithCard(db, sessionId, refIds);

        std::vector<const FileRefRecord *> placed;
        QList<double> heights;
        for (const FileRefRecord &ref : refs) {
            // Each reference is reported, including those that get no new card.
            result.refIds.append(ref.id);
            if (withCard.contains(ref.id))
                continue;
            // Two staged files may resolve to the same reference; noting it here keeps the second
            // from getting another card.
            withCard.insert(ref.id);
            // The pointers stay valid because refs is const and outlives them. Heights are
            // appended in step, so position i of the layout belongs to placed[i].
            placed.push_back(&ref);
            heights.append(WatchAndIngest::ingestCardHeightEstimate(ref.aspectRatio));
        }
        // With nothing new to place, no group is made either, even when a name was given.
        if (placed.empty())
            return result;

        // Loose cards form a roughly square block; a group keeps five columns.
        const int cols = groupName ? 5 : CanvasLayout::looseImportColumns(heights);
        const CanvasLayout::MasonryResult layout = CanvasLayout::masonryLayout(heights, cols);
        // The group's corner is at the origin and its cards start inside the margins: for an
        // origin of (100, 200) the first content point is (112, 243).
        const QPointF contentOrigin =
            groupName ? origin + QPointF(kGroupMargin, kGroupHeader) : origin;
        // One number more than there are cards, the last being for the group. With three cards and
        // firstZ 10, the cards take 10 to 12 and the group 13.
        const qint64 firstZ = SessionStore::zOrdersAboveTop(db, sessionId, qint64(placed.size()) + 1);
        std::vector<CardRecord> cards;
        for (size_t i = 0; i < placed.size(); ++i) {
            CardRecord card;
            card.id = newIdentifier();
            card.sessionId = sessionId;
            card.fileRefId = placed[i]->id;
            card.x = contentOrigin.x() + layout.positions[qsizetype(i)].x();
            card.y = contentOrigin.y() + layout.positions[qsizetype(i)].y();
            card.zOrder = firstZ + qint64(i);
            card.insert(db);
            result.cardIds.append(card.id);
            cards.push_back(std::move(card));
        }
        if (!groupName)
            return result;

        // The canvas just before the group (the new cards already loose on it), for the step's undo.
        CanvasUndoSnapshot before = readCanvasUndoSnapshot(db, sessionId, {});

        GroupRecord group;
        group.id = newIdentifier();
        group.sessionId = sessionId;
        group.name = *groupName;
        group.x = origin.x();
        group.y = origin.y();
        group.w = layout.contentSize.width() + 2 * kGroupMargin;
        // Content of 500 by 300 gives a frame of 524 by 355: 12 on both sides, 43 above and 12
        // below.
        group.h = layout.contentSize.height() + kGroupHeader + kGroupMargin;
        group.zOrder = firstZ + qint64(placed.size());
        group.insert(db);
        // Inside the group the cards are stacked from 0 in placement order. Their x and y stay as
        // inserted, since they are canvas coordinates already within the frame.
        qint64 z = 0;
        for (const CardRecord &card : cards)
            db.execute(QStringLiteral("UPDATE cards SET group_id = ?, z_order = ? WHERE id = ?"),
                       {group.id, z++, card.id});
        result.group = group;
        result.beforeGrouping = std::move(before);
        return result;
    });
}

} // namespace IngestPlacement

} // namespace zelvo
