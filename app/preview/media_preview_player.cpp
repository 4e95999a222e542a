/*
 * Plays one audio or video file with a small control bar, using QMediaPlayer or, for sound alone
 * without an audio output, a timer that only counts time. playsSilently() decides which of the two
 * clocks play(), position() and setPosition() work with. Both report through refreshControls() and
 * playingChanged(), and both finish in playedToEnd().
 */
#include "app/preview/media_preview_player.h"

#include "app/preview/preview_log.h"
#include "kit/vocabulary/design_tokens.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVideoWidget>

#include <algorithm>
#include <limits>
#include <utility>

namespace zelvo {

namespace {

/// How often the silent player moves its clock on.
constexpr int mediaSilentTickMilliseconds = 250;

// Cuts to whole seconds and shows hours only from 3600 seconds on: 185000 ms gives "3:05", 3725000
// ms gives "1:02:05". A negative time counts as zero.
QString mediaClockText(qint64 milliseconds)
{
    const qint64 seconds = std::max<qint64>(milliseconds, 0) / 1000;
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

void MediaPreviewPlayer::prepareApplication()
{
    // A variable that is set but empty counts as no choice and is filled in too.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

MediaPreviewPlayer::MediaPreviewPlayer(const QUrl &url, QWidget *parent)
    : QWidget(parent)
    , m_url(url)
{
    setObjectName(QString::fromLatin1(identifier));
    m_player = new QMediaPlayer(this);
    // Without a sound device the FFmpeg back end of Qt 6.4 writes to a sink it never opened and crashes: such a
    // machine plays the picture alone.
    if (!QMediaDevices::defaultAudioOutput().isNull()) {
        m_audio = new QAudioOutput(this);
        m_player->setAudioOutput(m_audio);
    } else {
        qCInfo(lcFilePreview) << "media preview: no sound device, playing without sound";
    }
    m_video = new QVideoWidget(this);
    m_player->setVideoOutput(m_video);

    m_play = new QToolButton(this);
    m_play->setObjectName(QString::fromLatin1(playButtonIdentifier));
    m_play->setAutoRaise(true);
    m_position = new QSlider(Qt::Horizontal, this);
    m_position->setRange(0, 0);
    m_time = new QLabel(this);
    m_time->setObjectName(QString::fromLatin1(clockIdentifier));
    m_time->setFont(DesignTokens::Fonts::captionDigits());

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 4, 8, 4);
    bar->setSpacing(8);
    bar->addWidget(m_play);
    bar->addWidget(m_position, 1);
    bar->addWidget(m_time);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Sound alone draws no black picture area: the quiet area (the preview's own ground) takes the room instead.
    m_quietArea = new QWidget(this);
    m_quietArea->setObjectName(QStringLiteral("preview.media.quiet"));
    layout->addWidget(m_video, 1);
    layout->addWidget(m_quietArea, 1);
    layout->addLayout(bar);
    m_video->hide();
    // Both areas have the same stretch and exactly one is shown after each change, so the control
    // bar keeps its place at the bottom.
    connect(m_player, &QMediaPlayer::hasVideoChanged, this, [this](bool hasVideo) {
        m_video->setVisible(hasVideo);
        m_quietArea->setVisible(!hasVideo);
    });

    m_silentClock = new QTimer(this);
    m_silentClock->setInterval(mediaSilentTickMilliseconds);
    connect(m_silentClock, &QTimer::timeout, this, &MediaPreviewPlayer::silentTick);

    connect(m_play, &QToolButton::clicked, this, [this] { isPlaying() ? pause() : play(); });
    // sliderMoved comes only from dragging the handle. The setValue() calls that follow playback
    // therefore do not seek the player again.
    connect(m_position, &QSlider::sliderMoved, this, [this](int value) { setPosition(value); });
    connect(m_player, &QMediaPlayer::durationChanged, this, [this](qint64 duration) {
        // The slider counts in int, so a length above 2147483647 ms, nearly 25 days, is capped
        // instead of overflowing.
        m_position->setRange(0, int(std::min<qint64>(duration, std::numeric_limits<int>::max())));
        refreshControls();
    });
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        // While the handle is held, playback must not pull it away from the pointer.
        if (!m_position->isSliderDown())
            m_position->setValue(int(std::min<qint64>(position, std::numeric_limits<int>::max())));
        refreshControls();
    });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this] {
        refreshControls();
        const bool playing = isPlaying();
        // Going from paused to stopped is a state change but no change in playing, so m_wasPlaying
        // keeps it from being announced twice.
        if (playing != m_wasPlaying) {
            m_wasPlaying = playing;
            Q_EMIT playingChanged(playing);
        }
    });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        // The first status after loading releases a play() that had to wait. The flag is cleared
        // before the call, so it starts playback once.
        if (status == QMediaPlayer::EndOfMedia)
            playedToEnd();
        else if (status != QMediaPlayer::LoadingMedia && std::exchange(m_playsWhenRead, false))
            play();
    });
    // The source is set last so that the signals it sets off find their handlers connected.
    m_player->setSource(url);
    refreshControls();
}

MediaPreviewPlayer::~MediaPreviewPlayer()
{
    // Disconnecting comes first because stop() changes the playback state, which would otherwise
    // send playingChanged from a widget being destroyed.
    m_player->disconnect(this);
    m_player->stop();
}

QWidget *MediaPreviewPlayer::videoView() const
{
    return m_video;
}

bool MediaPreviewPlayer::isPlaying() const
{
    if (m_silentClock->isActive())
        return true;
    return m_player->playbackState() == QMediaPlayer::PlayingState;
}

// Only the listed states count as read, when hasVideo() and duration() can be relied on. A length
// of zero is refused because the first silent tick would already be past the end.
bool MediaPreviewPlayer::playsSilently() const
{
    if (m_audio)
        return false;
    switch (m_player->mediaStatus()) {
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::BufferedMedia:
    case QMediaPlayer::EndOfMedia:
        return !m_player->hasVideo() && m_player->duration() > 0;
    default:
        return false;
    }
}

void MediaPreviewPlayer::play()
{
    // Without a sound device, whether the file has pictures is known only once it is read.
    if (!m_audio && m_player->mediaStatus() == QMediaPlayer::LoadingMedia) {
        // Kept until mediaStatusChanged reports the file read; a pause() in the meantime cancels
        // it.
        m_playsWhenRead = true;
        return;
    }
    if (!playsSilently()) {
        m_player->play();
        return;
    }
    // A second play() would restart the running interval and announce the start again.
    if (m_silentClock->isActive())
        return;
    m_silentClock->start();
    refreshControls();
    // QMediaPlayer does not change state in silent playback, so the signal is sent by hand and
    // m_wasPlaying is kept in line with it.
    m_wasPlaying = true;
    Q_EMIT playingChanged(true);
}

void MediaPreviewPlayer::pause()
{
    // Cleared even when nothing is playing yet, or a file still loading would start after the
    // person paused it.
    m_playsWhenRead = false;
    if (!m_silentClock->isActive()) {
        m_player->pause();
        return;
    }
    m_silentClock->stop();
    refreshControls();
    m_wasPlaying = false;
    Q_EMIT playingChanged(false);
}

qint64 MediaPreviewPlayer::position() const
{
    return playsSilently() ? m_silentPosition : m_player->position();
}

void MediaPreviewPlayer::setPosition(qint64 milliseconds)
{
    if (!playsSilently()) {
        m_player->setPosition(milliseconds);
        return;
    }
    // The upper limit is kept at zero or more because std::clamp needs its bounds in order.
    m_silentPosition = std::clamp<qint64>(milliseconds, 0, std::max<qint64>(m_player->duration(), 0));
    if (!m_position->isSliderDown())
        m_position->setValue(int(std::min<qint64>(m_silentPosition, std::numeric_limits<int>::max())));
    refreshControls();
}

// Adds one fixed step per tick. For a length of 1000 ms the position goes 250, 500, 750, and the
// fourth tick reaches 1000 and ends playback.
void MediaPreviewPlayer::silentTick()
{
    const qint64 next = m_silentPosition + mediaSilentTickMilliseconds;
    if (next >= m_player->duration()) {
        playedToEnd();
        return;
    }
    setPosition(next);
}

void MediaPreviewPlayer::playedToEnd()
{
    // No looping: back to the beginning, paused.
    pause();
    setPosition(0);
}

void MediaPreviewPlayer::refreshControls()
{
    m_play->setIcon(style()->standardIcon(isPlaying() ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    m_time->setText(mediaClockText(position()) + QStringLiteral(" / ") + mediaClockText(m_player->duration()));
}

} // namespace zelvo
