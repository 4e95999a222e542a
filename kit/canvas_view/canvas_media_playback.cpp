#include "kit/canvas_view/canvas_media_playback.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/playable_media.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QGraphicsObject>
#include <QGraphicsScene>
#include <QGraphicsVideoItem>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace zelvo {

namespace {

Q_LOGGING_CATEGORY(lcCanvasMedia, "zelvo.canvas.media")

/// The card's play badge drawn again over the picture, which would otherwise hide it.
class CardMediaBadgeItem final : public QGraphicsItem
{
public:
    CardMediaBadgeItem(std::weak_ptr<CardLayer> card, QGraphicsItem *parent)
        : QGraphicsItem(parent), m_card(std::move(card))
    {
        setZValue(CardLayer::mediaPlayBadgeZPosition);
        setAcceptedMouseButtons(Qt::NoButton);
    }

    void setSize(const QSizeF &size)
    {
        prepareGeometryChange();
        m_size = size;
    }

    QRectF boundingRect() const override { return QRectF(QPointF(), m_size); }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        if (const std::shared_ptr<CardLayer> card = m_card.lock()) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            card->paintMediaBadge(*painter);
            painter->restore();
        }
    }

private:
    std::weak_ptr<CardLayer> m_card;
    QSizeF m_size;
};

/// Keeps the picture inside the thumbnail's rounded top corners.
class CardThumbnailClipItem final : public QGraphicsItem
{
public:
    CardThumbnailClipItem()
    {
        setFlag(ItemClipsChildrenToShape);
        setFlag(ItemHasNoContents);
        setAcceptedMouseButtons(Qt::NoButton);
    }

    void setThumbnail(const QSizeF &size, qreal cornerRadius)
    {
        prepareGeometryChange();
        m_size = size;
        const qreal radius = std::min({cornerRadius, size.width() / 2, size.height() / 2});
        // Rounded at the top only; the bottom edge meets the title strip.
        m_shape = QPainterPath();
        m_shape.addRoundedRect(QRectF(0, 0, size.width(), size.height() + radius), radius, radius);
        QPainterPath cut;
        cut.addRect(QRectF(QPointF(), size));
        m_shape = m_shape.intersected(cut);
    }

    QRectF boundingRect() const override { return QRectF(QPointF(), m_size); }
    QPainterPath shape() const override { return m_shape; }
    void paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) override {}

private:
    QSizeF m_size;
    QPainterPath m_shape;
};

/// A video's picture over a card's thumbnail: a video item (fitted inside, keeping its aspect ratio) on the card's
/// scene item, clipped to the thumbnail's corners, with the play badge above it.
class CardVideoPicture final : public CardMediaLayer
{
public:
    CardVideoPicture(std::weak_ptr<CardLayer> card, QGraphicsObject *cardItem)
        : m_cardItem(cardItem), m_clip(new CardThumbnailClipItem), m_video(new QGraphicsVideoItem(m_clip))
    {
        m_video->setAspectRatioMode(Qt::KeepAspectRatio);
        m_video->setAcceptedMouseButtons(Qt::NoButton);
        m_badge = new CardMediaBadgeItem(std::move(card), m_video);
    }

    ~CardVideoPicture() override
    {
        // On a card item that is gone the picture went with it.
        if (m_video)
            delete m_clip;
    }

    QGraphicsVideoItem *video() const { return m_video; }

    void placeOnThumbnail(const QRectF &thumbRect) override
    {
        if (!m_video || !m_cardItem)
            return;
        if (m_clip->parentItem() != m_cardItem)
            m_clip->setParentItem(m_cardItem);
        m_clip->setPos(thumbRect.topLeft());
        m_clip->setZValue(0);
        m_clip->setThumbnail(thumbRect.size(), thumbnailCornerRadius);
        m_video->setSize(thumbRect.size());
        m_badge->setSize(thumbRect.size());
    }

    void removeFromCard() override
    {
        if (!m_video)
            return;
        if (m_clip->parentItem())
            m_clip->setParentItem(nullptr);
        if (m_clip->scene())
            m_clip->scene()->removeItem(m_clip);
    }

    bool isOnCard() const override { return m_video && m_clip->parentItem(); }

    void badgeChanged() override
    {
        if (m_video)
            m_badge->update();
    }

private:
    /// The thumbnail's corners (a card's, not a tile's: tiles never play).
    static constexpr qreal thumbnailCornerRadius = 10;

    QPointer<QGraphicsObject> m_cardItem;
    // The clip owns the video; both go with the card item when it goes first (the video's pointer tells).
    CardThumbnailClipItem *m_clip;
    QPointer<QGraphicsVideoItem> m_video;
    CardMediaBadgeItem *m_badge;
};

} // namespace

CanvasMediaPlayback::CanvasMediaPlayback(MediaPlaybackArbiter &arbiter, ItemOfCard itemOfCard)
    : m_arbiter(arbiter), m_itemOfCard(std::move(itemOfCard))
{
    Q_ASSERT(m_itemOfCard);
}

CanvasMediaPlayback::~CanvasMediaPlayback()
{
    stop();
}

double CanvasMediaPlayback::currentTimeSeconds() const
{
    if (!m_player)
        return 0;
    const double seconds = double(m_player->position()) / 1000.0;
    return std::isfinite(seconds) ? seconds : 0;
}

QGraphicsVideoItem *CanvasMediaPlayback::pictureItem() const
{
    const auto *picture = static_cast<const CardVideoPicture *>(m_picture.get());
    return picture && picture->isOnCard() ? picture->video() : nullptr;
}

void CanvasMediaPlayback::toggle(const QString &cardId, const QUrl &url, const std::shared_ptr<CardLayer> &host)
{
    Q_ASSERT(host);
    const bool mounted = m_hostedCardId == cardId && m_player && m_hostCard.lock() == host;
    if (mounted && m_isPlaying) {
        pause();
        return;
    }
    if (!mounted) {
        // Only files on this machine play: a web address would stream from wherever it points.
        if (!url.isLocalFile()) {
            qCWarning(lcCanvasMedia) << "inline playback refused a non-local address";
            stop();
            return;
        }
        mount(cardId, url, host);
    }
    resume();
}

void CanvasMediaPlayback::mount(const QString &cardId, const QUrl &url, const std::shared_ptr<CardLayer> &host)
{
    stop();
    const quint64 generation = m_mountGeneration;
    auto *player = new QMediaPlayer;
    // Without a sound device the FFmpeg back end writes to a sink it never opened: play the picture alone then.
    if (!QMediaDevices::defaultAudioOutput().isNull())
        player->setAudioOutput(new QAudioOutput(player));
    m_player = player;
    m_hostCard = host;
    m_hostedCardId = cardId;

    // A file that cannot be played stops the playback silently; the card returns to its idle badge.
    QObject::connect(player, &QMediaPlayer::errorOccurred, player,
                     [this, generation](QMediaPlayer::Error, const QString &message) {
                         if (generation != m_mountGeneration)
                             return;
                         qCInfo(lcCanvasMedia) << "inline playback failed:" << message;
                         stop();
                     });
    QObject::connect(player, &QMediaPlayer::mediaStatusChanged, player,
                     [this, generation](QMediaPlayer::MediaStatus status) {
                         if (generation != m_mountGeneration)
                             return;
                         if (status == QMediaPlayer::InvalidMedia)
                             stop();
                         else if (status == QMediaPlayer::EndOfMedia)
                             handlePlayedToEnd();
                     });
    QObject::connect(player, &QMediaPlayer::positionChanged, player, [this, generation](qint64 position) {
        if (generation == m_mountGeneration && m_rewoundAtEnd && !m_isPlaying && position != 0)
            m_player->setPosition(0);
    });
    if (PlayableMedia::mayHaveVisualTrack(url.path())) {
        if (QGraphicsItem *item = m_itemOfCard(*host)) {
            auto picture = std::make_shared<CardVideoPicture>(host, item->toGraphicsObject());
            player->setVideoOutput(picture->video());
            m_picture = std::move(picture);
            // Films whose tracks turn out to hold no picture get none; their state shows on the badge alone.
            QObject::connect(player, &QMediaPlayer::hasVideoChanged, player, [this, generation](bool hasVideo) {
                if (hasVideo && generation == m_mountGeneration)
                    showPicture(generation);
            });
        }
    }
    player->setSource(url);
}

void CanvasMediaPlayback::showPicture(quint64 generation)
{
    const std::shared_ptr<CardLayer> host = m_hostCard.lock();
    if (generation != m_mountGeneration || !m_player || !host || !m_picture)
        return;
    host->attachMediaLayer(m_picture);
}

void CanvasMediaPlayback::setHostPlaying(bool playing)
{
    if (const std::shared_ptr<CardLayer> host = m_hostCard.lock())
        host->setMediaPlaying(playing);
}

void CanvasMediaPlayback::resume()
{
    if (!m_player)
        return;
    m_arbiter.playbackDidStart(this);
    if (std::exchange(m_rewoundAtEnd, false) && m_player->position() != 0)
        m_player->setPosition(0);
    m_player->play();
    m_isPlaying = true;
    setHostPlaying(true);
}

void CanvasMediaPlayback::pause()
{
    if (!m_player)
        return;
    m_player->pause();
    m_isPlaying = false;
    setHostPlaying(false);
    m_arbiter.playbackDidStop(this);
}

void CanvasMediaPlayback::handlePlayedToEnd()
{
    // No looping: back at the start and idle; the player stays mounted, so the next toggle plays from the start.
    m_isPlaying = false;
    m_rewoundAtEnd = true;
    m_player->setPosition(0);
    setHostPlaying(false);
    m_arbiter.playbackDidStop(this);
}

void CanvasMediaPlayback::pauseForArbiter()
{
    if (!m_isPlaying)
        return;
    // The arbiter is replacing its holder itself: it is not told.
    m_player->pause();
    m_isPlaying = false;
    setHostPlaying(false);
}

void CanvasMediaPlayback::stop()
{
    ++m_mountGeneration;
    if (QMediaPlayer *player = m_player) {
        // Its signals may be on their way out of this very player: it goes on the next turn, heard by no one.
        QObject::disconnect(player, nullptr, player, nullptr);
        player->stop();
        player->setVideoOutput(static_cast<QObject *>(nullptr));
        player->deleteLater();
    }
    m_player = nullptr;
    if (const std::shared_ptr<CardLayer> host = m_hostCard.lock()) {
        host->detachMediaLayer();
        host->setMediaPlaying(false);
    }
    m_picture.reset();
    m_hostCard.reset();
    m_hostedCardId.reset();
    m_rewoundAtEnd = false;
    if (m_isPlaying)
        m_arbiter.playbackDidStop(this);
    m_isPlaying = false;
}

void CanvasMediaPlayback::reconcile(const CanvasSnapshot &snapshot)
{
    if (!m_hostedCardId)
        return;
    const std::shared_ptr<CardLayer> host = m_hostCard.lock();
    const bool shown = host && m_itemOfCard(*host) && !host->isHidden() && host->opacity() > 0
                       && !host->isThumbnailTile();
    if (shown) {
        for (const CardRecord &card : snapshot.cards) {
            if (card.id != *m_hostedCardId)
                continue;
            const auto ref = snapshot.refsById.constFind(card.fileRefId);
            if (ref != snapshot.refsById.cend()
                && PlayableMedia::cardAffordanceAvailable(card.displayMode, ref->status, ref->currentPath))
                return;
            break;
        }
    }
    stop();
}

} // namespace zelvo
