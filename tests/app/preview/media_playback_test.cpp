// Real media made by ffmpeg at test time: two previews' players under one arbiter, and the end of a file.

#include "tests/app/preview/pdf_fixture.h"
#include "tests/support/temp_dir.h"

#include "app/preview/media_preview_player.h"
#include "app/preview/quick_look_embed_view.h"

#include <QLabel>
#include <QMediaPlayer>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

/// Runs ffmpeg with a generated source; the file made.
QString makeMedia(const test::TempDir &dir, const QString &name, const QStringList &arguments)
{
    const QString path = dir.filePath(name);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                                                       QStringLiteral("error"), QStringLiteral("-f"),
                                                       QStringLiteral("lavfi")}
                                               + arguments + QStringList{QStringLiteral("-y"), path});
    EXPECT_TRUE(ffmpeg.waitForFinished(60000));
    EXPECT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().constData();
    return path;
}

QString makeTone(const test::TempDir &dir, const QString &name, double seconds)
{
    return makeMedia(dir, name, {QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=%1").arg(seconds)});
}

/// A short film of a test pattern (it plays by its pictures' clock, with or without a sound device).
QString makeFilm(const test::TempDir &dir, const QString &name, double seconds)
{
    return makeMedia(dir, name,
                     {QStringLiteral("-i"), QStringLiteral("testsrc=duration=%1:size=64x48:rate=10").arg(seconds),
                      QStringLiteral("-c:v"), QStringLiteral("mpeg4")});
}

TEST(MediaPlayback, StartingASecondPreviewPausesTheFirstAndTheEndRewinds)
{
    const test::DeferredDeletes deferredDeletes;
    const test::TempDir dir;
    MediaPlaybackArbiter arbiter;
    QuickLookEmbedView::Services services;
    services.arbiter = &arbiter;
    QuickLookEmbedView first(services);
    QuickLookEmbedView second(services);
    first.display(QUrl::fromLocalFile(makeTone(dir, QStringLiteral("first.wav"), 20)));
    second.display(QUrl::fromLocalFile(makeFilm(dir, QStringLiteral("second.mp4"), 0.8)));
    ASSERT_NE(first.playerView(), nullptr);
    ASSERT_NE(second.playerView(), nullptr);
    // Nothing plays by itself.
    EXPECT_FALSE(first.playerView()->isPlaying());

    first.playerView()->play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return arbiter.currentParticipant() == &first; }, 20000));

    second.playerView()->play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return arbiter.currentParticipant() == &second; }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !first.playerView()->isPlaying(); }, 20000));
    EXPECT_EQ(arbiter.currentParticipant(), &second); // the first's stop does not unseat the second

    // The short one plays to its end: back at the start, paused, and no longer holding.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !second.playerView()->isPlaying(); }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return second.playerView()->player()->position() == 0; }, 5000));
    EXPECT_EQ(arbiter.currentParticipant(), nullptr);

    // Showing something else stops the player for good.
    first.playerView()->play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return arbiter.currentParticipant() == &first; }, 20000));
    first.display(QUrl::fromLocalFile(dir.writeFile(QStringLiteral("notes.txt"), "x")));
    EXPECT_EQ(first.playerView(), nullptr);
    EXPECT_EQ(arbiter.currentParticipant(), nullptr);
}

TEST(MediaPlayback, SoundAloneShowsNoPictureAreaAndAFilmShowsItsPicture)
{
    const test::DeferredDeletes deferredDeletes;
    const test::TempDir dir;
    struct Case
    {
        QString path;
        bool picture;
    };
    for (const Case &c : {Case{makeTone(dir, QStringLiteral("tone.wav"), 2), false},
                          Case{makeFilm(dir, QStringLiteral("film.mp4"), 0.8), true}}) {
        SCOPED_TRACE(c.path.toStdString());
        MediaPreviewPlayer player(QUrl::fromLocalFile(c.path));
        player.resize(400, 300);
        player.show();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const QMediaPlayer::MediaStatus status = player.player()->mediaStatus();
                return status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::InvalidMedia;
            },
            20000));
        QCoreApplication::processEvents();
        EXPECT_EQ(player.videoView()->isVisible(), c.picture);
        // The control bar stays at the bottom either way.
        EXPECT_GT(player.playButton()->geometry().top(), player.height() / 2);
    }
}

// The clock says how long a sound is once the file is read and runs while it plays, whether or not this machine has
// a sound device; pausing stops it, and the end rewinds.
TEST(MediaPlayback, TheClockOfASoundShowsItsLengthAndRunsWhileItPlays)
{
    const test::DeferredDeletes deferredDeletes;
    const test::TempDir dir;
    MediaPreviewPlayer player(QUrl::fromLocalFile(makeTone(dir, QStringLiteral("long tone.wav"), 2.2)));
    player.resize(400, 300);
    player.show();
    const auto *clock = player.findChild<QLabel *>(QString::fromLatin1(MediaPreviewPlayer::clockIdentifier));
    ASSERT_NE(clock, nullptr);
    const auto shows = [clock](const char *text) {
        return QTest::qWaitFor([&] { return clock->text() == QLatin1String(text); }, 20000);
    };
    EXPECT_TRUE(shows("0:00 / 0:02")) << clock->text().toStdString();

    player.play();
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.isPlaying(); }, 20000));
    EXPECT_TRUE(shows("0:01 / 0:02")) << clock->text().toStdString();
    player.pause();
    EXPECT_FALSE(player.isPlaying());
    QTest::qWait(600);
    EXPECT_EQ(clock->text(), QStringLiteral("0:01 / 0:02")) << "a paused clock stands";

    player.play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player.isPlaying(); }, 20000)) << "it plays to its end";
    EXPECT_EQ(clock->text(), QStringLiteral("0:00 / 0:02")) << "and is back at the start";
}

} // namespace
} // namespace zelvo
