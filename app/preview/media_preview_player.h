#pragma once

#include <QUrl>
#include <QWidget>

class QAudioOutput;
class QLabel;
class QTimer;
class QMediaPlayer;
class QSlider;
class QToolButton;
class QVideoWidget;

namespace zelvo {

/// The player of an audio or video file inside a preview: the picture (or a quiet area for sound alone) and a control
/// bar with play/pause, the position and the time. It never starts by itself; at the end it rewinds and stays paused.
class MediaPreviewPlayer final : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char *identifier = "preview.media";
    static constexpr const char *playButtonIdentifier = "preview.media.play";
    /// The position and the length, "0:12 / 3:05".
    static constexpr const char *clockIdentifier = "preview.media.clock";

    explicit MediaPreviewPlayer(const QUrl &url, QWidget *parent = nullptr);

    /// Chooses the media back end before the first player exists: the FFmpeg one, which needs nothing beyond the
    /// libraries the application already has (the GStreamer one fails without GStreamer's own plugins). A choice
    /// made in the environment is left alone.
    static void prepareApplication();
    ~MediaPreviewPlayer() override;

    const QUrl &url() const { return m_url; }
    QMediaPlayer *player() const { return m_player; }
    QToolButton *playButton() const { return m_play; }
    /// The picture of a film; hidden for sound alone (and until the file shows it has pictures).
    QWidget *videoView() const;
    bool isPlaying() const;

    void play();
    void pause();

Q_SIGNALS:
    /// The player started (true) or stopped for any reason (false).
    void playingChanged(bool playing);

private:
    void refreshControls();
    void playedToEnd();
    /// Sound alone on a machine without a sound device: the back end has no clock to play by, so the player keeps
    /// the time itself and plays silently.
    bool playsSilently() const;
    qint64 position() const;
    void setPosition(qint64 milliseconds);
    void silentTick();

    QUrl m_url;
    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_audio = nullptr;
    QVideoWidget *m_video = nullptr;
    QWidget *m_quietArea = nullptr;
    QToolButton *m_play = nullptr;
    QSlider *m_position = nullptr;
    QLabel *m_time = nullptr;
    bool m_wasPlaying = false;
    QTimer *m_silentClock = nullptr;
    qint64 m_silentPosition = 0;
    bool m_playsWhenRead = false;
};

} // namespace zelvo
