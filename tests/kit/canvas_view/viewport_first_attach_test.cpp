// A large space attached to a view draws the cards under its stored viewport first and the whole snapshot on the next
// turn: what the view shows in the end is what drawing the whole snapshot at once shows.

#include "kit/canvas_model/canvas_view_port.h"
#include "kit/canvas_model/canvas_viewport.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/group_layer.h"
#include "kit/canvas_view/thumbnail_cache.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/stored_viewport_read.h"
#include "kit/coordinator/core/viewport_first_snapshot.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/database_stamp.h"
#include "kit/plan/pending_semantics.h"
#include "kit/store/session_store.h"
#include "tests/kit/canvas_view/thumbnail_fake_generator.h"
#include "tests/support/space_builder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>

#include <vector>

namespace zelvo {
namespace {

// Together with the stored viewport this fixes the visible piece of canvas. The offset (-100, -50)
// at zoom 1 puts canvas point (100, 50) at the view's corner, so 800 by 600 shows x 100 to 900 and
// y 50 to 650. The fixture's positions are chosen against that rectangle.
const QSize kFirstAttachView(800, 600);

class ViewportFirstAttachTest : public ::testing::Test
{
protected:
    // The schema has to exist before the space is created, and the viewport is stored before a
    // coordinator is opened, because openCoordinator() reads it back from the database.
    void SetUp() override
    {
        DatabaseManager::migrator().migrate(*db);
        space = spaces.createSpace();
        SessionStore(db).setCanvasViewport(space, stored.toStoredJson());
        // Loose cards far and wide, plain groups of cards across the viewport, a collapsed group reaching into it
        // with members away from it, and a link from a card under the viewport to one far off.
        db->write([&](Database &sql) {
            // The file reference goes in first, since the card row carries the id it returns.
            // References are named "r-" plus the card id, which the link below relies on. The z
            // order comes from the position, so cards at different places mostly get different
            // depths for the comparison.
            const auto add = [&](const QString &id, double x, double y, std::optional<QString> group) {
                const QString ref = test::insertRef(sql, {.id = QStringLiteral("r-") + id, .space = space,
                                                          .path = QStringLiteral("/files/%1.jpg").arg(id),
                                                          .type = FileType::Image, .aspectRatio = 1.25});
                test::insertCard(sql, {.id = id, .space = space, .ref = ref, .group = std::move(group), .x = x,
                                       .y = y, .zOrder = qint64(x + y)});
            };
            // Sixty cards to a row, 190 apart, from x 3000 on, so none lies in the visible x range
            // of 100 to 900. Card 1500 falls at column 0 of row 25, which is (3000, 500). It
            // exists as long as minimumCards is above 1100.
            for (int i = 0; i < ViewportFirstSnapshot::minimumCards + 400; ++i)
                add(QStringLiteral("loose%1").arg(i), 3000 + (i % 60) * 190.0, -4000 + (i / 60) * 180.0, {});
            // The frames start at x 0, 400, 800 and 1200 and are 380 wide, so the first three meet
            // the visible range and the fourth does not. Cards sit at y 40, 260, 480, 700, 920 and
            // 1140, so each group also has members below the visible bottom edge at 650.
            for (int g = 0; g < 4; ++g) {
                const QString group =
                    test::insertGroup(sql, {.id = QStringLiteral("g%1").arg(g), .space = space,
                                            .frame = QRectF(g * 400.0, 0, 380, 1400)});
                for (int i = 0; i < 6; ++i)
                    add(QStringLiteral("g%1c%2").arg(g).arg(i), g * 400.0 + 12, 40 + i * 220.0, group);
            }
            test::insertGroup(sql, {.id = QStringLiteral("collapsed"), .space = space,
                                    .frame = QRectF(500, 500, 4000, 4000), .collapsed = true});
            // The members stand at x 200, 800, 1400, 2000 and 2600 on y 800, all below the visible
            // area. They can be in the first part only through their group, whose frame starts at
            // (500, 500) and does reach into it.
            for (int i = 0; i < 5; ++i)
                add(QStringLiteral("hidden%1").arg(i), 200 + i * 600.0, 800, QStringLiteral("collapsed"));
            // The link joins file references, not cards, so drawing its far end means going from
            // the reference to the card that carries it.
            test::insertAssociation(sql, {.id = QStringLiteral("link"), .space = space, .from = QStringLiteral("r-g0c0"),
                                          .to = QStringLiteral("r-loose1500")});
        });
    }

    /// What a view shows of its cards and groups.
    struct Shown
    {
        QStringList attached;
        QHash<QString, QRectF> frames;
        QHash<QString, qreal> zPositions;
        QHash<QString, bool> hidden;
        QHash<QString, QRectF> groupFrames;
        QHash<QString, bool> groupHidden;
        qsizetype cardsInSnapshot = 0;
        QStringList requested;
    };
    // Lists are sorted so that two views compare equal whatever order they hold their layers in.
    // Nothing is changed in the view, so the same view can be read before and after its follow-up
    // drawing.
    static Shown shown(const CanvasView &view)
    {
        Shown result;
        result.attached = QStringList(view.attachedCardIds().cbegin(), view.attachedCardIds().cend());
        result.attached.sort();
        for (const QString &id : std::as_const(result.attached)) {
            const CardLayer *layer = view.cardLayer(id);
            result.frames.insert(id, layer->modelFrame());
            result.zPositions.insert(id, layer->zPosition());
            result.hidden.insert(id, layer->isHidden());
        }
        for (const QString &id : view.groupLayerIds()) {
            const GroupLayer *layer = view.groupLayer(id);
            result.groupFrames.insert(id, layer->modelFrame());
            result.groupHidden.insert(id, layer->isHidden());
        }
        result.cardsInSnapshot = view.currentSnapshot() ? view.currentSnapshot()->cards.size() : 0;
        result.requested = view.thumbnailRequestLog();
        result.requested.sort();
        // A view drawn in two steps may log the same picture twice where a plain one logs it once.
        // The log is therefore compared as a set, and repeated work is caught apart from this by
        // counting generator calls.
        result.requested.removeDuplicates();
        return result;
    }

    // Loads the snapshot and the stored viewport up front and hands them over ready made, so the
    // coordinator already holds both when a view is attached. The prepared value is moved from and
    // must not be used afterwards.
    std::shared_ptr<SessionCoordinator> openCoordinator()
    {
        PreparedWorkspaceCanvas prepared;
        prepared.database = db;
        prepared.sessionId = space;
        prepared.stamp = DatabaseStamp::read(*db);
        prepared.snapshot = SnapshotPublisher::loadSnapshot(db, space);
        prepared.storedViewport = StoredViewportRead::read(db, space);
        return SessionCoordinator::create(db, space, QDateTime::currentDateTimeUtc(), {}, std::move(prepared));
    }

    static void turnUntil(const std::function<bool()> &done)
    {
        // Events are run in slices of at most 5 ms until the condition holds or 30 seconds have
        // passed. Running out of time is not reported here, so the caller has to check the result
        // itself.
        QDeadlineTimer deadline(30000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    // The space builder is initialised from this queue, so the queue has to stay declared before
    // it.
    std::shared_ptr<DatabaseQueue> db = DatabaseQueue::openInMemory();
    test::SpaceBuilder spaces{db};
    QString space;
    const CanvasViewport stored{-100, -50, 1};
};

// Two views are drawn from the same snapshot, one through the coordinator in two steps and one by
// hand in a single step, and then compared layer by layer. Each has its own cache and generator,
// so pictures made for one cannot hide requests missing from the other.
TEST_F(ViewportFirstAttachTest, TheWholeSnapshotFollowsThePartUnderTheViewportAndEndsAsAPlainOpen)
{
    const auto generator = std::make_shared<test::FakeThumbnailGenerator>();
    const auto cache = std::make_shared<ThumbnailCache>(ThumbnailCache::defaultBudgetBytes, generator);
    const std::shared_ptr<SessionCoordinator> coordinator = openCoordinator();
    const CanvasSnapshot &snapshot = coordinator->publisher().snapshot();
    // The fixture inserts 400 loose, 24 grouped and 5 hidden cards beyond the minimum count of
    // loose ones, 429 more than the threshold asked for here.
    ASSERT_GE(snapshot.cards.size(), ViewportFirstSnapshot::minimumCards);
    CanvasView view(cache);
    // The view gets its size before it is attached, so the first drawing already has the 800 by
    // 600 area to work with.
    view.resize(kFirstAttachView);
    coordinator->attach(view.port());

    // The first frame: only a part of the space, yet every card a whole drawing shows there.
    const Shown first = shown(view);
    // No events have been processed since the attachment, so this is the state left by the attach
    // call itself.
    EXPECT_LT(first.cardsInSnapshot, snapshot.cards.size() / 2);
    EXPECT_FALSE(first.attached.isEmpty());
    // The card stands at x 3000, far right of the visible edge at 900, and is present because its
    // link starts at a card under the viewport.
    EXPECT_NE(view.cardLayer(QStringLiteral("loose1500")), nullptr) << "the far end of a shown link";
    EXPECT_TRUE(first.groupFrames.contains(QStringLiteral("collapsed")));
    EXPECT_TRUE(view.currentSnapshot()->cards.size() > 0 && view.cardLayer(QStringLiteral("hidden4")) != nullptr)
        << "every member of a collapsed group that meets the viewport";
    // The count starts below half of the whole, so this does wait for the follow-up. If the time
    // runs out, the count comparison further down fails.
    turnUntil([&] { return view.currentSnapshot()->cards.size() == snapshot.cards.size(); });
    const Shown final = shown(view);

    // Drawn whole at once, as an attachment did before: the viewport set first, the snapshot, the viewport again.
    const auto plainGenerator = std::make_shared<test::FakeThumbnailGenerator>();
    const auto plainCache = std::make_shared<ThumbnailCache>(ThumbnailCache::defaultBudgetBytes, plainGenerator);
    CanvasView plain(plainCache);
    plain.resize(kFirstAttachView);
    plain.port()->presetFirstViewport(stored);
    const std::vector<CardRecord> cards(snapshot.cards.cbegin(), snapshot.cards.cend());
    const std::vector<GroupRecord> groups(snapshot.groups.cbegin(), snapshot.groups.cend());
    plain.port()->apply(snapshot, PendingSemantics::pendingCardIds(cards, groups, snapshot.refsById), {}, false, {});
    plain.port()->setViewport(stored, ViewportSource::Restore);
    // Delivers what the calls above have posted, so that work put off to the event queue is done
    // before the layers are read.
    QCoreApplication::sendPostedEvents();
    const Shown whole = shown(plain);

    EXPECT_EQ(final.cardsInSnapshot, snapshot.cards.size());
    // Makes sure the collapsed group takes part in the comparisons that follow, rather than being
    // absent from both views.
    EXPECT_TRUE(whole.groupFrames.contains(QStringLiteral("collapsed")));
    EXPECT_EQ(final.attached, whole.attached);
    EXPECT_EQ(final.frames, whole.frames);
    EXPECT_EQ(final.zPositions, whole.zPositions);
    EXPECT_EQ(final.hidden, whole.hidden);
    EXPECT_EQ(final.groupFrames, whole.groupFrames);
    EXPECT_EQ(final.groupHidden, whole.groupHidden);
    EXPECT_EQ(final.requested, whole.requested);
    // The logs above had their duplicates removed, so this count is what shows a picture being
    // generated once for the part and again for the whole.
    EXPECT_EQ(generator->calls.size(), plainGenerator->calls.size()) << "no picture is asked for twice";
    // The cards the first frame showed are those the whole one shows there, with the same layers.
    for (const QString &id : first.attached) {
        // The rectangle is the visible canvas area: offset (-100, -50) at zoom 1 with the 800 by
        // 600 view. Cards attached for another reason, such as the far end of the link at x 3000,
        // are not held to this.
        if (first.frames.value(id).intersects(QRectF(100, 50, 800, 600)))
            EXPECT_TRUE(final.attached.contains(id)) << id.toStdString();
    }
    EXPECT_EQ(first.frames.value(QStringLiteral("g0c0")), final.frames.value(QStringLiteral("g0c0")));
}

// A snapshot published before the whole one was drawn is drawn instead: the part is never drawn over it.
TEST_F(ViewportFirstAttachTest, APublicationBeforeTheWholeSnapshotIsDrawnTakesItsPlace)
{
    const auto generator = std::make_shared<test::FakeThumbnailGenerator>();
    const auto cache = std::make_shared<ThumbnailCache>(ThumbnailCache::defaultBudgetBytes, generator);
    const std::shared_ptr<SessionCoordinator> coordinator = openCoordinator();
    CanvasView view(cache);
    view.resize(kFirstAttachView);
    coordinator->attach(view.port());
    // The part must still be on show here, otherwise the rebuild below would have nothing to take
    // the place of. No event has been processed yet, so the follow-up is still waiting.
    ASSERT_LT(view.currentSnapshot()->cards.size(), coordinator->publisher().snapshot().cards.size());

    int applied = 0;
    // Set after the attachment, so the drawing of the part is not counted and only later
    // applications are.
    view.onSnapshotApplied = [&] { ++applied; };
    coordinator->publisher().rebuild(RebuildReason::PositionOnly);
    // Checked without turning the event loop: the publication reaches the view within the rebuild
    // call.
    EXPECT_EQ(view.currentSnapshot()->cards.size(), coordinator->publisher().snapshot().cards.size());
    // Gives a follow-up left in the queue several turns to run. If it were still pending, it would
    // raise the count to 2.
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(applied, 1) << "the follow-up of the part was dropped";
    EXPECT_EQ(view.currentSnapshot()->cards.size(), coordinator->publisher().snapshot().cards.size());
}

} // namespace
} // namespace zelvo
