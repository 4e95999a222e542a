/*
 * Keeps the current player in a pair of pointers, the arbiter's `m_holder` and the participant's
 * `m_arbiter`, which setHolder changes together. A newly started participant displaces the holder,
 * which is released and then paused. Each destructor clears the pointer held by the other side, so
 * neither object is left pointing at a destroyed one.
 */
#include "kit/canvas_view/media_playback_arbiter.h"

#include <QtGlobal>

namespace zelvo {

MediaPlaybackParticipant::~MediaPlaybackParticipant()
{
    if (m_arbiter && m_arbiter->m_holder == this)
        m_arbiter->m_holder = nullptr;
}

MediaPlaybackArbiter::~MediaPlaybackArbiter()
{
    if (m_holder)
        m_holder->m_arbiter = nullptr;
}

MediaPlaybackArbiter &MediaPlaybackArbiter::shared()
{
    static MediaPlaybackArbiter arbiter;
    return arbiter;
}

void MediaPlaybackArbiter::setHolder(MediaPlaybackParticipant *participant)
{
    if (m_holder && m_holder->m_arbiter == this)
        m_holder->m_arbiter = nullptr;
    m_holder = participant;
    if (participant)
        participant->m_arbiter = this;
}

void MediaPlaybackArbiter::playbackDidStart(MediaPlaybackParticipant *participant)
{
    Q_ASSERT(participant);
    // A repeated start from the holder must not pause it.
    if (m_holder == participant)
        return;
    if (MediaPlaybackParticipant *previous = m_holder) {
        // Released first, so that the stop its pause may report is ignored.
        setHolder(nullptr);
        previous->pauseForArbiter();
    }
    setHolder(participant);
}

void MediaPlaybackArbiter::playbackDidStop(MediaPlaybackParticipant *participant)
{
    if (m_holder == participant)
        setHolder(nullptr);
}

void MediaPlaybackArbiter::stopAll()
{
    if (MediaPlaybackParticipant *previous = m_holder) {
        // Released before the pause, as in playbackDidStart.
        setHolder(nullptr);
        previous->pauseForArbiter();
    }
}

} // namespace zelvo
