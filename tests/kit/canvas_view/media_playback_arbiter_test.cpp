// Which files play in place, and the arbiter that lets one participant play at a time.

#include "kit/canvas_view/media_playback_arbiter.h"
#include "kit/canvas_view/playable_media.h"

#include <gtest/gtest.h>

#include <memory>

namespace zelvo {
namespace {

// Both questions are asked of the same path, so a row also holds them to each other: sound types
// are playable without a visual track, and a path that cannot play reports no visual track either.
TEST(PlayableMedia, DecidesByTheTypeTheExtensionNames)
{
    struct Case
    {
        const char *path;
        bool playable;
        bool visual;
    };
    // Case does not matter, and only the suffix of the last path component counts.
    // "/m/archive.mp3.zip" is judged by zip, the dot in "/m.mp3/song" belongs to a folder, and
    // "/m/mp3", "/m/song." and the empty path name no type at all.
    const Case cases[] = {
        {"/m/song.mp3", true, false},   {"/m/SONG.MP3", true, false},   {"/m/clip.mp4", true, true},
        {"/m/clip.MOV", true, true},    {"/m/clip.mkv", true, true},    {"/m/voice.ogg", true, false},
        {"/m/tone.wav", true, false},   {"/m/tone.flac", true, false},  {"/m/clip.webm", true, true},
        {"/m/readme.txt", false, false}, {"/m/picture.png", false, false}, {"/m/paper.pdf", false, false},
        {"/m/mp3", false, false},       {"/m/song.", false, false},     {"/m.mp3/song", false, false},
        {"", false, false},             {"/m/archive.mp3.zip", false, false},
    };
    for (const Case &c : cases) {
        const QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(PlayableMedia::isPlayable(path), c.playable) << c.path;
        EXPECT_EQ(PlayableMedia::mayHaveVisualTrack(path), c.visual) << c.path;
    }
    // The QUrl overload has to reach the same answer for a name with a space, which a URL may
    // carry in encoded form.
    EXPECT_TRUE(PlayableMedia::isPlayable(QUrl::fromLocalFile(QStringLiteral("/m/a b.mp3"))));
}

TEST(PlayableMedia, ACardOffersPlaybackOnlyAsAPresentPreview)
{
    using Mode = CardRecord::DisplayMode;
    using Status = FileRefRecord::Status;
    struct Case
    {
        Mode mode;
        Status status;
        const char *path;
        bool available;
    };
    // Playback needs three things at once: Preview mode, a status of Ok or Relocated, and a
    // playable type. Each row that expects false breaks exactly one of them, so a failure points
    // at the condition that was lost.
    const Case cases[] = {
        {Mode::Preview, Status::Ok, "/a.mp4", true},          {Mode::Preview, Status::Relocated, "/a.mp4", true},
        {Mode::Normal, Status::Ok, "/a.mp4", false},          {Mode::Preview, Status::Missing, "/a.mp4", false},
        {Mode::Preview, Status::Excluded, "/a.mp4", false},   {Mode::Preview, Status::Trashed, "/a.mp4", false},
        {Mode::Preview, Status::Ok, "/a.txt", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PlayableMedia::cardAffordanceAvailable(c.mode, c.status, QString::fromUtf8(c.path)), c.available)
            << c.path << int(c.mode) << int(c.status);
}

/// Counts its pauses; reports a stop when paused, as a real player's state change does.
class RecordingParticipant final : public MediaPlaybackParticipant
{
public:
    explicit RecordingParticipant(MediaPlaybackArbiter &arbiter) : m_arbiter(arbiter) {}
    void pauseForArbiter() override
    {
        ++pauses;
        // This calls back into the arbiter while its playbackDidStart or stopAll is still running.
        // The arbiter has to end up with the right holder in spite of that nested call.
        m_arbiter.playbackDidStop(this);
    }
    int pauses = 0;

private:
    // Held by reference, so the arbiter must outlive the participant. The tests declare the
    // arbiter first, and locals are destroyed in reverse order.
    MediaPlaybackArbiter &m_arbiter;
};

TEST(MediaPlaybackArbiter, OneParticipantPlaysAtATime)
{
    MediaPlaybackArbiter arbiter;
    RecordingParticipant first(arbiter);
    RecordingParticipant second(arbiter);

    arbiter.playbackDidStart(&first);
    arbiter.playbackDidStart(&first); // the holder again: nothing
    EXPECT_EQ(first.pauses, 0);
    EXPECT_EQ(arbiter.currentParticipant(), &first);

    // The second pauses the first, whose own stop report does not unseat the second.
    arbiter.playbackDidStart(&second);
    EXPECT_EQ(first.pauses, 1);
    EXPECT_EQ(arbiter.currentParticipant(), &second);

    // A displaced participant's stop leaves the holder.
    arbiter.playbackDidStop(&first);
    EXPECT_EQ(arbiter.currentParticipant(), &second);

    arbiter.stopAll();
    EXPECT_EQ(second.pauses, 1);
    EXPECT_EQ(arbiter.currentParticipant(), nullptr);
    // With nobody holding, a second stopAll has no one to pause, so the count stays at 1.
    arbiter.stopAll();
    EXPECT_EQ(second.pauses, 1);
}

TEST(MediaPlaybackArbiter, AParticipantThatGoesAwayStopsHolding)
{
    MediaPlaybackArbiter arbiter;
    RecordingParticipant other(arbiter);
    {
        // Destroyed at the end of the block while it still holds, without reporting a stop. The
        // arbiter must then answer nullptr and not keep a dangling pointer, which the next start
        // would try to pause.
        auto gone = std::make_unique<RecordingParticipant>(arbiter);
        arbiter.playbackDidStart(gone.get());
    }
    EXPECT_EQ(arbiter.currentParticipant(), nullptr);
    // Starting another touches nothing that is gone.
    arbiter.playbackDidStart(&other);
    EXPECT_EQ(arbiter.currentParticipant(), &other);
}

} // namespace
} // namespace zelvo
