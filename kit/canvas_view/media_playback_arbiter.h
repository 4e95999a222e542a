#pragma once

namespace zelvo {

class MediaPlaybackArbiter;

/// Something that plays media: the inline player on the canvas, the player of a file preview. A participant that
/// goes away stops being the arbiter's holder by itself.
class MediaPlaybackParticipant
{
public:
    MediaPlaybackParticipant() = default;
    MediaPlaybackParticipant(const MediaPlaybackParticipant &) = delete;
    MediaPlaybackParticipant &operator=(const MediaPlaybackParticipant &) = delete;
    virtual ~MediaPlaybackParticipant();

    /// Pause because another participant started; keep the media so that it can resume.
    virtual void pauseForArbiter() = 0;

private:
    friend class MediaPlaybackArbiter;
    MediaPlaybackArbiter *m_arbiter = nullptr;
};

/// Makes sure only one participant in the application plays at a time. GUI thread only.
class MediaPlaybackArbiter final
{
public:
    MediaPlaybackArbiter() = default;
    MediaPlaybackArbiter(const MediaPlaybackArbiter &) = delete;
    MediaPlaybackArbiter &operator=(const MediaPlaybackArbiter &) = delete;
    ~MediaPlaybackArbiter();

    /// The application's arbiter.
    static MediaPlaybackArbiter &shared();

    /// The participant started: the one that played before pauses, and this one holds.
    void playbackDidStart(MediaPlaybackParticipant *participant);
    /// The participant stopped: released if it holds; a participant already displaced changes nothing.
    void playbackDidStop(MediaPlaybackParticipant *participant);
    /// Pauses the holder, if any, and releases it.
    void stopAll();
    MediaPlaybackParticipant *currentParticipant() const { return m_holder; }

private:
    friend class MediaPlaybackParticipant;
    void setHolder(MediaPlaybackParticipant *participant);

    MediaPlaybackParticipant *m_holder = nullptr;
};

} // namespace zelvo
