/*
 * Works out which cards lie under a viewport, from database rows or from a loaded snapshot, and
 * asks a shared cache for their thumbnails before the view does. Both searches apply the same
 * tests to group, file state and rectangle, then share one sort, so they agree on what is visible
 * and in which order. The searches are static and touch no member, so a worker can run them.
 * Requesting and releasing assert the GUI thread, since both change one ticket list. A ticket
 * leaves it when its completion runs or when it is withdrawn, which the destructor also does.
 */
#include "kit/canvas_view/thumbnails_ahead.h"

#include "kit/base/caught_exception.h"
#include "kit/canvas_model/canvas_layout.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/canvas_viewport.h"
#include "kit/canvas_model/groups_showing_cards.h"
#include "kit/canvas_view/canvas_viewport_state.h"
#include "kit/canvas_view/thumbnail_generator.h"
#include "kit/database/card_record.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/group_record.h"
#include "kit/database/row.h"

#include <QCoreApplication>
#include <QHash>
#include <QLoggingCategory>
#include <QRectF>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <utility>

namespace zelvo {

namespace {

Q_LOGGING_CATEGORY(lcThumbnailsAhead, "ai.zelvo.app.thumbnails-ahead")

/// A card found under the viewport, with where it lies.
struct AheadFound
{
    QPointF at;
    ThumbnailsAhead::Card card;
};

/// The found cards in the order the view asks for its visible ones (reading order), one for each picture, at most
/// `ThumbnailsAhead::maximumCards`.
std::vector<ThumbnailsAhead::Card> aheadInViewOrder(std::vector<AheadFound> found)
{
    // Rows are compared by exact y: a card at (900, 9) comes before one at (0, 10). The file id
    // breaks ties because std::sort is not stable and the order would otherwise vary.
    std::sort(found.begin(), found.end(), [](const AheadFound &a, const AheadFound &b) {
        if (a.at.y() != b.at.y())
            return a.at.y() < b.at.y();
        if (a.at.x() != b.at.x())
            return a.at.x() < b.at.x();
        return a.card.refId < b.card.refId;
    });
    std::vector<ThumbnailsAhead::Card> cards;
    QSet<QString> seen;
    for (AheadFound &entry : found) {
        // The limit counts pictures kept, not cards looked at, and applies after the sort, so the
        // topmost cards survive it.
        if (qsizetype(cards.size()) >= ThumbnailsAhead::maximumCards)
            break;
        // A file shown by several cards at one size is one picture.
        const QString key = ThumbnailCache::cacheKey(entry.card.refId, entry.card.thumbnailSize);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        cards.push_back(std::move(entry.card));
    }
    return cards;
}

/// Whether a file in this state has a picture to ask for.
bool aheadHasPicture(std::optional<FileRefRecord::Status> status)
{
    // An empty optional equals neither value, so an unknown status counts as having no picture.
    return status == FileRefRecord::Status::Ok || status == FileRefRecord::Status::Relocated;
}

std::vector<ThumbnailsAhead::Card> aheadReadCards(Database &db, const QString &sessionId, const QRectF &visible)
{
    // Loads all groups of the session, not just those near the viewport, because each row refers
    // to its parent and a parent may lie elsewhere.
    QHash<QString, GroupShowingRow> groups;
    for (const Row &row :
         db.fetchAll("SELECT id, parent_id, kind, collapsed, display_style FROM groups WHERE session_id = ?",
                     {sessionId})) {
        // A kind or style this build does not know draws its cards its own way.
        const std::optional<GroupRecord::Kind> kind = groupKindFromRawValue(row.text(u"kind"));
        const std::optional<GroupRecord::DisplayStyle> style = displayStyleFromRawValue(row.text(u"display_style"));
        // The two optionals are tested before they are dereferenced; an unknown kind or style is
        // recorded as not drawing its cards.
        groups.insert(row.text(u"id"), {row.optionalText(u"parent_id"),
                                        kind && style && groupDrawsItsCards(*kind, *style, row.boolean(u"collapsed"))});
    }
    const QSet<QString> showing = groupsShowingCards(groups);

    // A card's size follows from its aspect ratio and mode, which the query does not compute. The
    // query therefore reaches left and up by the largest size: with a visible x range of 1000 to
    // 2000 and a largest width of 300, it takes cards from x = 700 to 2000. The exact test follows
    // in the loop.
    const QSizeF largest = CanvasLayout::largestCardSize();
    std::vector<AheadFound> found;
    for (const Row &row : db.fetchAll(
             "SELECT c.x, c.y, c.display_mode, c.group_id, r.id AS ref_id, r.current_path, r.aspect_ratio, r.status "
             "FROM cards c JOIN file_refs r ON r.id = c.file_ref_id "
             "WHERE c.session_id = ? AND c.x <= ? AND c.x >= ? AND c.y <= ? AND c.y >= ?",
             {sessionId, visible.right(), visible.left() - largest.width(), visible.bottom(),
              visible.top() - largest.height()})) {
        // A card whose group is gone draws loose, as the whole load lays it out.
        if (const std::optional<QString> group = row.optionalText(u"group_id");
            group && groups.contains(*group) && !showing.contains(*group))
            continue;
        const std::optional<FileRefRecord::Status> status = fileRefStatusFromRawValue(row.text(u"status"));
        if (!aheadHasPicture(status))
            continue;
        // An unknown display mode falls back to the normal one instead of dropping the card,
        // unlike an unknown status.
        const CardRecord::DisplayMode mode =
            cardDisplayModeFromRawValue(row.text(u"display_mode")).value_or(CardRecord::DisplayMode::Normal);
        const std::optional<double> aspectRatio = row.optionalReal(u"aspect_ratio");
        const QPointF origin(row.real(u"x"), row.real(u"y"));
        // QRectF::intersects needs a shared area, so a card that merely touches the edge passes
        // the query's bounds but is dropped here.
        if (!QRectF(origin, CanvasLayout::cardSize(aspectRatio, mode)).intersects(visible))
            continue;
        found.push_back({origin, {row.text(u"ref_id"), row.text(u"current_path"),
                                  CanvasLayout::thumbSize(aspectRatio, mode)}});
    }
    return aheadInViewOrder(std::move(found));
}

} // namespace

// Mirrors aheadReadCards on records in memory, without the coarse bounds. A change to the tests in
// one belongs in the other, or the two lists drift apart.
std::vector<ThumbnailsAhead::Card> ThumbnailsAhead::shownBy(const CanvasSnapshot &snapshot, const QRectF &visible)
{
    QHash<QString, GroupShowingRow> groups;
    groups.reserve(snapshot.groups.size());
    for (const GroupRecord &group : snapshot.groups) {
        groups.insert(group.id, {group.parentId, groupDrawsItsCards(group.kind, group.displayStyle, group.collapsed)});
    }
    const QSet<QString> showing = groupsShowingCards(groups);

    std::vector<AheadFound> found;
    for (const CardRecord &card : snapshot.cards) {
        // A card of a hidden group draws through its group, which asks for its own pictures.
        if (card.groupId && groups.contains(*card.groupId) && !showing.contains(*card.groupId))
            continue;
        const auto ref = snapshot.refsById.constFind(card.fileRefId);
        // A card whose file reference is absent is skipped, as the join does in the query; the
        // iterator must be checked before it is read.
        if (ref == snapshot.refsById.cend() || !aheadHasPicture(ref->status))
            continue;
        const QPointF origin(card.x, card.y);
        if (!QRectF(origin, CanvasLayout::cardSize(ref->aspectRatio, card.displayMode)).intersects(visible))
            continue;
        found.push_back({origin, {ref->id, ref->currentPath, CanvasLayout::thumbSize(ref->aspectRatio, card.displayMode)}});
    }
    return aheadInViewOrder(std::move(found));
}

QRectF ThumbnailsAhead::visibleRect(const CanvasViewport &viewport, QSizeF viewSize)
{
    CanvasViewportState state;
    state.setViewport(viewport);
    return state.visibleCanvasRect(QRectF(QPointF(0, 0), viewSize));
}

std::vector<ThumbnailsAhead::Card> ThumbnailsAhead::read(const std::shared_ptr<DatabaseQueue> &db,
                                                         const QString &sessionId,
                                                         const std::optional<QString> &storedViewport,
                                                         QSizeF viewSize)
{
    Q_ASSERT(db);
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
    if (!(viewSize.width() > 0) || !(viewSize.height() > 0))
        return {};
    CanvasViewport viewport;
    // The assignment happens only if decoding succeeds, so after a failure the default viewport
    // still stands.
    if (storedViewport) {
        try {
            viewport = CanvasViewport::fromStoredJson(*storedViewport);
        } catch (...) {
            // The view keeps its own viewport then, and so does this read.
            logCaughtException(lcThumbnailsAhead(), "ThumbnailsAhead", QStringLiteral("decoding the stored viewport"));
        }
    }
    const QRectF visible = visibleRect(viewport, viewSize);
    try {
        // The callback captures locals by reference, which works because the call returns the
        // callback's result and so cannot outlast them.
        return db->read([&](Database &database) { return aheadReadCards(database, sessionId, visible); });
    } catch (...) {
        logCaughtException(lcThumbnailsAhead(), "ThumbnailsAhead", QStringLiteral("reading the first visible cards"));
    }
    return {};
}

ThumbnailsAhead::ThumbnailsAhead(std::shared_ptr<ThumbnailCache> cache) : m_cache(std::move(cache))
{
    Q_ASSERT(m_cache);
}

ThumbnailsAhead::~ThumbnailsAhead() { release(); }

void ThumbnailsAhead::request(const std::vector<Card> &cards, double scale)
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    for (const Card &card : cards) {
        // The completion only forgets its ticket: the picture itself stays in the cache for the view.
        const auto ticketCell = std::make_shared<ThumbnailCache::Ticket>(0);
        // The completion needs a ticket that is known only once this call returns, so the two
        // share a cell that starts at 0. A completion that runs within the call finds 0 and erases
        // nothing.
        const ThumbnailCache::Ticket ticket = m_cache->thumbnail(
            card.refId, card.path, card.thumbnailSize, scale,
            [weakState = std::weak_ptr<State>(m_state), ticketCell](std::optional<QImage>) {
                // Held weakly, so an answer that arrives after this object is gone has no list to
                // touch.
                const std::shared_ptr<State> state = weakState.lock();
                if (state && *ticketCell)
                    std::erase(state->tickets, *ticketCell);
            },
            ThumbnailPriority::Visible);
        *ticketCell = ticket;
        // Ticket 0 stands for nothing to withdraw and is not stored.
        if (ticket)
            m_state->tickets.push_back(ticket);
    }
}

void ThumbnailsAhead::release()
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    // The list is emptied before the loop, so a completion run by a withdrawal cannot disturb the
    // iteration, and a second release finds nothing to do.
    for (const ThumbnailCache::Ticket ticket : std::exchange(m_state->tickets, {}))
        m_cache->withdraw(ticket);
}

} // namespace zelvo
