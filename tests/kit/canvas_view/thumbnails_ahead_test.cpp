#include "kit/canvas_view/thumbnails_ahead.h"

#include "kit/canvas_model/canvas_layout.h"
#include "kit/canvas_model/canvas_view_port.h"
#include "kit/canvas_model/canvas_viewport.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/group_layer.h"
#include "kit/canvas_view/thumbnail_cache.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/stored_viewport_read.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/database_stamp.h"
#include "kit/store/session_store.h"
#include "tests/kit/canvas_view/thumbnail_fake_generator.h"
#include "tests/support/space_builder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>

#include <ostream>

namespace zelvo {
namespace {

const QSizeF kAheadView(800, 600);

/// A space on disk-free rows: cards whose files need not exist, since the generator is a fake.
class ThumbnailsAheadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DatabaseManager::migrator().migrate(*db);
        space = spaces.createSpace();
    }

    /// A card of a new file named after it; answers the file's reference id.
    QString card(const QString &name, double x, double y, std::optional<QString> group = {},
                 FileRefRecord::Status status = FileRefRecord::Status::Ok, std::optional<double> aspect = 1.5,
                 CardRecord::DisplayMode mode = CardRecord::DisplayMode::Normal)
    {
        const QString ref = spaces.ref({.id = QStringLiteral("r-") + name, .space = space,
                                        .path = QStringLiteral("/files/") + name + QStringLiteral(".jpg"),
                                        .type = FileType::Image, .status = status, .aspectRatio = aspect});
        spaces.card({.id = name, .space = space, .ref = ref, .group = std::move(group), .x = x, .y = y,
                     .displayMode = mode});
        return ref;
    }

    void storeViewport(const CanvasViewport &viewport)
    {
        SessionStore(db).setCanvasViewport(space, viewport.toStoredJson());
    }

    /// Cards and groups of every kind about the stored viewport (shifted and zoomed: the view shows canvas
    /// (1000, 500) to (1400, 800)), answering those that show as themselves there.
    struct MixedScene
    {
        QString open;
        QString straddling;
        QString upperLeft;
        QString upperRight;
        QString lower;
        QString preview;
    };
    MixedScene mixedScene()
    {
        storeViewport({-2000, -1000, 2});
        MixedScene scene;
        const QString collapsed =
            spaces.group({.space = space, .frame = QRectF(900, 400, 600, 500), .collapsed = true});
        scene.open = spaces.group({.space = space, .frame = QRectF(900, 400, 600, 500)});
        const QString insideCollapsed =
            spaces.group({.space = space, .parent = collapsed, .frame = QRectF(1000, 500, 300, 300)});
        const QString tiles = spaces.group({.space = space, .frame = QRectF(900, 400, 600, 500)});
        spaces.execute("UPDATE groups SET display_style = 'thumbnails' WHERE id = ?", {tiles});
        const QString calendar =
            spaces.group({.space = space, .kind = GroupRecord::Kind::Calendar, .frame = QRectF(900, 400, 600, 500)});

        scene.lower = card("lower", 1100, 700);
        scene.upperRight = card("upper-right", 1300, 520);
        scene.upperLeft = card("upper-left", 1050, 520, scene.open);
        // Its frame reaches into the view from above and from the left.
        scene.straddling = card("straddling", 900, 400);
        scene.preview = card("preview", 1390, 790, {}, FileRefRecord::Status::Ok, 1.5,
                             CardRecord::DisplayMode::Preview);
        card("outside", 1500, 520);
        card("touching", 1000 - 162, 600);
        card("hidden", 1100, 600, collapsed);
        card("nested-hidden", 1100, 610, insideCollapsed);
        card("tile", 1120, 600, tiles);
        card("lane", 1140, 600, calendar);
        card("missing", 1160, 600, {}, FileRefRecord::Status::Missing);
        card("trashed", 1180, 600, {}, FileRefRecord::Status::Trashed);
        return scene;
    }

    std::vector<ThumbnailsAhead::Card> ahead(QSizeF size = kAheadView)
    {
        return ThumbnailsAhead::read(db, space, StoredViewportRead::read(db, space).json, size);
    }

    static QStringList refIds(const std::vector<ThumbnailsAhead::Card> &cards)
    {
        QStringList ids;
        for (const ThumbnailsAhead::Card &card : cards)
            ids.append(card.refId);
        return ids;
    }

    /// The space opened as the application opens it: the snapshot and viewport read ahead, a coordinator on them
    /// and a view of `kAheadView` attached.
    struct Opened
    {
        std::shared_ptr<SessionCoordinator> coordinator;
        std::unique_ptr<CanvasView> view;
    };
    Opened open(const std::shared_ptr<ThumbnailCache> &cache)
    {
        PreparedWorkspaceCanvas prepared;
        prepared.database = db;
        prepared.sessionId = space;
        prepared.stamp = DatabaseStamp::read(*db);
        prepared.snapshot = SnapshotPublisher::loadSnapshot(db, space);
        prepared.storedViewport = StoredViewportRead::read(db, space);
        Opened opened;
        opened.coordinator =
            SessionCoordinator::create(db, space, QDateTime::currentDateTimeUtc(), {}, std::move(prepared));
        opened.view = std::make_unique<CanvasView>(cache);
        opened.view->resize(kAheadView.toSize());
        opened.coordinator->attach(opened.view->port());
        return opened;
    }

    std::shared_ptr<DatabaseQueue> db = DatabaseQueue::openInMemory();
    test::SpaceBuilder spaces{db};
    QString space;
};

// The cards under the stored viewport, in the order the view asks for them; those that do not show as themselves,
// or whose files are gone, are left to the view.
TEST_F(ThumbnailsAheadTest, ReadsTheCardsTheStoredViewportShowsInReadingOrder)
{
    const MixedScene scene = mixedScene();
    const std::vector<ThumbnailsAhead::Card> cards = ahead();
    EXPECT_EQ(refIds(cards), (QStringList{scene.straddling, scene.upperLeft, scene.upperRight, scene.lower,
                                          scene.preview}));
    ASSERT_FALSE(cards.empty());
    EXPECT_EQ(cards.back().thumbnailSize, CanvasLayout::thumbSize(1.5, CardRecord::DisplayMode::Preview));
    EXPECT_EQ(cards.back().path, QStringLiteral("/files/preview.jpg"));
}

/// What a snapshot draws at its own place over `window`: the cards that show as themselves there (loose, of a group
/// that is gone, or of open plain groups drawn as cards all the way up) and the groups drawn where they lie (loose,
/// or inside such a group) whose frames meet it.
struct DrawnThere
{
    QStringList cards;
    QStringList groups;
    friend bool operator==(const DrawnThere &, const DrawnThere &) = default;
    friend void PrintTo(const DrawnThere &drawn, std::ostream *out)
    {
        *out << "cards " << qPrintable(drawn.cards.join(u',')) << "; groups " << qPrintable(drawn.groups.join(u','));
    }
};
DrawnThere drawnThere(const CanvasSnapshot &snapshot, const QRectF &window)
{
    QHash<QString, const GroupRecord *> byId;
    for (const GroupRecord &group : snapshot.groups)
        byId.insert(group.id, &group);
    const auto showsCards = [&byId](std::optional<QString> id) {
        for (int steps = 0; id && byId.contains(*id); ++steps) {
            const GroupRecord *group = byId.value(*id);
            if (steps > byId.size() || group->kind != GroupRecord::Kind::Plain || group->collapsed
                || group->displayStyle != GroupRecord::DisplayStyle::Cards)
                return false;
            id = group->parentId;
        }
        return true;
    };
    DrawnThere drawn;
    for (const CardRecord &card : snapshot.cards) {
        const auto ref = snapshot.refsById.constFind(card.fileRefId);
        const std::optional<double> aspect = ref != snapshot.refsById.cend() ? ref->aspectRatio : std::nullopt;
        if (showsCards(card.groupId)
            && QRectF(QPointF(card.x, card.y), CanvasLayout::cardSize(aspect, card.displayMode)).intersects(window))
            drawn.cards.append(card.id);
    }
    for (const GroupRecord &group : snapshot.groups) {
        if (showsCards(group.parentId) && QRectF(group.x, group.y, group.w, group.h).intersects(window))
            drawn.groups.append(group.id);
    }
    drawn.cards.sort();
    drawn.groups.sort();
    return drawn;
}

// The window's part of the space draws there just what the whole snapshot draws there, each card and group as the
// whole snapshot has it: collapsed groups, tile grids and blocks with all their members; the pictures of its visible
// cards are the ones read ahead, which leaves out the members of the groups that draw them their own way.
TEST_F(ThumbnailsAheadTest, TheWindowsPartOfTheSpaceIsWhatTheWholeSnapshotShowsThere)
{
    const MixedScene scene = mixedScene();
    // A card whose group lies in another space draws loose.
    const QString elsewhere = spaces.group({.space = spaces.createSpace(), .frame = QRectF(0, 0, 100, 100)});
    card("strayed", 1200, 560, elsewhere);
    const QRectF visible = ThumbnailsAhead::visibleRect({-2000, -1000, 2}, kAheadView);
    const CanvasSnapshot window = SnapshotPublisher::loadWindowSnapshot(db, space, visible);
    const CanvasSnapshot whole = SnapshotPublisher::loadSnapshot(db, space);

    const DrawnThere drawn = drawnThere(window, visible);
    EXPECT_EQ(drawn, drawnThere(whole, visible));
    // The missing file's card shows as missing; the trashed one leaves, as it does from the whole snapshot.
    EXPECT_EQ(drawn.cards,
              (QStringList{"lower", "missing", "preview", "straddling", "strayed", "upper-left", "upper-right"}));
    EXPECT_EQ(drawn.groups.size(), 4);

    QStringList cardIds;
    for (const CardRecord &record : window.cards) {
        cardIds.append(record.id);
        const auto same = std::find_if(whole.cards.cbegin(), whole.cards.cend(),
                                       [&](const CardRecord &other) { return other.id == record.id; });
        ASSERT_NE(same, whole.cards.cend()) << qPrintable(record.id);
        EXPECT_EQ(record, *same) << qPrintable(record.id);
        EXPECT_EQ(window.refsById.value(record.fileRefId), whole.refsById.value(record.fileRefId));
        EXPECT_EQ(window.spaceCountByRefId.value(record.fileRefId, -1), 1);
    }
    cardIds.sort();
    // What the collapsed group, its inner group, the tiles and the calendar draw rests on all their members.
    EXPECT_EQ(cardIds, (QStringList{"hidden", "lane", "lower", "missing", "nested-hidden", "preview", "straddling",
                                    "strayed", "tile", "upper-left", "upper-right"}));
    EXPECT_EQ(window.refsById.size(), cardIds.size());
    QStringList groupIds;
    for (const GroupRecord &group : window.groups) {
        groupIds.append(group.id);
        const auto same = std::find_if(whole.groups.cbegin(), whole.groups.cend(),
                                       [&](const GroupRecord &other) { return other.id == group.id; });
        ASSERT_NE(same, whole.groups.cend()) << qPrintable(group.id);
        EXPECT_EQ(group, *same) << qPrintable(group.id);
    }
    EXPECT_EQ(groupIds.size(), 5);
    EXPECT_TRUE(groupIds.contains(scene.open));

    EXPECT_EQ(ThumbnailsAhead::shownBy(window, visible), ahead());
    EXPECT_EQ(ThumbnailsAhead::shownBy(whole, visible), ahead());
    EXPECT_EQ(refIds(ahead()), (QStringList{scene.straddling, scene.upperLeft, scene.upperRight,
                                            QStringLiteral("r-strayed"), scene.lower, scene.preview}));
    EXPECT_TRUE(SnapshotPublisher::loadWindowSnapshot(db, space, QRectF()).cards.isEmpty());
}

// A card in the window keeps every group around it, however far their frames reach, and every group inside those,
// each with all its cards: a group draws its count, a collapsed face or tiles from all of them. A group the window
// meets is kept without a card in the window, a collapsed one too; one it does not meet is not, nor is a group it
// meets that is hidden inside a collapsed group outside it.
TEST_F(ThumbnailsAheadTest, TheWindowKeepsTheGroupsAroundItsCardsWithAllTheirMembers)
{
    const QString outer = spaces.group({.space = space, .frame = QRectF(-5000, -5000, 100, 100)});
    const QString inner = spaces.group({.space = space, .parent = outer, .frame = QRectF(0, 0, 400, 300)});
    const QString innerCollapsed =
        spaces.group({.space = space, .parent = inner, .frame = QRectF(3000, 3000, 100, 100), .collapsed = true});
    const QString emptyInWindow = spaces.group({.space = space, .frame = QRectF(500, 300, 100, 100)});
    spaces.group({.space = space, .frame = QRectF(5000, 5000, 100, 100)});
    const QString collapsed = spaces.group({.space = space, .frame = QRectF(600, 0, 100, 100), .collapsed = true});
    const QString folded = spaces.group({.space = space, .parent = collapsed, .frame = QRectF(600, 0, 100, 100)});
    const QString farCollapsed =
        spaces.group({.space = space, .frame = QRectF(6000, 0, 100, 100), .collapsed = true});
    spaces.group({.space = space, .parent = farCollapsed, .frame = QRectF(700, 400, 50, 50)});
    card("inside", 20, 20, inner);
    card("inner-far", 4000, 4000, inner);
    card("outer-far", -4000, -4000, outer);
    card("folded-far", 3000, 3000, innerCollapsed);
    card("folded-trashed", 3000, 3000, innerCollapsed, FileRefRecord::Status::Trashed);
    card("loose-far", 4000, 0);
    card("collapsed-member", 610, 10, collapsed);

    const CanvasSnapshot window =
        SnapshotPublisher::loadWindowSnapshot(db, space, ThumbnailsAhead::visibleRect({}, kAheadView));
    QStringList groupIds;
    for (const GroupRecord &group : window.groups)
        groupIds.append(group.id);
    groupIds.sort();
    QStringList expected{outer, inner, innerCollapsed, emptyInWindow, collapsed, folded};
    expected.sort();
    EXPECT_EQ(groupIds, expected);
    QStringList cardIds;
    for (const CardRecord &record : window.cards)
        cardIds.append(record.id);
    cardIds.sort();
    EXPECT_EQ(cardIds, (QStringList{"collapsed-member", "folded-far", "inner-far", "inside", "outer-far"}));
    EXPECT_FALSE(window.refsById.contains(QStringLiteral("r-folded-trashed")));
    EXPECT_EQ(window.refsById.size(), 5);
}

// A view that draws the window's part shows its visible cards where the opened space's view shows them.
TEST_F(ThumbnailsAheadTest, TheWindowsPartDrawsItsCardsWhereTheOpenedViewDoes)
{
    storeViewport({-300, -200, 0.75});
    const QString group = spaces.group({.space = space, .frame = QRectF(350, 250, 700, 500)});
    for (int i = 0; i < 40; ++i)
        card(QStringLiteral("c%1").arg(i), (i % 8) * 180.0, (i / 8) * 170.0, i % 5 == 0 ? std::optional(group)
                                                                                        : std::nullopt,
             FileRefRecord::Status::Ok, i % 3 == 0 ? std::optional<double>() : std::optional<double>(0.7 + i * 0.04));

    const auto cache = std::make_shared<ThumbnailCache>(ThumbnailCache::defaultBudgetBytes,
                                                        std::make_shared<test::FakeThumbnailGenerator>());
    CanvasView preview(cache);
    preview.resize(kAheadView.toSize());
    preview.setViewport(0.75, QPointF(-300, -200));
    const QRectF visible = preview.visibleCanvasRect();
    preview.apply(SnapshotPublisher::loadWindowSnapshot(db, space, visible), {}, {}, false);
    const Opened opened = open(cache);
    ASSERT_EQ(opened.view->visibleCanvasRect(), visible);

    const auto visibleFrames = [&visible](const CanvasView &view) {
        QHash<QString, QRectF> frames;
        for (const QString &id : view.attachedCardIds()) {
            const QRectF frame = view.cardLayer(id)->modelFrame();
            if (frame.intersects(visible))
                frames.insert(id, frame);
        }
        return frames;
    };
    const QHash<QString, QRectF> previewFrames = visibleFrames(preview);
    EXPECT_GT(previewFrames.size(), 10);
    EXPECT_EQ(previewFrames, visibleFrames(*opened.view));
    // The group the window meets is framed as the opened view frames it.
    ASSERT_TRUE(preview.groupLayer(group));
    ASSERT_TRUE(opened.view->groupLayer(group));
    EXPECT_EQ(preview.groupLayer(group)->modelFrame(), opened.view->groupLayer(group)->modelFrame());
}

// Without a stored viewport, or with one that does not decode, the view keeps its own and so does the read; a view
// with no size shows nothing.
TEST_F(ThumbnailsAheadTest, WithoutAUsableViewportReadsWhatTheViewsOwnShows)
{
    const QString near = card("near", 10, 10);
    card("far", 5000, 10);
    EXPECT_EQ(refIds(ahead()), QStringList{near});
    spaces.execute("UPDATE sessions SET canvas_viewport = '{\"scale\": \"big\"}' WHERE id = ?", {space});
    EXPECT_EQ(refIds(ahead()), QStringList{near});
    EXPECT_TRUE(ahead(QSizeF(0, 600)).empty());
}

// The pictures asked for ahead are the ones the view asks for first as it opens: its first requests, in order, are
// the visible cards, and the generator made each of them once.
TEST_F(ThumbnailsAheadTest, TheViewsFirstRequestsAreTheCardsReadAhead)
{
    storeViewport({-3000, -2000, 1});
    for (int row = 0; row < 12; ++row) {
        for (int column = 0; column < 12; ++column)
            card(QStringLiteral("c%1_%2").arg(row).arg(column), column * 200.0 + 2600, row * 170.0 + 1600);
    }
    // Cards at the canvas origin, which a view shows before its viewport is put back.
    card("origin-a", 0, 0);
    card("origin-b", 200, 0);

    const auto generator = std::make_shared<test::FakeThumbnailGenerator>();
    const auto cache = std::make_shared<ThumbnailCache>(ThumbnailCache::defaultBudgetBytes, generator);
    const std::vector<ThumbnailsAhead::Card> cards = ahead();
    ASSERT_GT(cards.size(), 10u);
    ThumbnailsAhead requests(cache);
    requests.request(cards, 1);
    ASSERT_EQ(generator->calls.size(), cards.size());
    for (size_t i = 0; i < cards.size(); ++i) {
        EXPECT_EQ(generator->calls[i].request.path, cards[i].path);
        EXPECT_EQ(generator->calls[i].request.currentPriority(), ThumbnailPriority::Visible);
    }

    const Opened opened = open(cache);
    const QStringList log = opened.view->thumbnailRequestLog();
    ASSERT_GE(log.size(), qsizetype(cards.size()));
    EXPECT_EQ(log.mid(0, qsizetype(cards.size())), refIds(cards));
    EXPECT_FALSE(log.contains(QStringLiteral("r-origin-a")));
    // The visible cards joined the pictures asked for ahead; only the margin's are new.
    const QRectF visible = opened.view->visibleCanvasRect();
    for (qsizetype i = qsizetype(cards.size()); i < log.size(); ++i) {
        const CardLayer *layer = opened.view->cardLayer(log[i].mid(2));
        ASSERT_TRUE(layer) << qPrintable(log[i]);
        EXPECT_FALSE(layer->modelFrame().intersects(visible)) << qPrintable(log[i]);
    }
    EXPECT_EQ(generator->calls.size(), size_t(log.size()));
}

// What the view shows is the same with the pictures asked for ahead as without: the same cards attached at the same
// frames, with the same thumbnails, and the same requests made.
TEST_F(ThumbnailsAheadTest, TheOpenedViewEqualsAPlainOpen)
{
    storeViewport({-400, -300, 0.5});
    for (int i = 0; i < 60; ++i)
        card(QStringLiteral("c%1").arg(i), (i % 10) * 190.0, (i / 10) * 180.0, {}, FileRefRecord::Status::Ok,
             i % 3 == 0 ? std::optional<double>() : std::optional<double>(0.6 + i * 0.05));

    const auto answerAll = [](test::FakeThumbnailGenerator &generator, size_t &answered) {
        for (; answered < generator.calls.size(); ++answered)
            generator.answer(answered, test::picture(8, int(answered % 7) + 4));
        test::deliverPending();
    };
    struct Shown
    {
        QStringList attached;
        QHash<QString, QRectF> frames;
        QHash<QString, bool> thumbnails;
        QStringList requests;
    };
    const auto shown = [](const CanvasView &view) {
        Shown result;
        result.attached = QStringList(view.attachedCardIds().cbegin(), view.attachedCardIds().cend());
        result.attached.sort();
        for (const QString &id : std::as_const(result.attached)) {
            result.frames.insert(id, view.cardLayer(id)->modelFrame());
            result.thumbnails.insert(id, view.cardLayer(id)->hasThumbnail());
        }
        result.requests = view.thumbnailRequestLog();
        return result;
    };

    const auto plainGenerator = std::make_shared<test::FakeThumbnailGenerator>();
    const auto plainCache = std::make_shared<ThumbnailCache>(ThumbnailCache::defaultBudgetBytes, plainGenerator);
    size_t plainAnswered = 0;
    const Opened plain = open(plainCache);
    answerAll(*plainGenerator, plainAnswered);
    const Shown plainShown = shown(*plain.view);

    const auto aheadGenerator = std::make_shared<test::FakeThumbnailGenerator>();
    const auto aheadCache = std::make_shared<ThumbnailCache>(ThumbnailCache::defaultBudgetBytes, aheadGenerator);
    ThumbnailsAhead requests(aheadCache);
    requests.request(ahead(), 1);
    ASSERT_FALSE(aheadGenerator->calls.empty());
    size_t aheadAnswered = 0;
    answerAll(*aheadGenerator, aheadAnswered);
    EXPECT_EQ(requests.waitingCount(), 0);
    const Opened withAhead = open(aheadCache);
    answerAll(*aheadGenerator, aheadAnswered);
    const Shown aheadShown = shown(*withAhead.view);

    EXPECT_FALSE(plainShown.attached.isEmpty());
    EXPECT_EQ(aheadShown.attached, plainShown.attached);
    EXPECT_EQ(aheadShown.frames, plainShown.frames);
    EXPECT_EQ(aheadShown.thumbnails, plainShown.thumbnails);
    EXPECT_EQ(aheadShown.requests, plainShown.requests);
    EXPECT_EQ(aheadGenerator->calls.size(), plainGenerator->calls.size()) << "no picture is made twice";
}

// Releasing withdraws the requests still waiting, except where the view asked for the same picture meanwhile.
TEST_F(ThumbnailsAheadTest, ReleaseWithdrawsOnlyWhatNobodyElseWaitsFor)
{
    const auto generator = std::make_shared<test::FakeThumbnailGenerator>();
    const auto cache = std::make_shared<ThumbnailCache>(ThumbnailCache::defaultBudgetBytes, generator);
    const QSizeF size = CanvasLayout::thumbSize(1.5, CardRecord::DisplayMode::Normal);
    ThumbnailsAhead requests(cache);
    requests.request({{"r-a", "/files/a.jpg", size}, {"r-b", "/files/b.jpg", size}, {"r-c", "/files/c.jpg", size}},
                     2);
    ASSERT_EQ(generator->calls.size(), 3u);
    generator->answer(0, test::picture(4, 4));
    test::deliverPending();
    EXPECT_EQ(requests.waitingCount(), 2);
    EXPECT_TRUE(cache->cached("r-a", size).has_value());

    bool viewAnswered = false;
    cache->thumbnail("r-b", "/files/b.jpg", size, 2, [&](std::optional<QImage> image) { viewAnswered = image.has_value(); },
                     ThumbnailPriority::Visible);
    requests.release();
    EXPECT_EQ(requests.waitingCount(), 0);
    EXPECT_FALSE(generator->calls[1].request.isWithdrawn());
    EXPECT_TRUE(generator->calls[2].request.isWithdrawn());
    generator->answer(1, test::picture(4, 4));
    test::deliverPending();
    EXPECT_TRUE(viewAnswered);
}

} // namespace
} // namespace zelvo
