#pragma once

#include "kit/canvas_view/media_playback_arbiter.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QGraphicsItem;
class QGraphicsVideoItem;
class QMediaPlayer;

namespace zelvo {

class CardLayer;
class CardMediaLayer;
struct CanvasSnapshot;

/// Plays the audio or video of one card in place: one player at a time, mounted on one card, with a video's picture
/// over the card's thumbnail and the card's play badge switched between playing and idle. It plays through the
/// application's arbiter, so the preview's player and this one pause each other. GUI thread only.
class CanvasMediaPlayback final : public MediaPlaybackParticipant
{
public:
    /// The scene item that shows the card layer, or nothing when the layer is not in the scene.
    using ItemOfCard = std::function<QGraphicsItem *(const CardLayer &)>;

    CanvasMediaPlayback(MediaPlaybackArbiter &arbiter, ItemOfCard itemOfCard);
    ~CanvasMediaPlayback() override;

    const std::optional<QString> &hostedCardId() const { return m_hostedCardId; }
    bool isPlaying() const { return m_isPlaying; }
    /// The position of the mounted media in seconds; 0 without one.
    double currentTimeSeconds() const;
    /// Advanced by every `stop()`: what an earlier mount still reports is ignored.
    quint64 mountGeneration() const { return m_mountGeneration; }

    /// Plays or pauses the card's media; another card's media stops first, and a new layer for the same card
    /// mounts anew. Only local files play.
    void toggle(const QString &cardId, const QUrl &url, const std::shared_ptr<CardLayer> &host);
    /// Tears down whatever is mounted.
    void stop();
    /// After each snapshot: stops unless the mounted card is still in the scene, shown as a card (not hidden,
    /// faded out or a tile), in the snapshot, and its file still plays there.
    void reconcile(const CanvasSnapshot &snapshot);

    void pauseForArbiter() override;

    // For inspection.
    QMediaPlayer *player() const { return m_player; }
    /// The picture over the card, once the media turned out to have one.
    QGraphicsVideoItem *pictureItem() const;

private:
    void mount(const QString &cardId, const QUrl &url, const std::shared_ptr<CardLayer> &host);
    void pause();
    void resume();
    void handlePlayedToEnd();
    void showPicture(quint64 generation);
    void setHostPlaying(bool playing);

    MediaPlaybackArbiter &m_arbiter;
    ItemOfCard m_itemOfCard;
    std::optional<QString> m_hostedCardId;
    bool m_isPlaying = false;
    QMediaPlayer *m_player = nullptr;
    std::shared_ptr<CardMediaLayer> m_picture;
    std::weak_ptr<CardLayer> m_hostCard;
    quint64 m_mountGeneration = 0;
    /// Played to the end and put back at the start, not played since: a late position update of the player's
    /// own (its decoder reports the time it had reached after the rewind) puts it back at the start again.
    bool m_rewoundAtEnd = false;
};

} // namespace zelvo
