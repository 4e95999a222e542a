// Inline playback on cards, on media made by ffmpeg at test time: the play badge's click, the picture over the card,
// one player under the arbiter, the end of a file, and what makes a mounted playback stop.

#include "canvas_selection_recorder.h"
#include "canvas_view_fixtures.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_view/canvas_controller.h"
#include "kit/canvas_view/canvas_media_playback.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/layer_item.h"
#include "kit/canvas_view/media_playback_arbiter.h"
#include "kit/canvas_view/thumbnail_cache.h"
#include "tests/support/temp_dir.h"

#include <QGraphicsScene>
#include <QGraphicsVideoItem>
#include <QMediaPlayer>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

} // namespace
} // namespace zelvo

// FFmpeg, below the media back end, keeps a few of its options allocated for the life of the process.
extern "C" const char *__lsan_default_suppressions()
{
    // LeakSanitizer finds this hook by its exact name, hence the C linkage outside the namespaces.
    // Each line is one pattern matched against the frames of a leak's stack, so a leak allocated
    // through these libraries is hidden whoever asked for it.
    return "leak:libffmpegmediaplugin.so\nleak:libavutil.so\n";
}

namespace zelvo {
namespace {

// The FFmpeg media back end, as the application chooses it (the GStreamer one needs plugins the machine may lack);
// set before any player exists.
const bool inlineMediaBackendChosen = [] {
    // A back end already named in the environment wins; an unset or empty variable gets ffmpeg.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    // The value only gives the constant something to hold, so that the lambda runs during static
    // initialization, ahead of the tests.
    return true;
}();

// `source` lands between "-f lavfi" and the output path, so it must begin with -i and its input
// and may go on with output options. ffmpeg picks the container from the extension in `name`, and
// -y overwrites an existing file.
QString makeInlineMedia(const test::TempDir &dir, const QString &name, const QStringList &source)
{
    const QString path = dir.filePath(name);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                             QStringLiteral("-f"), QStringLiteral("lavfi")}
                     + source + QStringList{QStringLiteral("-y"), path});
    // Also false when ffmpeg could not be started. These are EXPECTs because gtest's ASSERTs need
    // a void function; after a failure the path is still returned, though there may be no playable
    // file behind it.
    EXPECT_TRUE(ffmpeg.waitForFinished(60000));
    EXPECT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().constData();
    return path;
}

// Sound only, with no video track, which is what the test for a missing picture relies on.
QString makeInlineTone(const test::TempDir &dir, const QString &name, double seconds)
{
    return makeInlineMedia(dir, name, {QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=%1").arg(seconds)});
}

// Video only, at ten frames a second: 20 seconds make 200 frames and 0.6 seconds make 6. The 64x48
// size is 4:3, in step with the 4.0 / 3 that addCard passes.
QString makeInlineFilm(const test::TempDir &dir, const QString &name, double seconds)
{
    return makeInlineMedia(dir, name,
                           {QStringLiteral("-i"), QStringLiteral("testsrc=duration=%1:size=64x48:rate=10").arg(seconds),
                            QStringLiteral("-c:v"), QStringLiteral("mpeg4")});
}

/// Pauses when told, as the preview's player does.
class PreviewStandIn final : public MediaPlaybackParticipant
{
public:
    // Counts the calls, so a test can tell one pause from several.
    void pauseForArbiter() override { ++pauses; }
    int pauses = 0;
};

/// A shown canvas whose cards show their media as previews; clicks go to the viewport as a user's would.
class CanvasMediaPlaybackTest : public ::testing::Test
{
protected:
    // Nothing is applied or shown yet: a test adds its cards first and then calls start().
    CanvasMediaPlaybackTest()
    {
        view.resize(1200, 900);
        view.delegate = recorder;
        view.mediaArbiter = &arbiter;
    }

    ~CanvasMediaPlaybackTest() override
    {
        // Detaches the arbiter while the view and the arbiter both still exist.
        view.mediaArbiter = nullptr;
        // No event loop runs after the test body, so pending deleteLater() calls are carried out
        // here, before the members are destroyed. A null receiver means the pending deletions of
        // all objects in this thread.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Only fills the snapshot; the view learns of the card when start() applies it. Every file is
    // recorded as a video, even a tone, and the file reference gets the id "r-" plus the card's
    // id, so "tone" uses "r-tone".
    void addCard(const QString &id, const QString &path, double x, double y)
    {
        CardRecord card;
        card.id = id;
        card.x = x;
        card.y = y;
        card.fileRefId = "r-" + id;
        card.displayMode = CardRecord::DisplayMode::Preview;
        snapshot.cards.append(card);
        snapshot.refsById.insert(card.fileRefId, testing_canvas_view::fileRef(card.fileRefId, path, FileType::Video,
                                                                               FileRefRecord::Status::Ok, 4.0 / 3));
    }
    // Call it after the addCard calls, since cards added later stay out of the view until the
    // snapshot is applied again.
    void start()
    {
        view.apply(snapshot, {}, {}, false);
        view.show();
        controller = std::make_unique<CanvasController>(view);
    }
    QPoint badgeOf(const QString &card) const
    {
        const CardLayer *layer = view.cardLayer(card);
        // The badge's rectangle is relative to its layer, so it is moved by the layer's corner
        // into canvas coordinates before viewPoint maps it to the viewport. With a frame at (40,
        // 40) and a badge centred on (60, 50) inside it, the canvas point is (100, 90). The card
        // must have a layer in the view.
        return view.viewPoint(layer->mediaPlayBadgeRect().translated(layer->modelFrame().topLeft()).center()).toPoint();
    }
    void clickBadge(const QString &card) { QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, badgeOf(card)); }
    // Dereferences the view's pointer, so use it only once a playback exists, as after a first
    // click on a badge.
    CanvasMediaPlayback &playback() const { return *view.mediaPlayback(); }
    // Runs the event loop until the player reaches the position in milliseconds, and gives false
    // after 20 seconds. A player that does not exist yet counts as not there yet.
    bool waitForPosition(qint64 atLeast) const
    {
        return QTest::qWaitFor([&] { return playback().player() && playback().player()->position() >= atLeast; },
                               20000);
    }

    // Members are destroyed in reverse order, so the controller goes before the view it refers to,
    // and the view before the driver, the arbiter and the directory with the media files.
    test::TempDir dir;
    MediaPlaybackArbiter arbiter;
    testing_canvas_view::ManualDriver manual;
    CanvasView view{std::make_shared<ThumbnailCache>(), &manual.driver};
    std::shared_ptr<testing_canvas_view::SelectionRecorder> recorder =
        std::make_shared<testing_canvas_view::SelectionRecorder>();
    CanvasSnapshot snapshot;
    std::unique_ptr<CanvasController> controller;
};

TEST_F(CanvasMediaPlaybackTest, TheBadgePlaysAFilmWithItsPictureOverTheCardPausesAndResumes)
{
    // Twenty seconds of film leave room for the waits below without reaching the end, which would
    // stop the playback by itself.
    addCard("film", makeInlineFilm(dir, QStringLiteral("film.mp4"), 20), 40, 40);
    start();
    const CardLayer *card = view.cardLayer("film");
    ASSERT_TRUE(card->mediaPlayBadgeVisible());

    clickBadge("film");
    // An ASSERT, because playback() below dereferences this pointer.
    ASSERT_NE(view.mediaPlayback(), nullptr);
    EXPECT_EQ(playback().hostedCardId(), QString("film"));
    EXPECT_TRUE(playback().isPlaying());
    EXPECT_TRUE(card->isMediaPlaying());
    EXPECT_EQ(arbiter.currentParticipant(), &playback());
    EXPECT_TRUE(recorder->log.isEmpty()) << "the badge's click selects nothing";

    // The picture comes once the film's tracks are known: on the card's item, over the thumbnail.
    ASSERT_TRUE(QTest::qWaitFor([&] { return playback().pictureItem() != nullptr; }, 20000));
    EXPECT_TRUE(card->hasAttachedMediaLayer());
    const QGraphicsVideoItem *picture = playback().pictureItem();
    ASSERT_NE(picture->parentItem(), nullptr);
    // Two levels up: the picture sits in a clipping item, and that item sits on the card's item.
    EXPECT_EQ(picture->parentItem()->parentItem(), view.cardItem("film"));
    // Maps the picture's own rectangle through the clip into the card's coordinates, where it must
    // cover the thumbnail exactly.
    EXPECT_EQ(picture->mapRectToItem(view.cardItem("film"), QRectF(QPointF(), picture->size())),
              card->thumbLayer().frame);
    // Inside the thumbnail's rounded top corners.
    const QGraphicsItem *clip = picture->parentItem();
    EXPECT_TRUE(clip->flags() & QGraphicsItem::ItemClipsChildrenToShape);
    // Half a unit in from the top left corner lies outside the clip, while the same distance from
    // the bottom left corner lies inside: the rounding is at the top only.
    EXPECT_FALSE(clip->shape().contains(QPointF(0.5, 0.5)));
    EXPECT_TRUE(clip->shape().contains(QPointF(0.5, picture->size().height() - 0.5)));
    // Moves well past the start, so that the pause below happens at a position other than zero.
    ASSERT_TRUE(waitForPosition(300));

    clickBadge("film");
    EXPECT_FALSE(playback().isPlaying());
    EXPECT_FALSE(card->isMediaPlaying());
    // A paused playback gives up its place at the arbiter, though the card stays mounted.
    EXPECT_EQ(arbiter.currentParticipant(), nullptr);
    const qint64 pausedAt = playback().player()->position();

    clickBadge("film");
    EXPECT_TRUE(playback().isPlaying());
    EXPECT_TRUE(card->hasAttachedMediaLayer()) << "still the same mount";
    ASSERT_TRUE(waitForPosition(pausedAt + 200));
    EXPECT_GE(playback().player()->position(), pausedAt) << "resumed where it paused";

    // A click beside the badge is an ordinary click on the card.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, badgeOf("film") + QPoint(0, 45));
    // 45 pixels below the badge's centre is off the badge but still on the card. The log holds
    // this one entry, so none of the three badge clicks before it selected anything, and selecting
    // the card leaves the playback running.
    EXPECT_EQ(recorder->log, QStringList({"cards:film"}));
    EXPECT_TRUE(playback().isPlaying());
}

TEST_F(CanvasMediaPlaybackTest, AnotherCardStopsTheFirstAndSoundAloneGetsNoPicture)
{
    addCard("film", makeInlineFilm(dir, QStringLiteral("film.mp4"), 20), 40, 40);
    addCard("tone", makeInlineTone(dir, QStringLiteral("tone.wav"), 20), 400, 40);
    start();
    clickBadge("film");
    ASSERT_TRUE(QTest::qWaitFor([&] { return playback().pictureItem() != nullptr; }, 20000));
    // The generation grows with each new mount, which tells a new mount from a resumed one.
    const quint64 firstMount = playback().mountGeneration();

    clickBadge("tone");
    EXPECT_EQ(playback().hostedCardId(), QString("tone"));
    EXPECT_GT(playback().mountGeneration(), firstMount);
    EXPECT_FALSE(view.cardLayer("film")->hasAttachedMediaLayer());
    EXPECT_FALSE(view.cardLayer("film")->isMediaPlaying());
    EXPECT_TRUE(view.cardLayer("tone")->isMediaPlaying());
    // One playback object serves all the cards of the view, so the arbiter's participant is the
    // same as before although the card has changed.
    EXPECT_EQ(arbiter.currentParticipant(), &playback());
    // The tracks are known only once the media has loaded; checked earlier, a missing picture
    // would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return playback().player()->mediaStatus() >= QMediaPlayer::LoadedMedia; },
                                20000));
    // The card's record says video, so it is the file's lack of a video track that leaves it
    // without a picture.
    EXPECT_EQ(playback().pictureItem(), nullptr);
    EXPECT_FALSE(view.cardLayer("tone")->hasAttachedMediaLayer());
}

TEST_F(CanvasMediaPlaybackTest, ThePreviewsPlayerAndTheCardPauseEachOther)
{
    addCard("tone", makeInlineTone(dir, QStringLiteral("tone.wav"), 20), 40, 40);
    start();
    PreviewStandIn preview;
    clickBadge("tone");
    ASSERT_TRUE(playback().isPlaying());

    // Stands for the preview starting to play: the arbiter pauses whoever was current, here the
    // card, and makes the preview current.
    arbiter.playbackDidStart(&preview);
    EXPECT_FALSE(playback().isPlaying());
    EXPECT_FALSE(view.cardLayer("tone")->isMediaPlaying());
    EXPECT_EQ(playback().hostedCardId(), QString("tone")) << "paused, still mounted";
    EXPECT_EQ(arbiter.currentParticipant(), &preview);
    const quint64 mount = playback().mountGeneration();

    // This click also makes the card current again before `preview` goes out of scope, so the
    // arbiter, which outlives it, is not left pointing at it.
    clickBadge("tone");
    EXPECT_TRUE(playback().isPlaying());
    EXPECT_EQ(playback().mountGeneration(), mount) << "resumed, not mounted again";
    // Starting the preview did not pause the preview itself; the one pause comes from the card
    // resuming.
    EXPECT_EQ(preview.pauses, 1);
    EXPECT_EQ(arbiter.currentParticipant(), &playback());
}

TEST_F(CanvasMediaPlaybackTest, TheEndRewindsToIdleAndTheNextClickPlaysFromTheStart)
{
    // Six frames, short enough to run out by itself while the test waits.
    addCard("short", makeInlineFilm(dir, QStringLiteral("short.mp4"), 0.6), 40, 40);
    start();
    clickBadge("short");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !playback().isPlaying(); }, 20000));
    EXPECT_FALSE(view.cardLayer("short")->isMediaPlaying());
    EXPECT_EQ(arbiter.currentParticipant(), nullptr);
    EXPECT_EQ(playback().hostedCardId(), QString("short")) << "still mounted";
    // Polled, because the player may report position zero only some time after isPlaying() has
    // turned false.
    EXPECT_TRUE(QTest::qWaitFor([&] { return playback().player()->position() == 0; }, 5000));

    const quint64 mount = playback().mountGeneration();
    clickBadge("short");
    EXPECT_TRUE(playback().isPlaying());
    EXPECT_EQ(playback().mountGeneration(), mount);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !playback().isPlaying(); }, 20000)) << "played through once more";
}

TEST_F(CanvasMediaPlaybackTest, AFileThatCannotPlayStopsSilently)
{
    // The bytes are no media at all, but the record says the file is fine, so the failure shows
    // only when the player tries to load it.
    addCard("broken", dir.writeFile(QStringLiteral("broken.mp4"), QByteArray(4096, 'x')), 40, 40);
    start();
    clickBadge("broken");
    // A failure unmounts the card, unlike the end of a film, which leaves it mounted and ready to
    // play again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !playback().hostedCardId(); }, 20000));
    EXPECT_FALSE(playback().isPlaying());
    EXPECT_FALSE(view.cardLayer("broken")->isMediaPlaying());
    EXPECT_EQ(arbiter.currentParticipant(), nullptr);
}

TEST_F(CanvasMediaPlaybackTest, TheSnapshotAndTheWindowEndAMountedPlayback)
{
    const QString tone = makeInlineTone(dir, QStringLiteral("tone.wav"), 20);
    // Must be added first, as the rows below reach this card through cards[0] and removeFirst().
    addCard("tone", tone, 40, 40);
    // Shares the media file but has its own reference, "r-other", so changes to "r-tone" do not
    // touch this card.
    addCard("other", tone, 400, 40);
    start();
    const CanvasSnapshot original = snapshot;

    // Each change of the snapshot that takes the card's playback away; the last row keeps it.
    struct Case
    {
        const char *name;
        std::function<void(CanvasSnapshot &)> change;
        // True for two rows, "relocated" and "moved nearby"; the others must end the playback.
        bool keeps;
    };
    // operator[] would insert an empty record for an unknown id; "r-tone" is in every copy of the
    // snapshot, so it finds the real one.
    const auto ref = [](CanvasSnapshot &s) -> FileRefRecord & { return s.refsById["r-tone"]; };
    const Case cases[] = {
        {"removed", [](CanvasSnapshot &s) { s.cards.removeFirst(); }, false},
        {"shown normally", [](CanvasSnapshot &s) { s.cards[0].displayMode = CardRecord::DisplayMode::Normal; }, false},
        {"missing", [&](CanvasSnapshot &s) { ref(s).status = FileRefRecord::Status::Missing; }, false},
        {"excluded", [&](CanvasSnapshot &s) { ref(s).status = FileRefRecord::Status::Excluded; }, false},
        {"trashed", [&](CanvasSnapshot &s) { ref(s).status = FileRefRecord::Status::Trashed; }, false},
        {"renamed to text", [&](CanvasSnapshot &s) { ref(s).currentPath = dir.filePath("tone.txt"); }, false},
        {"moved far off screen", [](CanvasSnapshot &s) { s.cards[0].x = 90000; }, false},
        {"relocated", [&](CanvasSnapshot &s) { ref(s).status = FileRefRecord::Status::Relocated; }, true},
        {"moved nearby", [](CanvasSnapshot &s) { s.cards[0].x = 60; }, true},
    };
    for (const Case &c : cases) {
        view.apply(original, {}, {}, false);
        // A row that keeps its playback leaves it running, and the next click on the badge would
        // then pause it instead of starting it. The pointer is tested because nothing has been
        // clicked before the first row.
        if (view.mediaPlayback())
            playback().stop();
        clickBadge("tone");
        ASSERT_EQ(playback().hostedCardId(), QString("tone")) << c.name;
        // Each row changes its own copy, so no change carries over to the next.
        CanvasSnapshot changed = original;
        c.change(changed);
        view.apply(changed, {}, {}, false);
        EXPECT_EQ(playback().hostedCardId().has_value(), c.keeps) << c.name;
        EXPECT_EQ(playback().isPlaying(), c.keeps) << c.name;
        // The layer may be gone after the change, as when the card was removed, and then there is
        // no layer state to check.
        if (CardLayer *layer = view.cardLayer("tone"))
            EXPECT_EQ(layer->isMediaPlaying(), c.keeps) << c.name;
        EXPECT_EQ(arbiter.currentParticipant() != nullptr, c.keeps) << c.name;
    }

    // Hiding the view (its window closing) stops it too.
    view.apply(original, {}, {}, false);
    // The last row keeps playing, so without this stop the click below would pause it.
    playback().stop();
    clickBadge("tone");
    ASSERT_TRUE(playback().isPlaying());
    // The playback ends within hide() itself; the checks follow with no wait.
    view.hide();
    EXPECT_FALSE(playback().hostedCardId());
    EXPECT_EQ(arbiter.currentParticipant(), nullptr);
}

/// The controller on its own, over card layers shown by items of a scene.
TEST(CanvasMediaPlaybackLayers, TheCardsLayerStateEndsItAndARebuiltLayerMountsAnew)
{
    const test::TempDir dir;
    const QString tone = makeInlineTone(dir, QStringLiteral("tone.wav"), 20);
    const auto ref = testing_canvas_view::fileRef("r", tone, FileType::Audio);
    CanvasSnapshot snapshot;
    CardRecord record;
    record.id = "c";
    record.fileRefId = "r";
    record.displayMode = CardRecord::DisplayMode::Preview;
    snapshot.cards.append(record);
    snapshot.refsById.insert("r", ref);

    testing_canvas_view::ManualDriver manual;
    QGraphicsScene scene;
    // The item paints through a raw pointer to the layer. Members are destroyed in reverse order,
    // so the item goes first; keep the layer declared before it.
    struct Shown
    {
        std::shared_ptr<CardLayer> layer;
        std::unique_ptr<LayerItem> item;
    };
    // Each call builds a new layer and item for the same card id. Deleting an item takes it out of
    // its scene, so the results must be declared after `scene` to be destroyed before it.
    const auto show = [&] {
        Shown shown;
        shown.layer = std::make_shared<CardLayer>("c", "tone.wav", &manual.driver, testing_canvas_view::fixedMeasurer());
        shown.layer->apply(ref, CardRecord::DisplayMode::Preview, false, false, std::nullopt, false, std::nullopt);
        CardLayer *raw = shown.layer.get();
        shown.item = std::make_unique<LayerItem>(raw, [raw](QPainter &painter) { raw->paint(painter); }, 0, false);
        scene.addItem(shown.item.get());
        return shown;
    };
    Shown first = show();
    ASSERT_TRUE(first.layer->mediaPlayBadgeVisible());
    QHash<const CardLayer *, QGraphicsItem *> items;
    MediaPlaybackArbiter arbiter;
    // Finds a layer's item by the layer's address and gives null for an unknown layer or an item
    // outside the scene, which the "out of the scene" row depends on. The playback uses `items`
    // and `arbiter` by reference, so both are declared before it.
    CanvasMediaPlayback playback(arbiter, [&](const CardLayer &layer) -> QGraphicsItem * {
        QGraphicsItem *item = items.value(&layer);
        return item && item->scene() ? item : nullptr;
    });
    items.insert(first.layer.get(), first.item.get());

    struct Case
    {
        const char *name;
        std::function<void()> change;
        // Puts the layer back as it was, so the next row starts from one that can play.
        std::function<void()> undo;
    };
    const Case cases[] = {
        {"hidden", [&] { first.layer->setHidden(true); }, [&] { first.layer->setHidden(false); }},
        {"faded out", [&] { first.layer->setOpacity(0); }, [&] { first.layer->setOpacity(1); }},
        {"out of the scene", [&] { scene.removeItem(first.item.get()); }, [&] { scene.addItem(first.item.get()); }},
        {"a tile",
         [&] { first.layer->apply(ref, CardRecord::DisplayMode::Preview, false, false, std::nullopt, true, "0:20"); },
         [&] {
             // The same arguments as in show(), making the layer an ordinary preview again.
             first.layer->apply(ref, CardRecord::DisplayMode::Preview, false, false, std::nullopt, false, std::nullopt);
         }},
    };
    // Every row ends with nothing mounted, so the toggle at the start of the next one plays rather
    // than pauses.
    for (const Case &c : cases) {
        playback.toggle("c", QUrl::fromLocalFile(tone), first.layer);
        ASSERT_TRUE(playback.isPlaying()) << c.name;
        playback.reconcile(snapshot);
        ASSERT_TRUE(playback.isPlaying()) << c.name << ": shown as it was, it keeps playing";
        c.change();
        // The snapshot is the same one as in the reconcile above, so only the layer's own state
        // can have ended the playback.
        playback.reconcile(snapshot);
        EXPECT_FALSE(playback.hostedCardId()) << c.name;
        EXPECT_FALSE(first.layer->isMediaPlaying()) << c.name;
        EXPECT_EQ(arbiter.currentParticipant(), nullptr) << c.name;
        c.undo();
    }

    // The same card on a layer built anew is another mount; a stale generation of the old one is left behind.
    playback.toggle("c", QUrl::fromLocalFile(tone), first.layer);
    const quint64 mount = playback.mountGeneration();
    Shown rebuilt = show();
    // Needed before the toggle, or the lookup would find no item for the new layer.
    items.insert(rebuilt.layer.get(), rebuilt.item.get());
    // The id and the file are those already playing; only the layer differs, and that makes this a
    // new mount instead of a pause.
    playback.toggle("c", QUrl::fromLocalFile(tone), rebuilt.layer);
    EXPECT_GT(playback.mountGeneration(), mount);
    EXPECT_TRUE(playback.isPlaying());
    // The old layer still exists and is still in the scene, so its playing state has to be cleared
    // when the mount moves on.
    EXPECT_FALSE(first.layer->isMediaPlaying());
    EXPECT_TRUE(rebuilt.layer->isMediaPlaying());

    // A layer that went away stops the playback at the next snapshot.
    rebuilt.item.reset();
    rebuilt.layer.reset();
    playback.reconcile(snapshot);
    EXPECT_FALSE(playback.hostedCardId());

    // Only files on this machine play.
    playback.toggle("c", QUrl(QStringLiteral("http://127.0.0.1:9/tone.wav")), first.layer);
    // The toggle itself turns the address down, so nothing is mounted and there is no network to
    // wait for.
    EXPECT_FALSE(playback.hostedCardId());
    EXPECT_FALSE(playback.isPlaying());
    // Carries out pending deleteLater() calls while the playback, the scene and the first layer
    // still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace zelvo
