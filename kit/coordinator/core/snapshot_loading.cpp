// Loading the canvas snapshot of a space. Each read is its own read transaction and fails on its own: a failed part
// is empty and the load goes on.

#include "kit/coordinator/core/snapshot_publisher.h"

#include "kit/canvas_model/calendar_block_projection.h"
#include "kit/canvas_model/canvas_layout.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/canvas_model/groups_showing_cards.h"
#include "kit/canvas_model/text_order.h"
#include "kit/coordinator/core/rows_by_id.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/record_persistence.h"
#include "kit/database/row.h"
#include "kit/database/session_record.h"
#include "kit/database/source.h"
#include "kit/planner/plan_build_context.h"
#include "kit/planner/plan_builder.h"
#include "kit/relations/association_store.h"
#include "kit/relations/relation_store.h"
#include "kit/store/bound_id_lists.h"
#include "kit/store/session_store.h"
#include "kit/store/space_row_reads.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <exception>

namespace zelvo {

namespace {

/// Runs one read of the load; a failure leaves `fallback`, as the load's contract says.
template<typename Read, typename Result>
Result readOrEmpty(Read &&read, Result fallback)
{
    try {
        return read();
    } catch (const std::exception &) {
        return fallback;
    }
}

/// The groups whose model-written destination `probe` finds unusable. Telling a Trash folder apart reads the disk,
/// so this runs with the rest of the load, off the GUI thread.
QSet<QString> snapshotUnusableModelDestinations(const QList<GroupRecord> &groups, const PlanBuilder::FSProbe &probe)
{
    QSet<QString> unusable;
    const PlanBuildContext context(probe);
    for (const GroupRecord &group : groups) {
        if (group.destSource == Source::Ai && group.suggestedDest && !group.suggestedDest->isEmpty()
            && !context.isAcceptableModelDestination(*group.suggestedDest))
            unusable.insert(group.id);
    }
    return unusable;
}

/// One string for each distinct text among those handed to it.
class SnapshotTextPool
{
public:
    void share(QString &text)
    {
        if (text.isEmpty())
            return;
        const auto found = m_texts.constFind(text);
        if (found != m_texts.cend())
            text = *found;
        else
            m_texts.insert(text);
    }

private:
    QSet<QString> m_texts;
};

/// `text` takes `before`'s storage when the two are equal.
template<typename Text>
void snapshotShareEqual(Text &text, const Text &before)
{
    if (text == before)
        text = before;
}
template<typename Text>
void snapshotShareEqual(std::optional<Text> &text, const std::optional<Text> &before)
{
    if (text && before && *text == *before)
        *text = *before;
}

/// A file read again shares its texts with the same file of the snapshot read before, where they did not change: an
/// open space holds that snapshot's strings in its cards' layers, its view's tables and its pending requests, so a
/// reload that made copies of its own would hold every one of them twice.
void snapshotShareWithPrevious(FileRefRecord &ref, const QString &beforeId, const FileRefRecord &before)
{
    ref.id = beforeId;
    snapshotShareEqual(ref.currentPath, before.currentPath);
    snapshotShareEqual(ref.originalPath, before.originalPath);
    snapshotShareEqual(ref.bookmarkData, before.bookmarkData);
    snapshotShareEqual(ref.nativeMeta, before.nativeMeta);
}

/// Likewise a card read again: its id and the texts of its place in a flow or a calendar.
void snapshotShareWithPrevious(CardRecord &card, const CardRecord &before)
{
    card.id = before.id;
    snapshotShareEqual(card.slot, before.slot);
}

/// The texts a snapshot repeats from row to row, made one string each: every card and file names its space, a card
/// names its file and its group by their ids, most files sit on one volume and never moved; and a reload's rows share
/// the texts of the snapshot read before where they did not change. Read from the database, each row would hold
/// copies of its own, and an open space keeps its snapshot for as long as it is open. The values stay as they were
/// read; only their storage is shared.
///
/// Each row is shared as it is read, before the next one: the copies it drops are then the next rows' to take (they
/// are the same sizes), where sharing them once the whole space was read would leave them as holes between the texts
/// kept, a few to a card, which hold the heap's pages resident for as long as those texts live (a reload's snapshot
/// shares them with the next reload's, so that is as long as the space stays open).
class SnapshotRowSharing
{
public:
    SnapshotRowSharing(const QString &sessionId, const CanvasSnapshot &previous)
        : m_sessionId(sessionId), m_previous(previous), m_previousCards(previous.cards)
    {
        m_previousGroupIds.reserve(previous.groups.size());
        for (const GroupRecord &group : previous.groups)
            m_previousGroupIds.insert(group.id, group.id);
    }

    void share(FileRefRecord &ref)
    {
        if (ref.sessionId && *ref.sessionId == m_sessionId)
            ref.sessionId = m_sessionId;
        if (const auto before = m_previous.refsById.constFind(ref.id); before != m_previous.refsById.cend())
            snapshotShareWithPrevious(ref, before.key(), *before);
        if (ref.originalPath == ref.currentPath)
            ref.originalPath = ref.currentPath;
        if (ref.volumeUUID)
            m_volumes.share(*ref.volumeUUID);
    }

    void share(GroupRecord &group)
    {
        if (const auto before = m_previousGroupIds.constFind(group.id); before != m_previousGroupIds.cend())
            group.id = before.value();
        m_groupIds.insert(group.id, group.id);
    }

    /// `position`: the card's place in the space's list, where the previous snapshot most likely has it too. The
    /// files and groups are read before the cards, so that a card takes their id strings.
    void share(CardRecord &card, qsizetype position, const QHash<QString, FileRefRecord> &refsById)
    {
        if (const CardRecord *before = m_previousCards.find(card.id, position))
            snapshotShareWithPrevious(card, *before);
        if (card.sessionId == m_sessionId)
            card.sessionId = m_sessionId;
        if (const auto ref = refsById.constFind(card.fileRefId); ref != refsById.cend())
            card.fileRefId = ref.key();
        if (card.groupId) {
            if (const auto group = m_groupIds.constFind(*card.groupId); group != m_groupIds.cend())
                card.groupId = group.value();
        }
    }

private:
    const QString &m_sessionId;
    const CanvasSnapshot &m_previous;
    RowsById<CardRecord> m_previousCards;
    QHash<QString, QString> m_previousGroupIds;
    QHash<QString, QString> m_groupIds;
    SnapshotTextPool m_volumes;
};

/// Runs one read of the load that fills `into` row by row; a failure leaves it empty, as the load's contract says.
template<typename Read, typename Container>
void readEachOrEmpty(Read &&read, Container &into)
{
    try {
        read();
    } catch (const std::exception &) {
        into = Container{};
    }
}

/// The space's cards whose top-left corners lie where a card's frame could meet `window`, in stored order.
std::vector<CardRecord> windowCandidateCards(Database &db, const QString &sessionId, const QRectF &window)
{
    const QSizeF largest = CanvasLayout::largestCardSize();
    return fetchRecords<CardRecord>(
        db,
        QStringLiteral("SELECT * FROM cards WHERE session_id = ? AND x <= ? AND x >= ? AND y <= ? AND y >= ? "
                       "ORDER BY rowid"),
        SqlArguments{sessionId, window.right(), window.left() - largest.width(), window.bottom(),
                     window.top() - largest.height()});
}

/// "(?, ?, …)" for the ids of one slice.
QString windowInList(const QStringList &slice)
{
    return QStringLiteral("(") + sqlPlaceholders(std::size_t(slice.size())) + QStringLiteral(")");
}

/// The file rows of `refIds` (distinct), by id.
QHash<QString, FileRefRecord> windowRefs(Database &db, const QStringList &refIds)
{
    QHash<QString, FileRefRecord> refs;
    bound_id_lists::forEachSlice(refIds, [&](const QStringList &slice) {
        for (FileRefRecord &ref : fetchRecords<FileRefRecord>(
                 db, QStringLiteral("SELECT * FROM file_refs WHERE id IN ") + windowInList(slice),
                 SqlArguments(slice.begin(), slice.end())))
            refs.insert(ref.id, std::move(ref));
    });
    return refs;
}

/// For each of `refIds` (distinct), the number of spaces that hold a card of it, as the whole load counts them.
QHash<QString, int> windowSpaceCounts(Database &db, const QStringList &refIds)
{
    QHash<QString, int> counts;
    bound_id_lists::forEachSlice(refIds, [&](const QStringList &slice) {
        for (const Row &row : db.fetchAll(
                 QStringLiteral("SELECT file_ref_id, COUNT(DISTINCT session_id) AS n FROM cards WHERE file_ref_id IN ")
                     + windowInList(slice) + QStringLiteral(" GROUP BY file_ref_id"),
                 SqlArguments(slice.begin(), slice.end())))
            counts.insert(row.text(u"file_ref_id"), int(row.int64(u"n")));
    });
    return counts;
}

/// The cards of the groups `groupIds`, in stored order.
std::vector<CardRecord> windowGroupMembers(Database &db, const QString &sessionId, const QStringList &groupIds)
{
    std::vector<CardRecord> cards;
    bound_id_lists::forEachSlice(groupIds, [&](const QStringList &slice) {
        SqlArguments arguments{sessionId};
        arguments.insert(arguments.end(), slice.begin(), slice.end());
        std::vector<CardRecord> part = fetchRecords<CardRecord>(
            db,
            QStringLiteral("SELECT * FROM cards WHERE session_id = ? AND group_id IN ") + windowInList(slice)
                + QStringLiteral(" ORDER BY rowid"),
            arguments);
        std::move(part.begin(), part.end(), std::back_inserter(cards));
    });
    return cards;
}

/// The groups kept for the window: those of the cards it shows and the groups drawn at their own places that it meets,
/// every group around them, and every group inside those, so that each kept group comes with all of its members.
QSet<QString> windowKeptGroups(const std::vector<GroupRecord> &groups,
                               const QHash<QString, const GroupRecord *> &groupsById, const QSet<QString> &seeds)
{
    QSet<QString> kept;
    for (const QString &seed : seeds) {
        // The walk stops at a group already kept (its own walk went on from there), which also ends a cycle.
        for (std::optional<QString> next = seed; next && !kept.contains(*next);) {
            const auto group = groupsById.constFind(*next);
            if (group == groupsById.cend())
                break;
            kept.insert(*next);
            next = group.value()->parentId;
        }
    }
    // The groups inside, level by level; a damaged cycle adds nothing new and ends it.
    for (bool grew = !kept.isEmpty(); grew;) {
        grew = false;
        for (const GroupRecord &group : groups) {
            if (!kept.contains(group.id) && group.parentId && kept.contains(*group.parentId)) {
                kept.insert(group.id);
                grew = true;
            }
        }
    }
    return kept;
}

/// The window's part of the space, read in one transaction.
CanvasSnapshot windowSnapshot(Database &db, const QString &sessionId, const QRectF &window)
{
    const std::vector<GroupRecord> groups = fetchRecords<GroupRecord>(
        db, QStringLiteral("SELECT * FROM groups WHERE session_id = ? ORDER BY rowid"), SqlArguments{sessionId});
    QHash<QString, const GroupRecord *> groupsById;
    groupsById.reserve(qsizetype(groups.size()));
    for (const GroupRecord &group : groups)
        groupsById.insert(group.id, &group);
    QHash<QString, GroupShowingRow> shapes;
    shapes.reserve(qsizetype(groups.size()));
    for (const GroupRecord &group : groups)
        shapes.insert(group.id, {group.parentId, groupDrawsItsCards(group.kind, group.displayStyle, group.collapsed)});
    const QSet<QString> showing = groupsShowingCards(shapes);

    std::vector<CardRecord> candidates = windowCandidateCards(db, sessionId, window);
    // A card of a hidden group draws through its group, which the seeds below bring with all its members. A card
    // whose group is gone draws loose, as in the whole load.
    std::erase_if(candidates, [&](const CardRecord &card) {
        return card.groupId && groupsById.contains(*card.groupId) && !showing.contains(*card.groupId);
    });
    QStringList refIds;
    for (const CardRecord &card : candidates)
        refIds.append(card.fileRefId);
    refIds.removeDuplicates();
    QHash<QString, FileRefRecord> refsById = windowRefs(db, refIds);

    // The cards whose frames meet the window, and the groups that seeds.
    QList<CardRecord> cards;
    QSet<QString> cardIds;
    QSet<QString> seeds;
    for (const CardRecord &card : candidates) {
        const auto ref = refsById.constFind(card.fileRefId);
        const std::optional<double> aspectRatio = ref != refsById.cend() ? ref->aspectRatio : std::optional<double>();
        if (!QRectF(QPointF(card.x, card.y), CanvasLayout::cardSize(aspectRatio, card.displayMode)).intersects(window))
            continue;
        if (card.groupId)
            seeds.insert(*card.groupId);
        cards.append(card);
        cardIds.insert(card.id);
    }
    // Every group drawn at its own place whose frame meets the window: open plain groups, collapsed groups, tile
    // grids and blocks alike, loose or inside a group that shows its cards.
    for (const GroupRecord &group : groups) {
        const bool ownPlace =
            !group.parentId || !groupsById.contains(*group.parentId) || showing.contains(*group.parentId);
        if (ownPlace && QRectF(group.x, group.y, group.w, group.h).intersects(window))
            seeds.insert(group.id);
    }
    const QSet<QString> keptGroups = windowKeptGroups(groups, groupsById, seeds);
    QList<GroupRecord> keptGroupList;
    for (const GroupRecord &group : groups) {
        if (keptGroups.contains(group.id))
            keptGroupList.append(group);
    }
    // Every member of a kept group: what a group draws (its count, a collapsed face, tiles, a block's lanes) rests on
    // all of them.
    QStringList missingRefIds;
    for (CardRecord &card : windowGroupMembers(db, sessionId, QStringList(keptGroups.cbegin(), keptGroups.cend()))) {
        if (cardIds.contains(card.id))
            continue;
        cardIds.insert(card.id);
        if (!refsById.contains(card.fileRefId))
            missingRefIds.append(card.fileRefId);
        cards.append(std::move(card));
    }
    missingRefIds.removeDuplicates();
    refsById.insert(windowRefs(db, missingRefIds));

    // As the whole load does: cards of trashed files leave, and groups left without a shown member with them.
    const SnapshotPublisher::ShownRows shown = SnapshotPublisher::shownRows(keptGroupList, cards, refsById);
    QSet<QString> shownRefIds;
    for (const CardRecord &card : shown.cards)
        shownRefIds.insert(card.fileRefId);
    // Only the files of the cards shown: the others were read for cards that turned out to lie outside.
    for (auto ref = refsById.begin(); ref != refsById.end();)
        ref = shownRefIds.contains(ref.key()) ? std::next(ref) : refsById.erase(ref);
    QHash<QString, int> spaceCounts = windowSpaceCounts(db, QStringList(shownRefIds.cbegin(), shownRefIds.cend()));
    CalendarBlockProjection::Projection projected = CalendarBlockProjection::project(shown.groups, shown.cards, refsById);
    CanvasSnapshot snapshot;
    snapshot.cards = std::move(projected.cards);
    snapshot.groups = std::move(projected.groups);
    snapshot.refsById = std::move(refsById);
    snapshot.spaceCountByRefId = std::move(spaceCounts);
    return snapshot;
}

} // namespace

CanvasSnapshot SnapshotPublisher::loadWindowSnapshot(const std::shared_ptr<DatabaseQueue> &db,
                                                     const QString &sessionId, const QRectF &window)
{
    Q_ASSERT(db);
    if (!window.isValid())
        return {};
    // One read: a first frame waits for no other reader between its parts.
    return readOrEmpty([&] { return db->read([&](Database &sql) { return windowSnapshot(sql, sessionId, window); }); },
                       CanvasSnapshot{});
}

CanvasSnapshot SnapshotPublisher::loadSnapshot(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId)
{
    return loadSnapshotSharingTexts(db, sessionId, CanvasSnapshot{});
}

CanvasSnapshot SnapshotPublisher::loadSnapshotSharingTexts(const std::shared_ptr<DatabaseQueue> &db,
                                                           const QString &sessionId,
                                                           const CanvasSnapshot &sharingWith)
{
    Q_ASSERT(db);
    // Every read below goes over the space's rows once.
    const DatabaseQueue::SinglePassReads singlePass;
    const SessionStore store(db);

    // The raw parts, each from its own read, shared as they are read: the files, then the groups, then the cards
    // that name both.
    SnapshotRowSharing sharing(sessionId, sharingWith);
    // The lists are made at their size: grown as the rows come, the cards' list would keep up to as much room again
    // for as long as the space is open. A few cards written between the count and the read fit in the room.
    constexpr qsizetype kRoomForCardsWritten = 64;
    const qsizetype expectedCards = readOrEmpty([&] { return spaceCardCount(*db, sessionId); }, qsizetype(0));
    QHash<QString, FileRefRecord> refsById;
    refsById.reserve(expectedCards);
    QStringList refIds;
    refIds.reserve(expectedCards);
    bool refsRead = false;
    readEachOrEmpty([&] {
        forEachSpaceRef(*db, sessionId, [&](FileRefRecord &&ref) {
            sharing.share(ref);
            refIds.append(ref.id);
            refsById.insert(ref.id, std::move(ref));
        });
        refsRead = true;
    }, refsById);
    if (refsById.isEmpty())
        refIds.clear();
    if (afterFilesReadForTests)
        afterFilesReadForTests();
    QList<GroupRecord> groups;
    readEachOrEmpty([&] {
        forEachSpaceGroup(*db, sessionId, [&](GroupRecord &&group) {
            sharing.share(group);
            groups.append(std::move(group));
        });
    }, groups);
    QList<CardRecord> allCards;
    allCards.reserve(expectedCards + kRoomForCardsWritten);
    readEachOrEmpty([&] {
        forEachSpaceCard(*db, sessionId, [&](CardRecord &&card) {
            sharing.share(card, allCards.size(), refsById);
            allCards.append(std::move(card));
        });
    }, allCards);
    // More cards than counted (many written since) made the list grow: the room left over is given back.
    if (allCards.capacity() - allCards.size() > kRoomForCardsWritten + allCards.size() / 8)
        allCards.squeeze();
    // Files written with their cards after the files were read (an ingest between the reads) are read now: a card
    // whose file row exists is never shown without its file's facts.
    if (refsRead) {
        QStringList unread;
        for (const CardRecord &card : std::as_const(allCards)) {
            if (!refsById.contains(card.fileRefId))
                unread.append(card.fileRefId);
        }
        if (!unread.isEmpty()) {
            for (FileRefRecord &ref : readOrEmpty([&] { return store.refs(unread); }, std::vector<FileRefRecord>{})) {
                sharing.share(ref);
                refIds.append(ref.id);
                refsById.insert(ref.id, std::move(ref));
            }
            for (CardRecord &card : allCards) {
                if (const auto ref = refsById.constFind(card.fileRefId); ref != refsById.cend())
                    card.fileRefId = ref.key();
            }
        }
    }

    // Cards of trashed files leave the canvas; cards whose reference row is gone stay, without file facts.
    const ShownRows shown = shownRows(groups, allCards, refsById);
    const QList<CardRecord> &visibleCards = shown.cards;
    const QList<GroupRecord> &visibleGroups = shown.groups;

    // The store binds the ids in slices, so a space with more references than one statement binds keeps its counts.
    // Each count is kept as its row is read, keyed by the reference's own id string, not the copy it was read with
    // (that copy goes before the next row's is made).
    QHash<QString, int> spaceCountByRefId;
    spaceCountByRefId.reserve(refIds.size());
    readEachOrEmpty([&] {
        forEachSpaceCount(*db, refIds, [&](const QString &refId, qint64 spaces) {
            const auto ref = refsById.constFind(refId);
            spaceCountByRefId.insert(ref != refsById.cend() ? ref.key() : refId, int(spaces));
        });
    }, spaceCountByRefId);

    const QList<AssociationRecord> associations =
        readOrEmpty([&] {
            const std::vector<AssociationRecord> records = AssociationStore(db).associations(sessionId);
            return QList<AssociationRecord>(records.begin(), records.end());
        }, QList<AssociationRecord>{});
    QList<RelationGroupWithMembers> relationGroups = loadRelationGroups(db, visibleCards);

    // Files that only associations point to still need their facts.
    QStringList endpointIds;
    QSet<QString> seenEndpoints;
    for (const AssociationRecord &association : associations) {
        for (const QString &refId : {association.fromRefId, association.toRefId}) {
            if (!refsById.contains(refId) && !seenEndpoints.contains(refId)) {
                seenEndpoints.insert(refId);
                endpointIds.append(refId);
            }
        }
    }
    if (!endpointIds.isEmpty()) {
        try {
            for (const FileRefRecord &ref : store.refs(endpointIds))
                refsById.insert(ref.id, ref);
        } catch (const std::exception &) {
            // The endpoints stay without facts; the rest of the snapshot is complete.
        }
    }

    // What generated destination folders rest on, so that the views never read it themselves.
    std::optional<QString> baseDir =
        readOrEmpty([&] { return store.session(sessionId).effectiveBaseDir(); }, std::optional<QString>{});
    const std::optional<CanonicalLanguage> anchor =
        readOrEmpty([&] { return store.languageAnchor(); }, std::optional<CanonicalLanguage>(CanonicalLanguage::ZhHans));

    // Which model-written destinations are unusable: asking for destinations on the GUI thread then reads nothing.
    QSet<QString> unusableDestinations = snapshotUnusableModelDestinations(groups, PlanBuilder::FSProbe::live());

    CalendarBlockProjection::Projection projected =
        CalendarBlockProjection::project(visibleGroups, visibleCards, refsById);
    return CanvasSnapshot{std::move(projected.cards),      std::move(projected.groups), std::move(refsById),
                          std::move(spaceCountByRefId),   associations,                std::move(relationGroups),
                          std::move(baseDir),             anchor,                      std::move(unusableDestinations)};
}

SnapshotPublisher::ShownRows SnapshotPublisher::shownRows(const QList<GroupRecord> &groups,
                                                          const QList<CardRecord> &cards,
                                                          const QHash<QString, FileRefRecord> &refsById)
{
    return shownRows(groups, cards, trashedRefIds(refsById));
}

QSet<QString> SnapshotPublisher::trashedRefIds(const QHash<QString, FileRefRecord> &refsById)
{
    // Trashed files are few: they are picked out once, instead of each card's file being looked up.
    QSet<QString> trashed;
    for (auto ref = refsById.cbegin(); ref != refsById.cend(); ++ref) {
        if (ref->status == FileRefRecord::Status::Trashed)
            trashed.insert(ref.key());
    }
    return trashed;
}

SnapshotPublisher::ShownRows SnapshotPublisher::shownRows(const QList<GroupRecord> &groups,
                                                          const QList<CardRecord> &cards,
                                                          const QSet<QString> &trashed)
{
    // Commonly every card is shown: then so is every group, and the lists are shared instead of copied.
    if (trashed.isEmpty())
        return ShownRows{cards, groups};
    const auto isShown = [&trashed](const CardRecord &card) { return !trashed.contains(card.fileRefId); };
    const auto firstHidden = std::find_if_not(cards.cbegin(), cards.cend(), isShown);
    if (firstHidden == cards.cend())
        return ShownRows{cards, groups};
    ShownRows shown;
    shown.cards.reserve(cards.size());
    shown.cards.append(cards.cbegin(), firstHidden);
    for (auto card = firstHidden; card != cards.cend(); ++card) {
        if (isShown(*card))
            shown.cards.append(*card);
    }
    shown.groups = GroupHierarchy::visibleGroups(groups, cards, shown.cards);
    return shown;
}

QList<RelationGroupWithMembers> SnapshotPublisher::loadRelationGroups(const std::shared_ptr<DatabaseQueue> &db,
                                                                      const QList<CardRecord> &cards)
{
    QSet<QString> refIds;
    for (const CardRecord &card : cards)
        refIds.insert(card.fileRefId);
    if (refIds.isEmpty())
        return {};
    return readOrEmpty([&] { return RelationStore(db).groupsContainingAny(refIds); },
                       QList<RelationGroupWithMembers>{});
}

} // namespace zelvo
