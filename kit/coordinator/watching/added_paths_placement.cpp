#include "kit/coordinator/watching/added_paths_placement.h"

#include "kit/base/ids.h"
#include "kit/canvas_model/calendar_block_projection.h"
#include "kit/canvas_model/canvas_layout.h"
#include "kit/coordinator/core/canvas_edit_placement.h"
#include "kit/coordinator/core/canvas_undo_capture.h"
#include "kit/coordinator/core/group_reflow.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/watching/watch_and_ingest.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/record_persistence.h"
#include "kit/database/session_record.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/import/ingest_placement.h"
#include "kit/store/island_writes.h"
#include "kit/store/session_store.h"
#include "kit/store/store_error.h"

#include <iterator>

namespace zelvo {

namespace {

/// A group of more than this many new cards is made collapsed.
constexpr qsizetype kAddedFolderExpandedCards = 24;
/// A folder's block: five columns, as a group is laid out.
constexpr int kAddedFolderColumns = 5;

/// What the canvas shows of the space as a snapshot read now would: the frames of its groups and loose cards, and the
/// references of its cards (the sizes the cards are drawn at follow them).
struct AddedPathsCanvas
{
    QList<QRectF> content;
    QHash<QString, FileRefRecord> refsById;
};

AddedPathsCanvas addedPathsCanvas(Database &db, const QString &sessionId, const CanvasUndoSnapshot &rows)
{
    AddedPathsCanvas canvas;
    for (FileRefRecord &ref : fetchRecords<FileRefRecord>(
             db,
             QStringLiteral("SELECT * FROM file_refs WHERE id IN (SELECT file_ref_id FROM cards WHERE session_id = ?)"),
             SqlArguments{sessionId}))
        canvas.refsById.insert(ref.id, std::move(ref));
    const SnapshotPublisher::ShownRows shown = SnapshotPublisher::shownRows(rows.groups, rows.cards, canvas.refsById);
    const CalendarBlockProjection::Projection projected =
        CalendarBlockProjection::project(shown.groups, shown.cards, canvas.refsById);
    const GroupReflow measure(projected.groups, {}, canvas.refsById);
    canvas.content = canvas_edit_placement::remainingContent(
        projected.groups, projected.cards, {}, [&measure](const CardRecord &card) { return measure.cardRenderSize(card); });
    return canvas;
}

/// The space exists and takes edits; false when it is archived. Throws `sessionNotFound`.
bool addedPathsSpaceTakesEdits(Database &db, const QString &sessionId)
{
    const std::optional<SessionRecord> session = SessionRecord::fetchOne(db, sessionId);
    if (!session)
        throw SessionStore::StoreError::sessionNotFound(sessionId);
    return session->status != SessionRecord::Status::Archived;
}

/// Cards for the references the space shows nowhere yet, in masonry columns at `origin` (five for a folder, roughly
/// square for files) on top of the stack; a block that would cover `content` (with a group's margins around it)
/// goes below it instead. Answers the new cards in placement order.
QList<CardRecord> placeAddedCards(Database &db, const QString &sessionId, const std::vector<FileRefRecord> &refs,
                                  QPointF origin, bool looseLayout, const QList<QRectF> &content)
{
    QStringList refIds;
    refIds.reserve(qsizetype(refs.size()));
    for (const FileRefRecord &ref : refs)
        refIds.append(ref.id);
    QSet<QString> withCard = IngestPlacement::refIdsWithCard(db, sessionId, refIds);
    std::vector<QString> kept;
    QList<double> heights;
    for (const FileRefRecord &ref : refs) {
        if (withCard.contains(ref.id))
            continue; // a file never gets a second card
        withCard.insert(ref.id);
        kept.push_back(ref.id);
        heights.append(WatchAndIngest::ingestCardHeightEstimate(ref.aspectRatio));
    }
    QList<CardRecord> cards;
    if (kept.empty())
        return cards;
    const int cols = looseLayout ? CanvasLayout::looseImportColumns(heights) : kAddedFolderColumns;
    const CanvasLayout::MasonryResult layout = CanvasLayout::masonryLayout(heights, cols);
    if (!content.isEmpty()) {
        origin = CanvasLayout::freeBlockOrigin(origin, layout.contentSize, content);
    }
    std::vector<CardRecord> stacked = SessionStore::cardsStackedAboveTop(db, sessionId, kept, layout.positions, origin);
    CardRecord::insertAll(db, stacked);
    cards.reserve(qsizetype(stacked.size()));
    std::move(stacked.begin(), stacked.end(), std::back_inserter(cards));
    return cards;
}

/// Gathers the new cards into a plain group named `name` around where they lie, on top of the stack: the cards
/// stacked from 0 inside it in placement order, the group's frame fitted to them. Answers the group's id and the
/// cards as they then stand.
std::pair<QString, std::vector<CardRecord>> groupAddedCards(Database &db, const QString &sessionId,
                                                            const QString &name, const QList<CardRecord> &cards,
                                                            QHash<QString, FileRefRecord> refsById)
{
    GroupRecord group;
    group.id = newIdentifier();
    group.sessionId = sessionId;
    group.name = name;
    group.nameSource = Source::User;
    group.action = GroupRecord::Action::Move;
    const QRectF frame = GroupReflow({}, {}, refsById).groupBounds(cards);
    group.x = frame.x();
    group.y = frame.y();
    group.w = frame.width();
    group.h = frame.height();
    group.collapsed = cards.size() > kAddedFolderExpandedCards;
    group.kind = GroupRecord::Kind::Plain;
    group.zOrder = SessionStore::zOrdersAboveTop(db, sessionId);
    group.insert(db);

    // Cards entering a group go just above its island, keeping their order among themselves.
    QStringList cardIds;
    std::vector<island_writes::ZAssignment> stacking;
    for (qsizetype i = 0; i < cards.size(); ++i) {
        cardIds.append(cards[i].id);
        stacking.emplace_back(cards[i].id, qint64(i));
    }
    island_writes::setCardZOrders(db, sessionId, stacking);
    SessionStore::assignCards(cardIds, group.id, sessionId, db);

    // The group's frame follows its cards as the rows now stand, as after any move into a group.
    const SqlArguments space{sessionId};
    const std::vector<GroupRecord> groupRows =
        fetchRecords<GroupRecord>(db, QStringLiteral("SELECT * FROM groups WHERE session_id = ? ORDER BY rowid"), space);
    const std::vector<CardRecord> cardRows =
        fetchRecords<CardRecord>(db, QStringLiteral("SELECT * FROM cards WHERE session_id = ? ORDER BY rowid"), space);
    GroupReflow rows(QList<GroupRecord>(groupRows.begin(), groupRows.end()),
                     QList<CardRecord>(cardRows.begin(), cardRows.end()), std::move(refsById));
    rows.reflow(group.id, true);
    rows.reflow(group.id, true);
    const GroupReflow::Plan &plan = rows.plan();
    if (!plan.isEmpty()) {
        std::vector<SessionStore::CanvasGroupFrame> frames;
        for (const auto &[groupId, fitted] : plan.frames)
            frames.push_back({groupId, fitted.x(), fitted.y(), fitted.width(), fitted.height()});
        QHash<QString, qint64> zOrders;
        for (const CardRecord &card : rows.cards())
            zOrders.insert(card.id, card.zOrder);
        std::vector<CardMove> moves;
        for (const auto &[cardId, position] : plan.cardPositions)
            moves.push_back({cardId, position.x(), position.y(), zOrders.value(cardId)});
        SessionStore::writeCanvasGroupMutation(db, frames, moves, {}, {}, plan.consumedStowAnchors, sessionId);
    }

    const QSet<QString> fresh(cardIds.cbegin(), cardIds.cend());
    QHash<QString, CardRecord> standing;
    for (const CardRecord &card : rows.cards()) {
        if (fresh.contains(card.id))
            standing.insert(card.id, card);
    }
    std::vector<CardRecord> grouped;
    grouped.reserve(size_t(cardIds.size()));
    for (const QString &id : std::as_const(cardIds))
        grouped.push_back(standing.value(id));
    return {group.id, std::move(grouped)};
}

/// One part in one write transaction; none when the space is archived.
std::optional<AddedPathsPlacement::Part> writeAddedPart(const std::shared_ptr<DatabaseQueue> &db,
                                                        const QString &sessionId,
                                                        const std::vector<FileRefRecord> &staged,
                                                        const std::optional<QString> &folderName, QPointF origin,
                                                        const QDateTime &capturedAt)
{
    const FileRefStore refStore(db, sessionId);
    return db->write([&](Database &database) -> std::optional<AddedPathsPlacement::Part> {
        if (!addedPathsSpaceTakesEdits(database, sessionId))
            return std::nullopt;
        AddedPathsPlacement::Part part;
        CanvasUndoSnapshot before = readCanvasUndoSnapshot(database, sessionId, capturedAt);
        AddedPathsCanvas canvas = addedPathsCanvas(database, sessionId, before);
        part.refs = refStore.reuseOrCreateRefs(staged, database);
        const QList<CardRecord> cards =
            placeAddedCards(database, sessionId, part.refs, origin, !folderName, canvas.content);
        for (const CardRecord &card : cards)
            part.cardIds.append(card.id);
        if (!folderName)
            return part;
        part.folderName = *folderName;
        part.before = std::move(before);
        const QString name = folderName->trimmed();
        if (cards.isEmpty() || name.isEmpty())
            return part; // nothing to gather, or no name a folder could take: the cards stay loose
        for (const FileRefRecord &ref : part.refs)
            canvas.refsById.insert(ref.id, ref);
        auto [groupId, grouped] = groupAddedCards(database, sessionId, name, cards, std::move(canvas.refsById));
        part.groupId = std::move(groupId);
        part.groupedCards = std::move(grouped);
        return part;
    });
}

} // namespace

AddedPathsPlacement AddedPathsPlacement::write(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId,
                                               const StagedAddedPaths &staged, QPointF origin,
                                               const QDateTime &capturedAt, const std::function<void()> &beforeWrite)
{
    Q_ASSERT(db);
    AddedPathsPlacement placed;
    if (beforeWrite)
        beforeWrite();
    try {
        if (staged.choseFiles) {
            std::optional<Part> files = writeAddedPart(db, sessionId, staged.files, std::nullopt, origin, capturedAt);
            if (!files) {
                placed.archived = true;
                return placed;
            }
            placed.files = std::move(files);
        }
        for (const StagedAddedPaths::Folder &folder : staged.folders) {
            std::optional<Part> part = writeAddedPart(db, sessionId, folder.staged, folder.name, origin, capturedAt);
            if (!part) {
                placed.archived = true;
                return placed;
            }
            placed.folders.push_back(std::move(*part));
        }
    } catch (...) {
        placed.error = std::current_exception(); // logged where it is reported, on the GUI thread
    }
    return placed;
}

} // namespace zelvo
