#pragma once

// The thumbnails a space shows first, asked for while the rest of the space is still being read: the cards under
// its stored viewport are known from a small read of their rows, long before the whole snapshot is in and the view
// attached. Their pictures go into the window's cache, where the view's own requests find them (or join them while
// they are still being made). The view itself is not touched: what it finally shows is what it shows without this.

#include "kit/canvas_view/thumbnail_cache.h"

#include <QList>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace zelvo {

class DatabaseQueue;
struct CanvasSnapshot;
struct CanvasViewport;

class ThumbnailsAhead
{
public:
    /// A card the stored viewport shows, as its rows tell: its file and the size its thumbnail is drawn at.
    struct Card
    {
        QString refId;
        QString path;
        QSizeF thumbnailSize;
        friend bool operator==(const Card &, const Card &) = default;
    };

    /// The most cards asked for ahead: a view zoomed out all the way shows a few hundred.
    static constexpr qsizetype maximumCards = 400;

    /// For a worker: the cards that `viewport` (the space's stored one, as its JSON; the view's own without one or
    /// when it does not decode) shows in a view of `viewSize`, in the order the view asks for them: top to bottom,
    /// then left to right. Only cards that show as themselves count: loose ones (a group that is gone leaves
    /// its cards loose) and those of open plain groups drawn as cards, whose files are there. Blocks; never throws (a failed read finds none).
    static std::vector<Card> read(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId,
                                  const std::optional<QString> &storedViewport, QSizeF viewSize);

    /// The same cards, of a snapshot already read (the window's part of a space that is opening): those that meet
    /// `visible`, show as themselves and whose files are there, in the view's order. Reads nothing.
    static std::vector<Card> shownBy(const CanvasSnapshot &snapshot, const QRectF &visible);

    /// The canvas rectangle a view of `viewSize` shows at `viewport`, as the view clamps its scale.
    static QRectF visibleRect(const CanvasViewport &viewport, QSizeF viewSize);

    explicit ThumbnailsAhead(std::shared_ptr<ThumbnailCache> cache);
    ~ThumbnailsAhead();
    ThumbnailsAhead(const ThumbnailsAhead &) = delete;
    ThumbnailsAhead &operator=(const ThumbnailsAhead &) = delete;

    /// GUI thread: asks the cache for each card's thumbnail at `scale`, in order, as visible pictures. Their results
    /// stay in the cache.
    void request(const std::vector<Card> &cards, double scale);
    /// GUI thread: withdraws the requests still waiting; a view's own request for the same picture carries on.
    void release();
    /// The requests made and not yet answered or withdrawn.
    qsizetype waitingCount() const { return qsizetype(m_state->tickets.size()); }

private:
    struct State
    {
        std::vector<ThumbnailCache::Ticket> tickets;
    };
    std::shared_ptr<ThumbnailCache> m_cache;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace zelvo
