#include "kit/canvas_view/canvas_view.h"

#include "kit/canvas_model/canvas_record_changes.h"
#include "kit/canvas_model/canvas_view_port.h"
#include "kit/canvas_view/animation_driver.h"
#include "kit/canvas_view/association_edge_board.h"
#include "kit/canvas_view/association_edge_layer.h"
#include "kit/canvas_view/canvas_controller.h"
#include "kit/canvas_view/canvas_attach_preparation.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/group_layer.h"
#include "kit/canvas_view/thumbnail_cache.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/database/database_stamp.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "tests/kit/canvas_view/canvas_view_fixtures.h"
#include "tests/kit/canvas_view/thumbnail_fake_generator.h"
#include "tests/kit/coordinator/coordinator_fixture.h"
#include "tests/kit/coordinator/view_link_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string_view>
#include <vector>

#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QTest>

namespace zelvo {
namespace {

using testing_canvas_view::fileRef;
using testing_canvas_view::ManualDriver;
using MemberKind = CanvasView::CollapsedMemberKind;
using Entry = CanvasView::CollapsedMemberTransitionEntry;

/// A space built in a few lines: groups and the cards in them.
struct ApplySpace
{
    CanvasSnapshot snapshot;

    ApplySpace &group(const QString &id, QRectF frame, GroupRecord::Kind kind = GroupRecord::Kind::Plain,
                 bool collapsed = false)
    {
        GroupRecord record;
        record.id = id;
        record.x = frame.x();
        record.y = frame.y();
        record.w = frame.width();
        record.h = frame.height();
        record.kind = kind;
        record.collapsed = collapsed;
        snapshot.groups.append(record);
        return *this;
    }
    ApplySpace &card(const QString &id, double x, double y, std::optional<QString> groupId = {},
                FileRefRecord::Status status = FileRefRecord::Status::Ok)
    {
        CardRecord record;
        record.id = id;
        record.x = x;
        record.y = y;
        record.groupId = std::move(groupId);
        record.fileRefId = "r-" + id;
        snapshot.cards.append(record);
        snapshot.refsById.insert(record.fileRefId, fileRef(record.fileRefId, "/tmp/" + id + ".txt", FileType::Doc,
                                                           status));
        return *this;
    }
    GroupRecord &groupAt(const QString &id)
    {
        return *std::find_if(snapshot.groups.begin(), snapshot.groups.end(),
                             [&](const GroupRecord &g) { return g.id == id; });
    }
    CardRecord &cardAt(const QString &id)
    {
        return *std::find_if(snapshot.cards.begin(), snapshot.cards.end(),
                             [&](const CardRecord &c) { return c.id == id; });
    }
    ApplySpace &collapse(const QString &id, bool collapsed)
    {
        for (GroupRecord &record : snapshot.groups) {
            if (record.id == id)
                record.collapsed = collapsed;
        }
        return *this;
    }
};

class CanvasViewApplyTest : public ::testing::Test
{
protected:
    CanvasViewApplyTest() { view.resize(800, 600); }

    void settle()
    {
        manual.clock->advance(2);
        manual.driver.tick();
        view.updateCardLayerAttachments();
    }

    ManualDriver manual;
    std::shared_ptr<test::FakeThumbnailGenerator> generator = std::make_shared<test::FakeThumbnailGenerator>();
    std::shared_ptr<ThumbnailCache> cache =
        std::make_shared<ThumbnailCache>(ThumbnailCache::defaultBudgetBytes, generator);
    CanvasView view{cache, &manual.driver};
};

TEST_F(CanvasViewApplyTest, CollapseSendsMembersIntoTheBoxAndExpandBringsThemBack)
{
    ApplySpace space;
    space.group("g", QRectF(100, 100, 500, 300)).card("a", 120, 150, "g").card("b", 300, 150, "g").card("loose", 0, 0);
    view.apply(space.snapshot, {}, {}, false);
    ASSERT_TRUE(view.attachedCardIds().contains("a"));

    space.collapse("g", true);
    view.apply(space.snapshot, {}, {}, true);
    // The box is the collapsed face at the group's origin; its centre is the face's.
    const QPointF center(100 + 81, 100 + 73);
    EXPECT_EQ(view.collapsedMemberTransitionLog(),
              (QList<Entry>{{"a", "g", MemberKind::Collapse, center}, {"b", "g", MemberKind::Collapse, center}}));
    EXPECT_EQ(view.groupLayer("g")->modelFrame(), QRectF(100, 100, 162, 146));
    EXPECT_TRUE(view.attachedCardIds().contains("a")); // still flying into the box
    settle();
    EXPECT_TRUE(view.cardLayer("a")->isHidden());
    EXPECT_FALSE(view.attachedCardIds().contains("a"));
    EXPECT_TRUE(view.attachedCardIds().contains("loose"));

    space.collapse("g", false);
    view.apply(space.snapshot, {}, {}, true);
    EXPECT_EQ(view.collapsedMemberTransitionLog(),
              (QList<Entry>{{"a", "g", MemberKind::Expand, center}, {"b", "g", MemberKind::Expand, center}}));
    settle();
    EXPECT_FALSE(view.cardLayer("a")->isHidden());
    EXPECT_TRUE(view.attachedCardIds().contains("a"));
}

TEST_F(CanvasViewApplyTest, CardsInTheSceneAreTheShownNearOnesAndThoseStillAnimating)
{
    ApplySpace space;
    space.group("g", QRectF(100, 100, 400, 300), GroupRecord::Kind::Plain, true)
        .card("inside", 120, 150, "g")
        .card("near", 600, 100)
        .card("mover", 600, 300)
        .card("far", 30000, 30000);
    view.apply(space.snapshot, {}, {}, false);
    const auto attached = [&] {
        QStringList ids = view.attachedCardIds().values();
        ids.sort();
        return ids;
    };
    EXPECT_EQ(attached(), (QStringList{"mover", "near"}));

    // A card moved far off stays in the scene while it flies there, and leaves it once it has arrived.
    space.cardAt("mover").x = 30000;
    view.apply(space.snapshot, {}, {}, true);
    EXPECT_EQ(attached(), (QStringList{"mover", "near"}));
    settle();
    EXPECT_EQ(attached(), (QStringList{"near"}));

    // One coming from far off joins it at once and stays; one moved off without animating leaves at once.
    space.cardAt("far").x = 700;
    space.cardAt("far").y = 200;
    view.apply(space.snapshot, {}, {}, true);
    EXPECT_EQ(attached(), (QStringList{"far", "near"}));
    space.cardAt("near").x = -30000;
    view.apply(space.snapshot, {}, {}, false);
    settle();
    EXPECT_EQ(attached(), (QStringList{"far"}));
}

TEST_F(CanvasViewApplyTest, ReducedMotionKeepsMemberTransitionsButNoOtherAnimation)
{
    view.reduceMotionOverride = true;
    ApplySpace space;
    space.group("g", QRectF(0, 0, 400, 300)).card("a", 10, 50, "g").card("m", 500, 0);
    view.apply(space.snapshot, {}, {}, false);
    space.collapse("g", true);
    space.snapshot.cards[1].x = 600;
    view.apply(space.snapshot, {}, {}, true);
    EXPECT_EQ(view.transitionLog(), (QList<CanvasView::Transition>{{"a", CanvasView::TransitionKind::Instant},
                                                                  {"m", CanvasView::TransitionKind::Instant}}));
    ASSERT_EQ(view.collapsedMemberTransitionLog().size(), 1);
    // The member only fades, quickly.
    EXPECT_EQ(view.cardLayer("a")->animationKeys(), QStringList{"opacity"});
    EXPECT_FALSE(view.cardLayer("m")->hasAnimations());
}

TEST_F(CanvasViewApplyTest, WrappingGroupIsDrawnAroundItsChildAndItsCards)
{
    ApplySpace space;
    space.group("p", QRectF(0, 0, 10, 10)).group("c", QRectF(100, 100, 200, 100)).card("x", 400, 300, "p");
    space.snapshot.groups[1].parentId = QStringLiteral("p");
    view.apply(space.snapshot, {}, {}, false);
    EXPECT_EQ(view.groupLayer("p")->modelFrame(), QRectF(88, 57, 486, 401));
    EXPECT_EQ(view.groupLayer("c")->modelFrame(), QRectF(100, 100, 200, 100));
}

TEST_F(CanvasViewApplyTest, CollapsedPlainGroupsAskForPreviewsAndMissingFilesDoNot)
{
    ApplySpace space;
    space.group("g", QRectF(0, 0, 400, 300), GroupRecord::Kind::Plain, true)
        .card("a", 10, 40, "g")
        .card("gone", 20, 40, "g", FileRefRecord::Status::Missing)
        .group("f", QRectF(1000, 0, 400, 300), GroupRecord::Kind::Flow, true)
        .card("inFlow", 1010, 40, "f");
    view.apply(space.snapshot, {}, {}, false);
    // Hidden members are not attached, so every request that went out is a preview slot's.
    ASSERT_EQ(generator->calls.size(), 1u);
    EXPECT_EQ(generator->calls[0].request.path, QStringLiteral("/tmp/a.txt"));
    EXPECT_EQ(generator->calls[0].request.size, QSizeF(67, 44));
    EXPECT_EQ(view.groupLayer("g")->collapsedThumbnailRefIds(), (QStringList{"r-a", "r-gone"}));
    EXPECT_TRUE(view.groupLayer("f")->collapsedThumbnailRefIds().isEmpty());

    // An answer for a slot whose previews were recomputed meanwhile is dropped.
    space.snapshot.cards.removeFirst();
    view.apply(space.snapshot, {}, {}, false);
    generator->answer(0, test::picture(4, 4));
    test::deliverPending();
    EXPECT_EQ(view.groupLayer("g")->collapsedThumbnailRefIds(), QStringList{"r-gone"});
    EXPECT_FALSE(view.groupLayer("g")->collapsedThumbnailPending()[0]);
}

TEST_F(CanvasViewApplyTest, CullingAsksTheIndexAndFollowsMovedCards)
{
    ApplySpace space;
    space.card("near", 0, 0).card("far", 5000, 5000);
    view.apply(space.snapshot, {}, {}, false);
    EXPECT_EQ(view.attachedCardIds(), QSet<QString>{"near"});
    const std::optional<CanvasView::CullKey> key = view.lastCullKey();
    view.updateCardLayerAttachments();
    EXPECT_EQ(view.lastCullKey(), key);

    // A drag moves cards without rebuilding the index: one change per moved card.
    const quint64 generation = view.spatialIndex().generation;
    view.moveCardLayers({{"far", QPointF(300, 300)}, {"near", QPointF(-2000, 0)}});
    EXPECT_EQ(view.spatialIndex().generation, generation + 2);
    EXPECT_EQ(view.attachedCardIds(), QSet<QString>{"far"});
    EXPECT_EQ(view.thumbnailRequestLog(), (QStringList{"r-near", "r-far"}));

    // During a viewport flight both ends stay attached.
    view.setViewportTransitionStartRect(QRectF(-2000, 0, 100, 100));
    EXPECT_EQ(view.attachedCardIds(), (QSet<QString>{"far", "near"}));
    view.setViewportTransitionStartRect(std::nullopt);
    EXPECT_EQ(view.attachedCardIds(), QSet<QString>{"far"});
}

TEST_F(CanvasViewApplyTest, ASnapshotWithOneCardMovedKeepsTheOtherCardsDrawnFaces)
{
    // Cards without links or other placements: each snapshot tells them their counts again, which changes nothing
    // they draw, so their drawn faces must stay.
    ApplySpace space;
    space.card("a", 0, 0).card("b", 200, 0).card("c", 400, 0);
    view.apply(space.snapshot, {}, {}, false);
    settle();
    QHash<QString, quint64> generations;
    for (const QString &id : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
        ASSERT_NE(view.cardLayer(id), nullptr) << id.toStdString();
        generations.insert(id, view.cardLayer(id)->contentGeneration());
    }

    space.snapshot.cards[0].x = 40;
    space.snapshot.cards[0].zOrder = 9;
    view.apply(space.snapshot, {}, {}, false);
    settle();

    for (const QString &id : {QStringLiteral("b"), QStringLiteral("c")})
        EXPECT_EQ(view.cardLayer(id)->contentGeneration(), generations.value(id)) << id.toStdString();
}

TEST_F(CanvasViewApplyTest, PreparedLayersAreBuiltOnlyForNewCardsAndAdoptedByTheNextApply)
{
    ApplySpace space;
    space.card("old", 0, 0);
    view.apply(space.snapshot, {}, {}, false);
    space.card("new", 200, 0).card("far", 9000, 0);
    space.snapshot.cards.append(CardRecord{});
    space.snapshot.cards.last().id = "noRef";
    space.snapshot.cards.last().fileRefId = "unknown";

    int asked = 0;
    std::optional<CanvasView::PreparedCardLayers> result;
    view.prepareNewCardLayers(space.snapshot, true, QRectF(0, 0, 800, 600), [&] { return ++asked > 0; },
                              [&](CanvasView::PreparedCardLayers layers) { result = std::move(layers); });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(QSet<QString>(result->keyBegin(), result->keyEnd()), (QSet<QString>{"new", "far"}));
    EXPECT_EQ(asked, 3); // every card that needed a layer, the one without a file included
    EXPECT_EQ((*result)["new"]->title(), QStringLiteral("new.txt"));

    const CardLayer *prepared = (*result)["new"].get();
    view.apply(space.snapshot, {}, {}, false, *result);
    EXPECT_EQ(view.cardLayer("new"), prepared);
}

TEST_F(CanvasViewApplyTest, PreparationThatIsNoLongerWantedYieldsNothing)
{
    ApplySpace space;
    space.card("a", 0, 0).card("b", 10, 0);
    int asked = 0;
    std::optional<CanvasView::PreparedCardLayers> result;
    view.prepareNewCardLayers(space.snapshot, false, std::nullopt, [&] { return ++asked < 1; },
                              [&](CanvasView::PreparedCardLayers layers) { result = std::move(layers); });
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->isEmpty());
    EXPECT_EQ(asked, 1);
}

TEST(CanvasViewPreparationSlicesTest, WorkIsSlicedAndCanBeAbandonedBetweenSlices)
{
    // Each read moves 3 ms, so every card fills a slice of its own.
    AnimationDriver driver(std::make_shared<testing_canvas_view::SteppingClock>(0.003));
    CanvasView view(std::make_shared<ThumbnailCache>(), &driver);
    ApplySpace space;
    for (int i = 0; i < 6; ++i)
        space.card(QStringLiteral("c%1").arg(i), i * 10, 0);

    std::optional<CanvasView::PreparedCardLayers> whole;
    view.prepareNewCardLayers(space.snapshot, false, std::nullopt, [] { return true; },
                              [&](CanvasView::PreparedCardLayers layers) { whole = std::move(layers); });
    EXPECT_FALSE(whole.has_value()); // the first slice ended before the last card
    ASSERT_TRUE(QTest::qWaitFor([&] { return whole.has_value(); }, 60000));
    EXPECT_EQ(whole->size(), 6);

    int asked = 0;
    std::optional<CanvasView::PreparedCardLayers> abandoned;
    view.prepareNewCardLayers(space.snapshot, false, std::nullopt, [&] { return ++asked < 4; },
                              [&](CanvasView::PreparedCardLayers layers) { abandoned = std::move(layers); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return abandoned.has_value(); }, 60000));
    EXPECT_TRUE(abandoned->isEmpty());
}

TEST_F(CanvasViewApplyTest, ParkedLayerComingBackTakesItsCachedThumbnailWithoutARequest)
{
    ApplySpace space;
    space.card("a", 0, 0);
    view.apply(space.snapshot, {}, {}, false);
    ASSERT_EQ(generator->calls.size(), 1u);
    generator->answer(0, test::picture(8, 8));
    test::deliverPending();
    ASSERT_TRUE(view.cardLayer("a")->hasThumbnail());

    const CanvasView::PreparedCardLayers parked = view.takeLayersForParking();
    CanvasView again(cache, &manual.driver);
    again.resize(800, 600);
    again.apply(space.snapshot, {}, {}, false, parked);
    EXPECT_EQ(again.cardLayer("a"), parked.value("a").get());
    EXPECT_TRUE(again.thumbnailRequestLog().isEmpty());
    EXPECT_EQ(generator->calls.size(), 1u);
}

TEST_F(CanvasViewApplyTest, PaletteSwitchRedrawsLayersInTheNewLook)
{
    ApplySpace space;
    space.group("g", QRectF(0, 0, 400, 300)).card("a", 10, 50, "g");
    QPalette light;
    light.setColor(QPalette::Window, Qt::white);
    view.setPalette(light);
    view.apply(space.snapshot, {}, {}, false);
    ASSERT_EQ(view.cardLayer("a")->renderedAppearance(), Appearance::Light);

    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    view.setPalette(dark);
    EXPECT_EQ(view.effectiveAppearance(), Appearance::Dark);
    EXPECT_EQ(view.cardLayer("a")->renderedAppearance(), Appearance::Dark);
    EXPECT_FALSE(view.cardLayer("a")->hasAnimations());
}

class CanvasViewPortTest : public test::CoordinatorFixture
{
protected:
    /// More loose cards than an opening builds at once, in rows; the last one's card and file.
    std::pair<QString, QString> addManyCards()
    {
        const int cards = CanvasView::layersBuiltAtOnce + 44;
        QString farCard, farRef;
        for (int i = 0; i < cards; ++i) {
            farRef = addRef(QStringLiteral("/s/%1.txt").arg(i));
            farCard = addCard(farRef, {}, (i % 20) * 200.0, (i / 20) * 180.0);
        }
        return {farCard, farRef};
    }
};

TEST_F(CanvasViewPortTest, CoordinatorDrawsThroughTheViewsPort)
{
    const QString ref = addRef("/s/a.txt");
    const QString card = addCard(ref, {}, 40, 60);
    const auto coordinator = open();
    CanvasView view(std::make_shared<ThumbnailCache>());
    view.resize(800, 600);
    ViewLinkTesting::setCanvasView(coordinator->viewLink(), view.port());
    coordinator->publisher().rebuild(RebuildReason::PositionOnly);
    ASSERT_TRUE(view.currentSnapshot().has_value());
    ASSERT_NE(view.cardLayer(card), nullptr);
    EXPECT_EQ(view.cardLayer(card)->position(), QPointF(40, 60));
    EXPECT_TRUE(view.attachedCardIds().contains(card));

    coordinator->selection().selectAssociationId(QStringLiteral("A"));
    EXPECT_EQ(view.selectedAssociationId(), QStringLiteral("A"));
}


// A file reveal that waits for a view (a search hit opening another space) finds its card when the view attaches,
// though the card lies far from the viewport and its layer is among those the opening leaves for later.
TEST_F(CanvasViewPortTest, ARevealWaitingForTheViewFindsACardWhoseLayerWaits)
{
    const auto [farCard, farRef] = addManyCards();
    const auto coordinator = open();
    coordinator->viewRequests().revealFileOnCanvas(farRef);
    CanvasView view(std::make_shared<ThumbnailCache>());
    view.resize(800, 600);

    coordinator->attach(view.port());

    ASSERT_GT(view.pendingCardLayerCount(), 0) << "the opening built every layer at once";
    EXPECT_EQ(coordinator->selection().selectedCardIds(), QSet<QString>{farCard});
    ASSERT_NE(view.cardLayer(farCard), nullptr);
    EXPECT_TRUE(view.visibleCanvasRect().contains(view.cardLayer(farCard)->modelFrame().center()));
}

/// The order of a stacking's layers and islands from the bottom up ("card:" or "group:" and the id, those of one
/// depth or island together), and whether the overlay lies above all of them.
struct StackingOrder
{
    QList<QStringList> depths;
    QList<QStringList> islands;
    bool overlayOnTop = true;
    friend bool operator==(const StackingOrder &, const StackingOrder &) = default;

    static StackingOrder of(const CanvasZIslandLayout &layout)
    {
        StackingOrder order;
        QMap<double, QStringList> byDepth;
        QMap<int, QStringList> byRank;
        for (auto it = layout.cardZPositions.cbegin(); it != layout.cardZPositions.cend(); ++it) {
            byDepth[*it].append("card:" + it.key());
            byRank[layout.cardIslandRanks.value(it.key(), -1)].append("card:" + it.key());
            order.overlayOnTop = order.overlayOnTop && *it < layout.transientOverlayZPosition;
        }
        for (auto it = layout.groupZPositions.cbegin(); it != layout.groupZPositions.cend(); ++it) {
            byDepth[*it].append("group:" + it.key());
            byRank[layout.groupIslandRanks.value(it.key(), -1)].append("group:" + it.key());
            order.overlayOnTop = order.overlayOnTop && *it < layout.transientOverlayZPosition;
        }
        for (QStringList &layers : byDepth) {
            layers.sort();
            order.depths.append(layers);
        }
        for (QStringList &layers : byRank) {
            layers.sort();
            order.islands.append(layers);
        }
        return order;
    }
};

/// What a view shows of a space, item by item: enough to tell two views apart wherever a person could.
struct ShownScene
{
    struct Card
    {
        QPointF position;
        QSizeF bounds;
        qreal z = 0;
        bool hidden = false;
        bool attached = false;
        QString title;
        CardRecord::DisplayMode displayMode{};
        bool tile = false;
        bool pending = false;
        int associationCount = 0;
        int spaceCount = 0;
        float statusOpacity = 0;
        bool referenceGlyph = false;
        friend bool operator==(const Card &, const Card &) = default;
    };
    struct Group
    {
        QRectF frame;
        qreal z = 0;
        bool hidden = false;
        bool collapsed = false;
        int pendingMoves = 0;
        friend bool operator==(const Group &, const Group &) = default;
    };
    struct Edge
    {
        bool hidden = false;
        qreal z = 0;
        friend bool operator==(const Edge &, const Edge &) = default;
    };
    QMap<QString, Card> cards;
    QMap<QString, Group> groups;
    QMap<QString, Edge> edges;
    /// The cards whose layers hits, the selection and the edges reach.
    QStringList hitCards;
    /// The loose cards' label: shown, its text and where it stands.
    struct GhostLabel
    {
        bool visible = false;
        QString text;
        QPointF position;
        friend bool operator==(const GhostLabel &, const GhostLabel &) = default;
    };
    GhostLabel ghostLabel;
    QImage picture;
    friend bool operator==(const ShownScene &, const ShownScene &) = default;

    /// Depths compare by where they stand among the scene's: a view that followed edits may space its islands
    /// otherwise than one made anew, and still stack every layer alike. Ranked again after layers are left out.
    void rankDepths()
    {
        std::vector<qreal> depths;
        for (const Card &card : std::as_const(cards))
            depths.push_back(card.z);
        for (const Group &group : std::as_const(groups))
            depths.push_back(group.z);
        for (const Edge &edge : std::as_const(edges))
            depths.push_back(edge.z);
        std::sort(depths.begin(), depths.end());
        depths.erase(std::unique(depths.begin(), depths.end()), depths.end());
        const auto place = [&](qreal z) { return qreal(std::lower_bound(depths.begin(), depths.end(), z) - depths.begin()); };
        for (Card &card : cards)
            card.z = place(card.z);
        for (Group &group : groups)
            group.z = place(group.z);
        for (Edge &edge : edges)
            edge.z = place(edge.z);
    }

    static ShownScene of(CanvasView &view, CanvasController &controller)
    {
        ShownScene shown;
        controller.syncWithView();
        for (auto it = controller.hitState().cardLayers.cbegin(); it != controller.hitState().cardLayers.cend(); ++it) {
            EXPECT_EQ(it.value(), view.cardLayer(it.key())) << it.key().toStdString();
            shown.hitCards.append(it.key());
        }
        std::sort(shown.hitCards.begin(), shown.hitCards.end());
        for (const CardRecord &record : view.currentSnapshot()->cards) {
            const CardLayer *card = view.cardLayer(record.id);
            if (!card)
                continue;
            shown.cards.insert(record.id,
                               {card->position(), card->boundsSize(), card->zPosition(), card->isHidden(),
                                view.attachedCardIds().contains(record.id), card->title(), card->displayMode(),
                                card->isThumbnailTile(), card->isPending(), card->associationCount(),
                                card->spaceCount(), card->statusOpacity(),
                                card->referenceGlyph() && card->referenceGlyph()->visible()});
        }
        for (const QString &id : view.groupLayerIds()) {
            const GroupLayer *group = view.groupLayer(id);
            shown.groups.insert(id, {group->modelFrame(), group->zPosition(), group->isHidden(), group->isCollapsed(),
                                     group->pendingMoveCount()});
        }
        for (const AssociationRecord &association : view.currentSnapshot()->associations) {
            if (const AssociationEdgeLayer *edge = controller.edges().edgeLayer(association.id))
                shown.edges.insert(association.id, {edge->isHidden(), edge->zPosition()});
        }
        shown.rankDepths();
        shown.ghostLabel = {view.ghostLabel()->isVisible(), view.ghostLabel()->text(), view.ghostLabel()->pos()};
        shown.picture = QImage(view.size(), QImage::Format_ARGB32_Premultiplied);
        shown.picture.fill(Qt::transparent);
        QPainter painter(&shown.picture);
        view.render(&painter, QRectF(shown.picture.rect()), view.rect());
        return shown;
    }
};

/// One view takes every snapshot of a run of edits in turn, as the coordinator hands them over; after each, a view
/// made anew shows that snapshot as the first it sees. Both must show the same.
class CanvasViewSnapshotSequenceTest : public ::testing::Test
{
protected:
    CanvasViewSnapshotSequenceTest()
    {
        view.resize(900, 700);
        view.appearanceOverride = Appearance::Light;
    }

    void expectShownAsAnew(const CanvasSnapshot &snapshot, const QSet<QString> &pending, const char *step)
    {
        SCOPED_TRACE(step);
        view.apply(snapshot, pending, {}, false);
        CanvasView fresh(cache, &manual.driver);
        fresh.resize(view.size());
        fresh.appearanceOverride = Appearance::Light;
        CanvasController freshController(fresh);
        fresh.apply(snapshot, pending, {}, false);
        const ShownScene after = ShownScene::of(view, controller);
        const ShownScene anew = ShownScene::of(fresh, freshController);
        EXPECT_EQ(after.cards, anew.cards);
        EXPECT_EQ(after.groups, anew.groups);
        EXPECT_EQ(after.edges, anew.edges);
        EXPECT_EQ(after.hitCards, anew.hitCards);
        EXPECT_EQ(after.ghostLabel, anew.ghostLabel);
        EXPECT_TRUE(after.picture == anew.picture);
    }

    ManualDriver manual;
    std::shared_ptr<test::FakeThumbnailGenerator> generator = std::make_shared<test::FakeThumbnailGenerator>();
    std::shared_ptr<ThumbnailCache> cache =
        std::make_shared<ThumbnailCache>(ThumbnailCache::defaultBudgetBytes, generator);
    CanvasView view{cache, &manual.driver};
    CanvasController controller{view};
};

TEST_F(CanvasViewSnapshotSequenceTest, TheLooseCardsLabelFollowsTheCardsAtItsEdgesWhenOnlyTheyChange)
{
    // The label stands under the loose cards, at the leftmost left edge and the lowest bottom. An application of
    // the changed cards alone must leave it where a fresh application puts it, also when the card that stood at an
    // edge moves, joins a group or goes, and when another card stood at the same edge.
    ApplySpace space;
    space.group("g", QRectF(900, 40, 360, 260))
        .card("left", 40, 200)
        .card("middle", 300, 100)
        .card("lowA", 500, 500)
        .card("lowB", 700, 500)
        .card("right", 1000, 300);
    CanvasSnapshot &s = space.snapshot;
    const auto cardAt = [&](const QString &id) -> CardRecord & {
        return *std::find_if(s.cards.begin(), s.cards.end(), [&](const CardRecord &c) { return c.id == id; });
    };
    expectShownAsAnew(s, {}, "first snapshot");
    const struct
    {
        const char *step;
        std::function<void()> edit;
    } edits[] = {
        {"the leftmost card moves right", [&] { cardAt("left").x = 600; }},
        {"one of the two lowest cards moves up", [&] { cardAt("lowA").y = 50; }},
        {"the other lowest card moves up too", [&] { cardAt("lowB").y = 60; }},
        {"a card comes further left and lower", [&] { space.card("new", -80, 900); }},
        {"that card joins the group", [&] {
             cardAt("new").groupId = "g";
             cardAt("new").x = 920;
             cardAt("new").y = 80;
         }},
        {"the leftmost loose card goes",
         [&] { s.cards.removeIf([](const CardRecord &c) { return c.id == "middle"; }); }},
        {"two cards move to one left edge", [&] {
             cardAt("lowA").x = 10;
             cardAt("lowB").x = 10;
         }},
        {"one of them leaves it", [&] { cardAt("lowA").x = 400; }},
    };
    for (const auto &edit : edits) {
        edit.edit();
        expectShownAsAnew(s, {}, edit.step);
        EXPECT_NE(view.lastChangedRecordsDescription(), QStringLiteral("full")) << edit.step;
    }
    // Without loose cards the label hides, wherever it stood.
    s.cards.removeIf([](const CardRecord &c) { return !c.groupId; });
    view.apply(s, {}, {}, false);
    EXPECT_FALSE(view.ghostLabel()->isVisible());
}

TEST_F(CanvasViewSnapshotSequenceTest, EveryKindOfEditShowsWhatAFreshApplicationShows)
{
    ApplySpace space;
    space.group("g1", QRectF(40, 40, 360, 260))
        .group("g2", QRectF(460, 40, 360, 260))
        .card("a", 60, 90, "g1")
        .card("b", 230, 90, "g1")
        .card("c", 480, 90, "g2")
        .card("d", 650, 90, "g2")
        .card("loose", 60, 420)
        .card("far", 5000, 5000);
    CanvasSnapshot &s = space.snapshot;
    const auto cardAt = [&](const QString &id) -> CardRecord & {
        return *std::find_if(s.cards.begin(), s.cards.end(), [&](const CardRecord &c) { return c.id == id; });
    };
    expectShownAsAnew(s, {}, "first snapshot");

    cardAt("a").x = 90;
    cardAt("a").y = 120;
    cardAt("a").zOrder = 9;
    expectShownAsAnew(s, {}, "a card moved and raised within its group");

    cardAt("b").groupId = "g2";
    cardAt("b").x = 480;
    cardAt("b").y = 200;
    expectShownAsAnew(s, {"b"}, "a card moved into another group, its move pending");

    space.group("made", QRectF(40, 560, 360, 200));
    cardAt("loose").groupId = "made";
    cardAt("c").groupId = "made";
    cardAt("c").x = 200;
    cardAt("c").y = 600;
    expectShownAsAnew(s, {}, "a group made of two cards");

    s.groups.removeIf([](const GroupRecord &g) { return g.id == "made"; });
    cardAt("loose").groupId.reset();
    cardAt("c").groupId.reset();
    expectShownAsAnew(s, {}, "the group dissolved");

    s.cards.removeIf([](const CardRecord &c) { return c.id == "d"; });
    expectShownAsAnew(s, {}, "a card removed");

    // Edits that move islands or the cards within them: each layer an edit leaves alone must still lie where a
    // stacking made anew puts it.
    const CanvasSnapshot beforeRestacking = s;
    cardAt("c").groupId = "g1";
    cardAt("c").x = 230;
    cardAt("c").y = 200;
    expectShownAsAnew(s, {}, "a card moved from one group into another");
    cardAt("loose").zOrder = 40;
    expectShownAsAnew(s, {}, "a loose card raised above every group");
    s.groups[1].parentId = "g1";
    expectShownAsAnew(s, {}, "a group nested into another");
    s.groups[1].zOrder = -3;
    expectShownAsAnew(s, {}, "the nested group's own z-order changed");
    s.groups[0].zOrder = 50;
    expectShownAsAnew(s, {}, "the enclosing group raised above the loose card");
    s.groups[1].parentId.reset();
    expectShownAsAnew(s, {}, "the nested group lifted out, below the others");
    cardAt("c").groupId.reset();
    cardAt("c").zOrder = 45;
    expectShownAsAnew(s, {}, "a card taken out between two islands");
    s = beforeRestacking;
    expectShownAsAnew(s, {}, "every restacking undone at once");

    // Collapsing a group that holds a child group, itself collapsed or not.
    s.groups[1].parentId = "g1";
    expectShownAsAnew(s, {}, "a group nested again");
    space.collapse("g1", true);
    expectShownAsAnew(s, {}, "the enclosing group collapsed over its child");
    space.collapse("g1", false);
    expectShownAsAnew(s, {}, "and expanded again");
    space.collapse("g2", true);
    expectShownAsAnew(s, {}, "the child collapsed within it");
    space.collapse("g1", true);
    expectShownAsAnew(s, {}, "the enclosing group collapsed over the collapsed child");
    space.collapse("g1", false);
    expectShownAsAnew(s, {}, "the enclosing group expanded, its child still collapsed");
    space.collapse("g2", false);
    s.groups[1].parentId.reset();
    expectShownAsAnew(s, {}, "the child expanded and lifted out");
    space.collapse("g1", true);
    s.groups[0].zOrder = 70;
    expectShownAsAnew(s, {}, "a group collapsed and raised above the others");
    space.collapse("g1", false);
    s.groups[0].zOrder = 71;
    expectShownAsAnew(s, {}, "and expanded, raised again");

    AssociationRecord link;
    link.id = "link";
    link.fromRefId = "r-a";
    link.toRefId = "r-loose";
    s.associations.append(link);
    expectShownAsAnew(s, {}, "a link drawn");
    s.associations.clear();
    expectShownAsAnew(s, {}, "the link deleted");

    space.collapse("g1", true);
    expectShownAsAnew(s, {}, "a group collapsed");
    space.collapse("g1", false);
    expectShownAsAnew(s, {}, "the group expanded");

    // A merge: new files land in a group, one of them a second card of a file already shown, and a file goes
    // missing.
    space.card("n1", 480, 260, "g2").card("n2", 650, 260, "g2");
    // A further card of the file of "a", which shows it in `spaces` spaces.
    const auto copyA = [&](const QString &id, const QString &groupId, QPointF at, int spaces) {
        CardRecord copy = cardAt("a");
        copy.id = id;
        copy.groupId = groupId;
        copy.x = at.x();
        copy.y = at.y();
        s.cards.append(copy);
        s.spaceCountByRefId.insert("r-a", spaces);
    };
    copyA("a-copy", "g2", QPointF(650, 90), 2);
    s.refsById["r-b"].status = FileRefRecord::Status::Missing;
    expectShownAsAnew(s, {}, "new cards merged in");

    // A link from the file of two cards ends on the higher of them: a raise moves the edge to the other card.
    link.id = "from-copies";
    link.toRefId = "r-n1";
    s.associations.append(link);
    expectShownAsAnew(s, {}, "a link drawn from a file of two cards");
    cardAt("a").zOrder = 20;
    expectShownAsAnew(s, {}, "the other card of the file raised above the copy");
    cardAt("a-copy").zOrder = 30;
    expectShownAsAnew(s, {}, "and the copy raised above it again");
    // A further card of the linked file comes and goes: its layer counts the link as the others do.
    copyA("a-copy2", "g1", QPointF(230, 200), 3);
    expectShownAsAnew(s, {}, "a further card of a linked file");
    EXPECT_EQ(view.cardLayer("a-copy2")->associationCount(), 1);
    s.cards.removeLast();
    s.spaceCountByRefId.insert("r-a", 2);
    expectShownAsAnew(s, {}, "the further card removed");
    EXPECT_EQ(view.cardLayer("a-copy2"), nullptr);

    s.refsById["r-c"].currentPath = "/tmp/renamed.txt";
    cardAt("n1").displayMode = CardRecord::DisplayMode::Preview;
    expectShownAsAnew(s, {}, "a file renamed and a card shown as a preview");

    // A watched folder's merge: 150 files, a few in view, most far off; then their files change and some go.
    for (int i = 0; i < 150; ++i) {
        if (i < 6)
            space.card(QStringLiteral("w%1").arg(i), 60 + i * 60, 320 + (i % 2) * 40, "g1");
        else
            space.card(QStringLiteral("w%1").arg(i), 3000 + (i % 15) * 180, 3000 + (i / 15) * 160);
    }
    expectShownAsAnew(s, {}, "150 new files merged in");
    s.refsById["r-w1"].currentPath = "/tmp/renamed-w1.txt";
    s.refsById["r-w2"].aspectRatio = 0.4;
    s.refsById["r-w3"].fileType = FileType::Image;
    s.refsById["r-w40"].aspectRatio = 3;
    s.spaceCountByRefId.insert("r-w4", 2);
    expectShownAsAnew(s, {}, "merged files renamed, reshaped, retyped and found in another space");
    for (const QString &id : {QStringLiteral("w5"), QStringLiteral("w41")}) {
        s.cards.removeIf([&](const CardRecord &c) { return c.id == id; });
        s.refsById.remove("r-" + id);
    }
    expectShownAsAnew(s, {}, "merged files removed with their cards");

    // A pile of loose cards over a group: the card at the bottom of many raised to the top, then the group.
    for (int i = 0; i < 24; ++i) {
        const QString id = QStringLiteral("pile%1").arg(i);
        space.card(id, 480 + 8 * i, 120 + 6 * i);
        cardAt(id).zOrder = 100 + i;
    }
    expectShownAsAnew(s, {}, "a pile of loose cards");
    cardAt("pile0").zOrder = 200;
    expectShownAsAnew(s, {}, "the bottom card of the pile raised to the top");
    s.groups[1].zOrder = 201;
    expectShownAsAnew(s, {}, "a group from below the pile raised above it");
    cardAt("pile5").zOrder = 202;
    cardAt("pile5").groupId = "g2";
    expectShownAsAnew(s, {}, "a card of the pile dropped into the group");

    // The loose cards' label stands under the leftmost and lowest of them: a card within moves, one comes past
    // each edge, and the cards standing at the edges move in or go.
    cardAt("pile3").x += 40;
    expectShownAsAnew(s, {}, "a loose card within the others moved");
    space.card("far-left", -900, 500).card("far-down", 700, 9000);
    expectShownAsAnew(s, {}, "loose cards come past the left edge and the bottom");
    cardAt("far-left").x = 300;
    expectShownAsAnew(s, {}, "the leftmost card moved in");
    s.cards.removeIf([](const CardRecord &c) { return c.id == "far-down"; });
    expectShownAsAnew(s, {}, "the lowest card removed");
    cardAt("far-left").groupId = "g1";
    expectShownAsAnew(s, {}, "a loose card put into a group");

    // Copies of one card put into groups one after another, then taken back one by one: each count follows the
    // last, and the file's cards show it has several until the last copy goes.
    s.cards.removeIf([](const CardRecord &c) { return c.id == "a-copy"; });
    s.spaceCountByRefId.insert("r-a", 1);
    expectShownAsAnew(s, {}, "the copy of a card taken back");
    const qint64 changesOnlyBeforeCopies = view.changesOnlyApplyCount();
    const auto glyphShown = [&](const QString &id) {
        return view.cardLayer(id)->referenceGlyph() && view.cardLayer(id)->referenceGlyph()->visible();
    };
    EXPECT_FALSE(glyphShown("a"));
    copyA("a-into-g1", "g1", QPointF(300, 200), 1);
    expectShownAsAnew(s, {}, "a card copied into a group");
    copyA("a-into-g2", "g2", QPointF(700, 200), 1);
    expectShownAsAnew(s, {}, "the card copied into another group");
    s.cards.removeIf([](const CardRecord &c) { return c.id == "a-into-g1"; });
    expectShownAsAnew(s, {}, "the first of the copies taken back");
    EXPECT_TRUE(glyphShown("a"));
    s.cards.removeIf([](const CardRecord &c) { return c.id == "a-into-g2"; });
    expectShownAsAnew(s, {}, "the other copy taken back");
    EXPECT_FALSE(glyphShown("a"));
    EXPECT_EQ(view.changesOnlyApplyCount(), changesOnlyBeforeCopies + 4);

    // A card of a new file comes after a copy, then is copied itself: its own layer shows the file has two cards.
    const qint64 changesOnlyBeforeSolo = view.changesOnlyApplyCount();
    copyA("a-once-more", "g1", QPointF(300, 230), 1);
    expectShownAsAnew(s, {}, "a card copied once more");
    space.card("solo", 480, 230, "g2");
    expectShownAsAnew(s, {}, "a card of a new file");
    CardRecord soloCopy = cardAt("solo");
    soloCopy.id = "solo-copy";
    soloCopy.x = 650;
    s.cards.append(soloCopy);
    expectShownAsAnew(s, {}, "the card of the new file copied");
    EXPECT_TRUE(glyphShown("solo"));
    EXPECT_EQ(view.changesOnlyApplyCount(), changesOnlyBeforeSolo + 3);

    // The list of cards in another order, with a copy at its end: then a card of each of the groups moved.
    s.cards.move(0, s.cards.size() - 1);
    s.cards.move(1, s.cards.size() - 3);
    copyA("a-again", "g2", QPointF(700, 230), 1);
    expectShownAsAnew(s, {}, "the cards listed in another order, with a copy at the end");
    cardAt("a").x += 15;
    cardAt("n2").y += 15;
    expectShownAsAnew(s, {}, "a card of each group moved after the list changed order");

    // A dropped selection: a group dragged with its cards and raised, and a card of another group put into a
    // third one, in one snapshot.
    cardAt("n1").groupId = "g1";
    cardAt("n1").x = 90;
    cardAt("n1").y = 250;
    cardAt("n1").zOrder = 300;
    s.groups[1].x += 10;
    s.groups[1].y += 10;
    s.groups[1].zOrder = 301;
    for (CardRecord &card : s.cards) {
        if (card.groupId == QStringLiteral("g2")) {
            card.x += 10;
            card.y += 10;
        }
    }
    expectShownAsAnew(s, {}, "a selection of a group and a card dropped");
}

TEST_F(CanvasViewSnapshotSequenceTest, ADropAcrossManyGroupsShowsWhatAFreshApplicationShows)
{
    // More groups change at once than a changes-only application compares one by one: each card of a group moves
    // into the next group, and every group's frame follows its cards.
    ApplySpace space;
    constexpr int groups = 12;
    for (int i = 0; i < groups; ++i) {
        const QString group = QStringLiteral("g%1").arg(i);
        space.group(group, QRectF(40 + (i % 4) * 380, 40 + (i / 4) * 300, 360, 260));
        space.card(QStringLiteral("c%1a").arg(i), 60 + (i % 4) * 380, 90 + (i / 4) * 300, group);
        space.card(QStringLiteral("c%1b").arg(i), 230 + (i % 4) * 380, 90 + (i / 4) * 300, group);
    }
    CanvasSnapshot &s = space.snapshot;
    expectShownAsAnew(s, {}, "the groups");
    const qint64 changesOnly = view.changesOnlyApplyCount();
    for (int i = 0; i < groups; ++i) {
        const int next = (i + 1) % groups;
        CardRecord &card = space.cardAt(QStringLiteral("c%1b").arg(i));
        card.groupId = QStringLiteral("g%1").arg(next);
        card.x = 260 + (next % 4) * 380;
        card.y = 230 + (next / 4) * 300;
    }
    expectShownAsAnew(s, {}, "a card of every group dropped into the next");
    EXPECT_EQ(view.changesOnlyApplyCount(), changesOnly + 1);
}

/// Two views take the same run of publications: one with each snapshot naming its changes against the one
/// published before, as the worker that read it names them, the other comparing every record. Both find the same
/// changed records, and the one that follows the names shows what a view made anew shows.
TEST_F(CanvasViewSnapshotSequenceTest, ChangesTheSnapshotNamesAreThoseAFullComparisonFinds)
{
    CanvasView compared(cache, &manual.driver);
    compared.resize(view.size());
    compared.appearanceOverride = Appearance::Light;
    CanvasController comparedController(compared);
    CanvasSnapshot published;
    const auto publish = [&](const CanvasSnapshot &next, const char *step,
                             std::shared_ptr<const CanvasRecordChanges> changes = {}) {
        SCOPED_TRACE(step);
        CanvasSnapshot named = next;
        named.recordChanges = changes ? std::move(changes) : CanvasRecordChanges::between(published, named);
        named.serial = nextCanvasSnapshotSerial();
        if (published.serial != 0)
            EXPECT_TRUE(named.recordChanges);
        CanvasSnapshot plain = next;
        plain.serial = 0;
        plain.recordChanges.reset();
        expectShownAsAnew(named, {}, step);
        compared.apply(plain, {}, {}, false);
        EXPECT_EQ(view.lastChangedRecordsDescription().toStdString(),
                  compared.lastChangedRecordsDescription().toStdString());
        published = named;
    };

    ApplySpace space;
    space.group("g1", QRectF(40, 40, 360, 260))
        .group("g2", QRectF(460, 40, 360, 260))
        .card("a", 60, 90, "g1")
        .card("b", 230, 90, "g1")
        .card("c", 480, 90, "g2")
        .card("loose", 60, 420);
    CanvasSnapshot &s = space.snapshot;
    publish(s, "first snapshot");

    // Edits.
    space.cardAt("a").x = 90;
    space.cardAt("a").zOrder = 4;
    publish(s, "a card moved and raised");
    space.cardAt("b").groupId = "g2";
    space.cardAt("b").x = 650;
    publish(s, "a card moved into another group");
    s.cards.removeIf([](const CardRecord &c) { return c.id == "b"; });
    publish(s, "a card removed");

    // A merge of 150 files, some of them into a group, one a second card of a file shown, then counted in
    // another space.
    for (int i = 0; i < 150; ++i) {
        if (i < 4)
            space.card(QStringLiteral("m%1").arg(i), 60 + i * 80, 200, "g1");
        else
            space.card(QStringLiteral("m%1").arg(i), 3000 + (i % 15) * 180, 3000 + (i / 15) * 160);
    }
    CardRecord second = space.cardAt("a");
    second.id = "a-second";
    second.groupId = "g2";
    second.y = 200;
    s.cards.append(second);
    publish(s, "150 files merged in");
    s.spaceCountByRefId.insert("r-m7", 2);
    s.spaceCountByRefId.insert("r-a", 3);
    publish(s, "files found in other spaces");
    s.spaceCountByRefId.remove("r-a");
    publish(s, "a file's count gone");

    // A reload: the same records read again, sharing nothing with the shown ones.
    CanvasSnapshot reloaded = s;
    reloaded.cards = QList<CardRecord>(s.cards.cbegin(), s.cards.cend());
    reloaded.groups = QList<GroupRecord>(s.groups.cbegin(), s.groups.cend());
    reloaded.refsById = {};
    for (auto it = s.refsById.cbegin(); it != s.refsById.cend(); ++it)
        reloaded.refsById.insert(it.key(), *it);
    publish(reloaded, "a reload that finds nothing new");

    // Relation groups found by a relation pass: the rest of the snapshot is the published one.
    RelationGroupWithMembers found;
    found.group.id = "rel";
    found.group.status = RelationGroupRecord::Status::Asserted;
    for (const QString &ref : {QStringLiteral("r-a"), QStringLiteral("r-m1"), QStringLiteral("r-m2")}) {
        RelationMemberRecord member;
        member.groupId = "rel";
        member.refId = ref;
        found.members.append(member);
    }
    s.relationGroups.append(found);
    publish(s, "relation groups found", CanvasRecordChanges::relationGroupsOnly(published));

    // A file's content (its thumbnail) and its annotation changed, another renamed, another gone missing.
    s.refsById["r-m1"].mtime = 1234;
    s.refsById["r-m1"].sizeBytes = 99;
    s.refsById["r-c"].nativeMeta = QStringLiteral("annotated");
    publish(s, "a file's content and another's annotation changed");
    s.refsById["r-loose"].currentPath = "/tmp/renamed-loose.txt";
    s.refsById["r-m2"].status = FileRefRecord::Status::Missing;
    publish(s, "a file renamed and another gone missing");
    for (const QString &id : {QStringLiteral("m5"), QStringLiteral("m60")}) {
        s.cards.removeIf([&](const CardRecord &c) { return c.id == id; });
        s.refsById.remove("r-" + id);
    }
    publish(s, "merged files removed with their cards");
    EXPECT_GE(view.changesOnlyApplyCount(), 10);

    // The view follows the names it is given: a change they leave out is not looked at.
    space.cardAt("c").x = 520;
    space.cardAt("m0").x = 100;
    auto partial = std::make_shared<CanvasRecordChanges>(*CanvasRecordChanges::between(published, s));
    ASSERT_EQ(partial->cardVisits.size(), 2);
    partial->cardVisits.removeLast();
    CanvasSnapshot named = s;
    named.recordChanges = partial;
    named.serial = nextCanvasSnapshotSerial();
    view.apply(named, {}, {}, false);
    compared.apply(s, {}, {}, false);
    EXPECT_NE(view.lastChangedRecordsDescription(), compared.lastChangedRecordsDescription());

    // Names worked out against another snapshot than the shown one are not taken.
    CanvasSnapshot stale = s;
    stale.recordChanges = std::make_shared<CanvasRecordChanges>(*partial);
    stale.serial = nextCanvasSnapshotSerial();
    space.cardAt("c").x = 560;
    stale.cards = s.cards;
    CanvasSnapshot comparedStale = s;
    view.apply(stale, {}, {}, false);
    compared.apply(comparedStale, {}, {}, false);
    EXPECT_EQ(view.lastChangedRecordsDescription(), compared.lastChangedRecordsDescription());
}

TEST_F(CanvasViewSnapshotSequenceTest, ACollapseAnimatesAsAFullApplicationAnimatesIt)
{
    ApplySpace space;
    space.group("g", QRectF(40, 40, 500, 300))
        .group("child", QRectF(60, 200, 200, 120))
        .card("a", 60, 90, "g")
        .card("b", 300, 90, "g")
        .card("inner", 80, 240, "child")
        .card("loose", 60, 420);
    space.snapshot.groups[1].parentId = "g";
    CanvasView full(cache, &manual.driver);
    full.resize(view.size());
    full.appearanceOverride = Appearance::Light;
    full.appliesChangesOnly = false;
    view.apply(space.snapshot, {}, {}, false);
    full.apply(space.snapshot, {}, {}, false);
    for (const bool collapsed : {true, false}) {
        SCOPED_TRACE(collapsed ? "collapse" : "expand");
        space.collapse("g", collapsed);
        const qint64 changesOnly = view.changesOnlyApplyCount();
        view.apply(space.snapshot, {}, {}, true);
        full.apply(space.snapshot, {}, {}, true);
        EXPECT_EQ(view.changesOnlyApplyCount(), changesOnly + 1);
        EXPECT_EQ(view.collapsedMemberTransitionLog(), full.collapsedMemberTransitionLog());
        EXPECT_EQ(view.collapsedMemberTransitionLog().size(), 3);
        EXPECT_EQ(view.transitionLog(), full.transitionLog());
        for (const QString &id : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("inner")})
            EXPECT_EQ(view.cardLayer(id)->animationKeys(), full.cardLayer(id)->animationKeys()) << id.toStdString();
        EXPECT_EQ(view.groupLayer("g")->animationKeys(), full.groupLayer("g")->animationKeys());
        manual.clock->advance(2);
        manual.driver.tick();
        view.updateCardLayerAttachments();
        full.updateCardLayerAttachments();
        EXPECT_EQ(view.collapsedHiddenCardIds(), full.collapsedHiddenCardIds());
        EXPECT_EQ(view.attachedCardIds(), full.attachedCardIds());
        EXPECT_EQ(view.groupLayer("child")->isHidden(), full.groupLayer("child")->isHidden());
        EXPECT_EQ(view.groupLayer("g")->collapsedThumbnailRefIds(), full.groupLayer("g")->collapsedThumbnailRefIds());
    }
}

TEST_F(CanvasViewSnapshotSequenceTest, ACardTheEditLeavesAsItWasKeepsItsDrawnFace)
{
    ApplySpace space;
    space.group("g", QRectF(40, 40, 500, 300)).card("a", 60, 90, "g").card("b", 230, 90, "g");
    view.apply(space.snapshot, {}, {}, false);
    const int appliedBefore = view.cardLayer("b")->fullApplyCount();
    space.snapshot.cards[0].x = 80;
    AssociationRecord link;
    link.id = "link";
    link.fromRefId = "r-a";
    link.toRefId = "r-a";
    space.snapshot.associations.append(link);
    expectShownAsAnew(space.snapshot, {}, "a card moved, a link drawn on it");
    EXPECT_EQ(view.cardLayer("b")->fullApplyCount(), appliedBefore);
    EXPECT_EQ(view.cardLayer("a")->associationCount(), 2);
}
} // namespace
} // namespace zelvo

namespace zelvo {
namespace {

/// Two views take the same run of snapshots: one updates only what each edit changed where it can, the other visits
/// every card at every application. After every edit both must show the same, item by item.
class CanvasViewChangesOnlyTest : public ::testing::Test
{
protected:
    CanvasViewChangesOnlyTest()
    {
        for (CanvasView *shown : {&view, &everyCard}) {
            shown->resize(900, 700);
            shown->appearanceOverride = Appearance::Light;
        }
        everyCard.appliesChangesOnly = false;
    }

    /// Applies the snapshot to both views and compares them; `changesOnly` says which path the first must take.
    void expectSameAsEveryCard(const CanvasSnapshot &snapshot, bool animate, bool changesOnly, const char *step)
    {
        SCOPED_TRACE(step);
        const qint64 before = view.changesOnlyApplyCount();
        view.apply(snapshot, {}, {}, animate);
        everyCard.apply(snapshot, {}, {}, animate);
        EXPECT_EQ(view.changesOnlyApplyCount() - before, changesOnly ? 1 : 0);
        EXPECT_EQ(everyCard.changesOnlyApplyCount(), 0);
        expectShownAlike(snapshot);
    }

    /// Both views show the same scene, stacking, index, layers and animations.
    void expectShownAlike(const CanvasSnapshot &snapshot)
    {
        const ShownScene shown = ShownScene::of(view, controller);
        ShownScene expected = ShownScene::of(everyCard, everyCardController);
        // Groups a first application left waiting lie beyond the attached area; every other one shows alike.
        for (const QString &id : everyCard.groupLayerIds()) {
            if (!view.isGroupLayerPending(id))
                continue;
            EXPECT_FALSE(everyCard.groupLayer(id)->modelFrame().intersects(view.visibleCanvasRect()))
                << id.toStdString();
            expected.groups.remove(id);
        }
        expected.rankDepths();
        EXPECT_EQ(shown.cards, expected.cards);
        EXPECT_EQ(shown.groups, expected.groups);
        EXPECT_EQ(shown.edges, expected.edges);
        EXPECT_EQ(shown.hitCards, expected.hitCards);
        EXPECT_EQ(shown.ghostLabel, expected.ghostLabel);
        EXPECT_TRUE(shown.picture == expected.picture);
        EXPECT_EQ(view.transitionLog(), everyCard.transitionLog());
        // The stackings may space their islands otherwise (each follows the edits it was named), never order them so.
        EXPECT_EQ(StackingOrder::of(view.zIslandLayout()), StackingOrder::of(everyCard.zIslandLayout()));
        EXPECT_EQ(view.spatialIndex().frames, everyCard.spatialIndex().frames);
        EXPECT_EQ(view.attachedCardIds(), everyCard.attachedCardIds());
        EXPECT_EQ(view.animatingCardIds(), everyCard.animatingCardIds());
        for (const CardRecord &card : snapshot.cards) {
            const CardLayer *layer = view.cardLayer(card.id);
            const CardLayer *expectedLayer = everyCard.cardLayer(card.id);
            ASSERT_EQ(layer == nullptr, expectedLayer == nullptr) << card.id.toStdString();
            if (layer)
                EXPECT_EQ(layer->animationKeys(), expectedLayer->animationKeys()) << card.id.toStdString();
        }
        for (const QString &id : everyCard.groupLayerIds()) {
            if (view.isGroupLayerPending(id))
                continue;
            ASSERT_NE(view.groupLayer(id), nullptr) << id.toStdString();
            EXPECT_EQ(view.groupLayer(id)->animationKeys(), everyCard.groupLayer(id)->animationKeys());
        }
        // Both views run their animations to the end before the next edit.
        manual.clock->advance(2);
        manual.driver.tick();
    }

    ManualDriver manual;
    std::shared_ptr<test::FakeThumbnailGenerator> generator = std::make_shared<test::FakeThumbnailGenerator>();
    std::shared_ptr<ThumbnailCache> cache =
        std::make_shared<ThumbnailCache>(ThumbnailCache::defaultBudgetBytes, generator);
    CanvasView view{cache, &manual.driver};
    CanvasController controller{view};
    CanvasView everyCard{cache, &manual.driver};
    CanvasController everyCardController{everyCard};
};

TEST_F(CanvasViewChangesOnlyTest, EveryKindOfEditShowsWhatVisitingEveryCardShows)
{
    ApplySpace space;
    space.group("g1", QRectF(40, 40, 400, 420))
        .group("inner", QRectF(60, 240, 340, 200))
        .group("g2", QRectF(480, 40, 380, 260))
        .card("a", 60, 90, "g1")
        .card("b", 230, 90, "g1")
        .card("i1", 80, 290, "inner")
        .card("i2", 250, 290, "inner")
        .card("c", 500, 90, "g2")
        .card("d", 670, 90, "g2")
        .card("loose", 60, 520)
        .card("far", 5000, 5000);
    CanvasSnapshot &s = space.snapshot;
    s.groups[1].parentId = "g1";
    s.groups[2].zOrder = 5;
    AssociationRecord link;
    link.id = "link";
    link.fromRefId = "r-a";
    link.toRefId = "r-c";
    s.associations.append(link);
    const auto cardAt = [&](const QString &id) -> CardRecord & {
        return *std::find_if(s.cards.begin(), s.cards.end(), [&](const CardRecord &c) { return c.id == id; });
    };
    const auto groupAt = [&](const QString &id) -> GroupRecord & {
        return *std::find_if(s.groups.begin(), s.groups.end(), [&](const GroupRecord &g) { return g.id == id; });
    };
    expectSameAsEveryCard(s, false, false, "first snapshot");

    cardAt("a").x = 90;
    cardAt("a").y = 120;
    const CanvasSnapshot afterFirstMove = s;
    expectSameAsEveryCard(s, true, true, "a card moved within its group");

    cardAt("b").groupId = "g2";
    cardAt("b").x = 500;
    cardAt("b").y = 200;
    cardAt("b").zOrder = 7;
    expectSameAsEveryCard(s, true, true, "a card moved into another island's group and raised there");

    cardAt("i1").x = 120;
    cardAt("i1").y = 300;
    expectSameAsEveryCard(s, false, true, "a card of a nested group moved");

    cardAt("i2").groupId = "g1";
    cardAt("i2").x = 300;
    cardAt("i2").y = 90;
    expectSameAsEveryCard(s, true, true, "a card lifted from the nested group into its parent");

    groupAt("g2").x += 30;
    groupAt("g2").y += 20;
    for (const QString &id : {"b", "c", "d"}) {
        cardAt(id).x += 30;
        cardAt(id).y += 20;
    }
    expectSameAsEveryCard(s, true, true, "a group dragged with its cards");

    groupAt("g1").name = "Renamed";
    groupAt("g1").color = "#FF8800";
    expectSameAsEveryCard(s, false, true, "a group renamed and coloured");

    groupAt("g2").autoArrange = true;
    groupAt("g2").arrangementRule = GroupRecord::ArrangementRule::Name;
    groupAt("g2").w = 560;
    groupAt("g2").h = 200;
    cardAt("d").x = 530;
    cardAt("d").y = 100;
    cardAt("c").x = 700;
    cardAt("c").y = 100;
    cardAt("b").x = 870;
    cardAt("b").y = 100;
    expectSameAsEveryCard(s, true, true, "a group arranged by name");

    s.associations.clear();
    expectSameAsEveryCard(s, false, true, "the link deleted");
    link.id = "link2";
    link.toRefId = "r-loose";
    s.associations.append(link);
    expectSameAsEveryCard(s, false, true, "another link drawn");

    cardAt("loose").x = 200;
    cardAt("loose").displayMode = CardRecord::DisplayMode::Preview;
    expectSameAsEveryCard(s, true, true, "a loose card moved and shown as a preview");

    CardRecord copy = cardAt("a");
    copy.id = "a-copy";
    copy.groupId = "g2";
    copy.x = 530;
    copy.y = 220;
    s.cards.append(copy);
    expectSameAsEveryCard(s, true, true, "a card copied into a group");
    CardRecord looseCopy = cardAt("c");
    looseCopy.id = "c-copy";
    looseCopy.groupId.reset();
    looseCopy.x = 700;
    looseCopy.y = 520;
    looseCopy.zOrder = 3;
    s.cards.insert(2, looseCopy);
    expectSameAsEveryCard(s, true, true, "a card copied to the loose cards, listed among the others");
    s.cards.removeIf([](const CardRecord &c) { return c.id == "c-copy"; });
    expectSameAsEveryCard(s, true, true, "the loose copy removed, fading out");
    expectSameAsEveryCard(s, false, true, "nothing changed after the fade");

    cardAt("d").groupId.reset();
    cardAt("d").x = 300;
    cardAt("d").y = 520;
    expectSameAsEveryCard(s, true, true, "a card taken out to the loose cards");
    cardAt("d").groupId = "g2";
    cardAt("d").x = 530;
    cardAt("d").y = 100;
    expectSameAsEveryCard(s, true, true, "and put back into its group");

    groupAt("g2").parentId = "inner";
    expectSameAsEveryCard(s, true, true, "a group nested into a nested group");
    groupAt("g2").parentId.reset();
    groupAt("inner").parentId.reset();
    expectSameAsEveryCard(s, false, true, "both lifted out to the top");
    groupAt("inner").parentId = "g1";
    expectSameAsEveryCard(s, false, true, "and one nested back");

    groupAt("g1").zOrder = 9;
    cardAt("a-copy").groupId = "g1";
    cardAt("a-copy").x = 260;
    cardAt("a-copy").y = 120;
    cardAt("a-copy").zOrder = 12;
    expectSameAsEveryCard(s, true, true, "a selection dropped and its islands raised");

    // Islands moved up only to make room (as a take out into a tie moves them): the groups are drawn as they were.
    groupAt("g1").zOrder = 10;
    groupAt("g2").zOrder = 8;
    expectSameAsEveryCard(s, true, true, "two groups' z-orders raised, each keeping its place");
    EXPECT_NE(view.lastChangedRecordsDescription().indexOf("groups reordered: g1,g2"), -1);
    EXPECT_NE(view.lastChangedRecordsDescription().indexOf("groups: \n"), -1) << "no group drawn again";
    groupAt("g2").zOrder = 11;
    expectSameAsEveryCard(s, false, true, "a group's z-order raised past another's");
    groupAt("inner").zOrder = 40;
    expectSameAsEveryCard(s, false, true, "a nested group's own z-order changed");

    space.group("made", QRectF(40, 600, 360, 200));
    cardAt("loose").groupId = "made";
    cardAt("far").groupId = "made";
    cardAt("far").x = 200;
    cardAt("far").y = 640;
    expectSameAsEveryCard(s, true, true, "a group made of two loose cards");
    cardAt("far").x = 240;
    expectSameAsEveryCard(s, false, true, "a card moved within the new group");
    s.groups.removeIf([](const GroupRecord &g) { return g.id == "made"; });
    cardAt("loose").groupId.reset();
    cardAt("far").groupId.reset();
    expectSameAsEveryCard(s, true, true, "the group dissolved");

    space.collapse("g1", true);
    expectSameAsEveryCard(s, true, true, "a group collapsed");
    // The members' fades into the box hid their layers as they ended: the next application sets every layer again.
    cardAt("c").x += 10;
    expectSameAsEveryCard(s, false, false, "a card moved beside a collapsed group");
    cardAt("c").x += 10;
    expectSameAsEveryCard(s, false, true, "and moved again");
    cardAt("a").x += 10;
    expectSameAsEveryCard(s, false, false, "a card hidden in the collapsed group moved");
    cardAt("c").groupId = "g1";
    cardAt("c").x = 100;
    cardAt("c").y = 100;
    expectSameAsEveryCard(s, true, false, "a card put into the collapsed group");
    space.collapse("g1", false);
    expectSameAsEveryCard(s, true, true, "the group expanded");

    // Undo runs back to the snapshot after the first move: cards come back into their groups and the copy goes.
    expectSameAsEveryCard(afterFirstMove, true, true, "undone back to the first move");
    CanvasSnapshot undoneMove = afterFirstMove;
    undoneMove.cards[0].x = 60;
    undoneMove.cards[0].y = 90;
    // The copy faded out under the last application's stacking: this one works the stacking out anew.
    expectSameAsEveryCard(undoneMove, true, true, "the first move undone");
    expectSameAsEveryCard(afterFirstMove, true, true, "and redone");

    // A drag moved layers and resized a group on screen, then was cancelled: the same snapshot puts them back.
    view.moveCardLayers({{"c", QPointF(700, 600)}, {"loose", QPointF(10, 10)}});
    view.groupLayer("g2")->setGroupFrame(QRectF(0, 0, 50, 50));
    view.cardLayer("d")->setZPosition(99);
    expectSameAsEveryCard(afterFirstMove, false, true, "a cancelled drag");
}

} // namespace
} // namespace zelvo

namespace zelvo {
namespace {

/// A space too large to build at once: a group far off screen holds more cards than an application builds, so
/// their layers wait for the slices (which never run here: no event loop turns).
class CanvasViewWaitingLayersTest : public CanvasViewChangesOnlyTest
{
protected:
    static constexpr int farCardCount = CanvasView::layersBuiltAtOnce + 60;

    CanvasViewWaitingLayersTest()
    {
        space.group("g1", QRectF(40, 40, 400, 260))
            .group("outer", QRectF(500, 320, 360, 300), GroupRecord::Kind::Plain, true)
            .group("inner", QRectF(520, 360, 300, 200), GroupRecord::Kind::Plain, true)
            .group("far", QRectF(6000, 6000, 4000, 4000))
            .card("a", 60, 90, "g1")
            .card("b", 230, 90, "g1")
            .card("o1", 520, 340, "outer")
            .card("i1", 540, 400, "inner")
            .card("i2", 700, 400, "inner")
            .card("loose", 60, 420);
        // The parent is listed before its child: a child expanded as its parent collapses stays hidden all the same.
        groupAt("inner").parentId = "outer";
        for (int i = 0; i < farCardCount; ++i)
            space.card(QStringLiteral("f%1").arg(i), 6020 + (i % 20) * 180, 6060 + (i / 20) * 160, "far");
    }

    GroupRecord &groupAt(const QString &id) { return space.groupAt(id); }
    CardRecord &cardAt(const QString &id) { return space.cardAt(id); }
    /// Both views still wait for the same cards' layers.
    void expectWaitingAlike(const char *step)
    {
        SCOPED_TRACE(step);
        EXPECT_GT(view.pendingCardLayerCount(), CanvasView::layersBuiltAtOnce);
        EXPECT_EQ(view.pendingCardLayerCount(), everyCard.pendingCardLayerCount());
        for (const CardRecord &card : space.snapshot.cards)
            EXPECT_EQ(view.isCardLayerPending(card.id), everyCard.isCardLayerPending(card.id)) << card.id.toStdString();
    }
    void expectSame(bool animate, const char *step)
    {
        expectSameAsEveryCard(space.snapshot, animate, true, step);
        expectWaitingAlike(step);
    }

    ApplySpace space;
};

TEST_F(CanvasViewWaitingLayersTest, EditsWhileLayersWaitShowWhatVisitingEveryCardShows)
{
    CanvasSnapshot &s = space.snapshot;
    expectSameAsEveryCard(s, false, false, "first snapshot");
    expectWaitingAlike("first snapshot");
    ASSERT_TRUE(view.isCardLayerPending("f3"));
    ASSERT_TRUE(view.isCardLayerPending("i1"));

    cardAt("a").x = 90;
    expectSame(true, "a built card moved while others wait");

    cardAt("f3").x += 40;
    cardAt("f3").y += 30;
    expectSame(false, "a waiting card moved where nobody sees it");
    EXPECT_TRUE(view.isCardLayerPending("f3"));

    cardAt("f4").groupId = "g1";
    cardAt("f4").x = 250;
    cardAt("f4").y = 180;
    expectSame(true, "a waiting card moved into a group on screen");
    ASSERT_NE(view.cardLayer("f4"), nullptr);

    cardAt("f5").groupId.reset();
    cardAt("f5").x = 9000;
    cardAt("f5").y = 500;
    expectSame(false, "a waiting card taken out to the loose cards far off");

    s.cards.removeIf([](const CardRecord &c) { return c.id == "f6" || c.id == "f7"; });
    expectSame(true, "waiting cards removed");
    EXPECT_FALSE(view.isCardLayerPending("f6"));

    groupAt("far").collapsed = true;
    expectSame(false, "the far group collapsed over its waiting cards");
    groupAt("far").collapsed = false;
    expectSame(false, "and expanded again");

    CardRecord farCopy = cardAt("f8");
    farCopy.id = "f8-copy";
    farCopy.x += 90;
    s.cards.insert(3, farCopy);
    CardRecord nearCopy = cardAt("b");
    nearCopy.id = "new-near";
    nearCopy.x = 60;
    nearCopy.y = 200;
    s.cards.append(nearCopy);
    CardRecord looseCopy = cardAt("f10");
    looseCopy.id = "new-far";
    looseCopy.groupId.reset();
    looseCopy.x = 7000;
    looseCopy.y = 12000;
    s.cards.append(looseCopy);
    expectSame(true, "copies added on screen and off it, one listed among the first");
    EXPECT_TRUE(view.isCardLayerPending("new-far"));
    EXPECT_TRUE(view.isCardLayerPending("f8-copy"));
    ASSERT_NE(view.cardLayer("new-near"), nullptr);

    groupAt("outer").collapsed = false;
    groupAt("inner").collapsed = false;
    expectSame(true, "two nested collapsed groups expanded at once");
    ASSERT_NE(view.cardLayer("i1"), nullptr);

    groupAt("outer").collapsed = true;
    groupAt("inner").collapsed = true;
    expectSame(true, "and collapsed again at once");

    groupAt("outer").collapsed = false;
    expectSame(false, "the parent expanded over its collapsed child");
    groupAt("outer").collapsed = true;
    groupAt("inner").collapsed = false;
    expectSame(true, "the parent collapsed while its child expands");
    groupAt("outer").collapsed = false;
    expectSame(false, "the parent expanded over its expanded child");

    AssociationRecord link;
    link.id = "to-waiting";
    link.fromRefId = "r-a";
    link.toRefId = "r-f9";
    s.associations.append(link);
    expectSame(false, "a link drawn to a waiting card");
    ASSERT_NE(view.cardLayer("f9"), nullptr);

    // A merge of 150 new files: a few land on screen, in a group and loose, the rest in the far group or far off.
    for (int i = 0; i < 4; ++i)
        space.card(QStringLiteral("m-g%1").arg(i), 60 + i * 90, 250, "g1");
    for (int i = 0; i < 2; ++i)
        space.card(QStringLiteral("m-l%1").arg(i), 600 + i * 140, 120);
    for (int i = 0; i < 120; ++i)
        space.card(QStringLiteral("m-f%1").arg(i), 6020 + (i % 20) * 180, 8700 + (i / 20) * 160, "far");
    for (int i = 0; i < 24; ++i)
        space.card(QStringLiteral("m-x%1").arg(i), 12000 + i * 200, 300);
    expectSame(true, "150 new files merged in, on screen and off it");
    ASSERT_NE(view.cardLayer("m-g0"), nullptr);
    ASSERT_NE(view.cardLayer("m-l1"), nullptr);
    EXPECT_TRUE(view.isCardLayerPending("m-f7"));
    EXPECT_TRUE(view.isCardLayerPending("m-x3"));

    s.refsById["r-a"].currentPath = "/tmp/renamed-a.txt";
    s.refsById["r-b"].aspectRatio = 2.5;
    s.refsById["r-loose"].fileType = FileType::Image;
    s.refsById["r-m-g1"].status = FileRefRecord::Status::Missing;
    s.refsById["r-f11"].aspectRatio = 0.5;
    s.refsById["r-m-f8"].currentPath = "/tmp/renamed-m-f8.txt";
    s.spaceCountByRefId.insert("r-m-l0", 3);
    s.spaceCountByRefId.insert("r-f12", 2);
    expectSame(false, "files renamed, reshaped, retyped, gone missing and found in other spaces");
    EXPECT_TRUE(view.isCardLayerPending("f11"));

    for (const QString &id : {QStringLiteral("m-l1"), QStringLiteral("m-g2"), QStringLiteral("f13"),
                              QStringLiteral("m-f9")}) {
        s.cards.removeIf([&](const CardRecord &c) { return c.id == id; });
        s.refsById.remove("r-" + id);
    }
    s.spaceCountByRefId.remove("r-f12");
    expectSame(true, "files removed with their cards, on screen and off it");
    EXPECT_EQ(view.cardLayer("m-l1"), nullptr);
    EXPECT_FALSE(view.isCardLayerPending("f13"));

    // A file that goes while its card stays takes the card's layer with it: a full application's work.
    const FileRefRecord kept = s.refsById.take("r-m-l0");
    expectSameAsEveryCard(s, false, false, "a file gone from under its card");
    s.refsById.insert(kept.id, kept);
    expectSameAsEveryCard(s, false, false, "and back");
    expectWaitingAlike("and back");

    // What waited is built as the application that left it waiting would have built it.
    view.buildPendingCardLayers();
    everyCard.buildPendingCardLayers();
    expectSameAsEveryCard(s, false, true, "every waiting layer built");
    {
        const CardLayer *waited = view.cardLayer("f8");
        ASSERT_NE(waited, nullptr);
        EXPECT_TRUE(waited->referenceGlyph() && waited->referenceGlyph()->visible());
    }
    CanvasView fresh(cache, &manual.driver);
    fresh.resize(view.size());
    fresh.appearanceOverride = Appearance::Light;
    CanvasController freshController(fresh);
    fresh.apply(s, {}, {}, false);
    fresh.buildPendingCardLayers();
    // Looked at where the cards waited: a copy's count, a moved card's place.
    for (CanvasView *shownView : {&view, &everyCard, &fresh}) {
        shownView->setViewport(1, QPointF(-7000, -5950));
        shownView->updateCardLayerAttachments();
    }
    const ShownScene shown = ShownScene::of(view, controller);
    const ShownScene anew = ShownScene::of(fresh, freshController);
    EXPECT_EQ(shown.cards, anew.cards);
    EXPECT_EQ(shown.groups, anew.groups);
    EXPECT_EQ(shown.edges, anew.edges);
    EXPECT_EQ(shown.hitCards, anew.hitCards);
    EXPECT_EQ(shown.ghostLabel, anew.ghostLabel);
    EXPECT_TRUE(shown.picture == anew.picture);
    EXPECT_TRUE(shown.picture == ShownScene::of(everyCard, everyCardController).picture);
}

// A large space's first application with its whole-space part worked out ahead (as the opening does on a worker)
// shows what one that worked everything out on the GUI thread shows: at once (a group reaching past the viewport
// whole, a linked far card built, the waiting ones indexed for hits), after every slice has landed, and through the
// edits that follow.
class CanvasViewPreparedAttachTest : public CanvasViewWaitingLayersTest
{
protected:
    CanvasViewPreparedAttachTest()
    {
        AssociationRecord link;
        link.id = "to-far";
        link.fromRefId = "r-a";
        link.toRefId = "r-f40";
        space.snapshot.associations.append(link);
        space.group("wide", QRectF(40, 700, 3200, 300))
            .card("w1", 60, 740, "wide")
            .card("w2", 3000, 740, "wide")
            .card("w3", 1500, 900, "wide");
    }

    /// Turns the event loop until neither view has a slice left to run (the manual clock lets one slice run on).
    void runSlices()
    {
        for (int turn = 0; turn < 50; ++turn)
            QCoreApplication::processEvents();
    }
};

TEST_F(CanvasViewPreparedAttachTest, AttachedFromAPreparationShowsWhatAFirstApplicationWorkedOutHereShows)
{
    CanvasSnapshot &s = space.snapshot;
    view.presetAttachPreparation(CanvasAttachPreparation::make(s));
    expectSameAsEveryCard(s, false, false, "first snapshot");
    EXPECT_EQ(view.preparedApplyCount(), 1);
    EXPECT_EQ(everyCard.preparedApplyCount(), 0);
    expectWaitingAlike("first snapshot");
    EXPECT_TRUE(view.isGroupLayerPending("far"));
    EXPECT_EQ(view.groupLayer("far"), nullptr);
    EXPECT_NE(view.cardLayer("f40"), nullptr) << "a linked card waits";
    EXPECT_TRUE(view.isCardLayerPending("w2"));
    ASSERT_NE(view.groupLayer("wide"), nullptr);
    EXPECT_EQ(view.groupLayer("wide")->modelFrame(), everyCard.groupLayer("wide")->modelFrame());
    // A waiting card is found where its layer will be, and built when asked for.
    EXPECT_EQ(view.spatialIndex().idsContaining(QPointF(3010, 750)), QList<QString>{"w2"});
    ASSERT_NE(view.ensureCardLayer("f30"), nullptr);
    ASSERT_NE(everyCard.ensureCardLayer("f30"), nullptr);
    expectShownAlike(s);

    cardAt("a").x = 90;
    expectSame(true, "a built card moved while others wait");
    cardAt("f4").groupId = "g1";
    cardAt("f4").x = 250;
    cardAt("f4").y = 180;
    expectSame(true, "a waiting card moved into a group on screen");
    groupAt("far").collapsed = true;
    expectSame(false, "the far group collapsed over its waiting cards");
    groupAt("far").collapsed = false;
    expectSame(false, "and expanded again");
    // The places of each group's cards came worked out with the preparation: they follow a card that changes group.
    cardAt("w1").groupId = "g1";
    cardAt("w1").x = 260;
    cardAt("w1").y = 200;
    expectSame(true, "a card of a group moved into another");
    groupAt("wide").collapsed = true;
    expectSame(false, "the group it left collapsed");
    groupAt("wide").collapsed = false;
    expectSame(false, "and expanded again");

    runSlices();
    {
        SCOPED_TRACE("every slice landed");
        EXPECT_EQ(view.pendingGroupLayerCount(), 0);
        EXPECT_EQ(view.pendingCardLayerCount(), everyCard.pendingCardLayerCount());
        for (const CardRecord &card : s.cards)
            EXPECT_EQ(view.isCardLayerPending(card.id), everyCard.isCardLayerPending(card.id)) << card.id.toStdString();
        EXPECT_NE(view.cardLayer("w2"), nullptr);
        expectShownAlike(s);
    }
    for (CanvasView *shownView : {&view, &everyCard}) {
        shownView->setViewport(1, QPointF(-6000, -6000));
        shownView->updateCardLayerAttachments();
    }
    {
        SCOPED_TRACE("looked at where the cards waited");
        expectShownAlike(s);
    }
}

// The preparation serves only the view's first application of the very snapshot it was worked out from, with the
// same pending cards, that draws at once: any other application works everything out itself, and shows the same.
TEST_F(CanvasViewPreparedAttachTest, APreparationServesOnlyAFirstApplicationOfItsOwnSnapshot)
{
    struct Case
    {
        const char *name;
        std::function<void(CanvasSnapshot &)> editAfter;
        QSet<QString> pendingCardIds;
        bool animate = false;
        bool secondApplication = false;
        QSet<QString> invalidatedRefIds;
    };
    const std::vector<Case> cases{
        {"taken", {}, {}, false, false, {}},
        {"a card moved since", [](CanvasSnapshot &s) { s.cards[0].x += 10; }, {}, false, false, {}},
        {"a file renamed since", [](CanvasSnapshot &s) { s.refsById["r-a"].currentPath = "/tmp/renamed.txt"; }, {},
         false, false, {}},
        {"a link drawn since", [](CanvasSnapshot &s) { s.associations.append(s.associations.first()); }, {}, false,
         false, {}},
        {"other pending cards", {}, {"a"}, false, false, {}},
        {"animated", {}, {}, true, false, {}},
        {"a second application", {}, {}, false, true, {}},
        {"pictures to redraw", {}, {}, false, false, {"r-a"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CanvasSnapshot snapshot = space.snapshot;
        std::shared_ptr<CanvasAttachPreparation> ahead = CanvasAttachPreparation::make(snapshot);
        if (c.editAfter)
            c.editAfter(snapshot);
        CanvasView prepared(cache, &manual.driver);
        CanvasView alone(cache, &manual.driver);
        CanvasController preparedController(prepared);
        CanvasController aloneController(alone);
        for (CanvasView *shownView : {&prepared, &alone}) {
            shownView->resize(900, 700);
            shownView->appearanceOverride = Appearance::Light;
            if (c.secondApplication)
                shownView->apply(snapshot, {}, {}, false);
        }
        prepared.presetAttachPreparation(ahead);
        prepared.apply(snapshot, c.pendingCardIds, c.invalidatedRefIds, c.animate);
        alone.apply(snapshot, c.pendingCardIds, c.invalidatedRefIds, c.animate);
        EXPECT_EQ(prepared.preparedApplyCount(), std::string_view(c.name) == "taken" ? 1 : 0);
        const ShownScene shown = ShownScene::of(prepared, preparedController);
        ShownScene expected = ShownScene::of(alone, aloneController);
        // Groups the preparation left waiting lie beyond the attached area (they show once built: below).
        for (const QString &id : alone.groupLayerIds()) {
            if (prepared.isGroupLayerPending(id))
                expected.groups.remove(id);
        }
        expected.rankDepths();
        EXPECT_EQ(shown.cards, expected.cards);
        EXPECT_EQ(shown.groups, expected.groups);
        EXPECT_EQ(shown.hitCards, expected.hitCards);
        EXPECT_EQ(prepared.pendingCardLayerCount(), alone.pendingCardLayerCount());
        EXPECT_EQ(prepared.spatialIndex().frames, alone.spatialIndex().frames);
        EXPECT_EQ(prepared.zIslandLayout().cardZPositions, alone.zIslandLayout().cardZPositions);
        EXPECT_EQ(prepared.transitionLog(), alone.transitionLog());
        // A preparation not taken is not kept for a later application either.
        prepared.apply(snapshot, {}, {}, false);
        EXPECT_LE(prepared.preparedApplyCount(), 1);
    }
}

// The edges' indexes by file and the loose cards' label come worked out with the preparation: a space attached
// without links or with them, a file shown by two cards at different depths, and links drawn after the attach all
// end at the cards, count on the cards and label the loose cards as a first application worked out here does.
TEST_F(CanvasViewPreparedAttachTest, EdgesAndTheLooseCardsLabelOfAPreparedAttachAreThoseWorkedOutHere)
{
    AssociationRecord later;
    later.id = "later";
    later.fromRefId = "r-b";
    later.toRefId = "r-a";
    const struct
    {
        const char *name;
        bool linkedAtAttach;
    } cases[] = {{"attached without links", false}, {"attached with a link", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CanvasSnapshot snapshot = space.snapshot;
        if (!c.linkedAtAttach)
            snapshot.associations.clear();
        // A second card of a's file, above it, loose: the edges end at the topmost, and it stands under the label.
        CardRecord twin = space.cardAt("a");
        twin.id = "a-twin";
        twin.groupId.reset();
        twin.x = 300;
        twin.y = 520;
        twin.zOrder = 7;
        snapshot.cards.append(twin);
        CanvasView prepared(cache, &manual.driver);
        CanvasView alone(cache, &manual.driver);
        CanvasController preparedController(prepared);
        CanvasController aloneController(alone);
        for (CanvasView *shownView : {&prepared, &alone}) {
            shownView->resize(900, 700);
            shownView->appearanceOverride = Appearance::Light;
        }
        prepared.presetAttachPreparation(CanvasAttachPreparation::make(snapshot));
        const auto expectAlike = [&](const CanvasSnapshot &shown, const char *step) {
            SCOPED_TRACE(step);
            prepared.apply(shown, {}, {}, false);
            alone.apply(shown, {}, {}, false);
            const ShownScene scene = ShownScene::of(prepared, preparedController);
            const ShownScene expected = ShownScene::of(alone, aloneController);
            // Depths are compared by the other tests; the counts the edges told each card are compared here.
            EXPECT_EQ(scene.cards.keys(), expected.cards.keys());
            for (auto card = scene.cards.cbegin(); card != scene.cards.cend(); ++card)
                EXPECT_EQ(card->associationCount, expected.cards.value(card.key()).associationCount)
                    << card.key().toStdString();
            EXPECT_EQ(scene.edges.keys(), expected.edges.keys());
            for (auto edge = scene.edges.cbegin(); edge != scene.edges.cend(); ++edge)
                EXPECT_EQ(edge->hidden, expected.edges.value(edge.key()).hidden) << edge.key().toStdString();
            EXPECT_EQ(scene.ghostLabel, expected.ghostLabel);
            EXPECT_EQ(scene.hitCards, expected.hitCards);
            const AssociationEdgeBoard &edges = preparedController.edges();
            EXPECT_EQ(edges.assocCardIdsByRefId(), aloneController.edges().assocCardIdsByRefId());
            EXPECT_EQ(edges.assocRefIdByCardId(), aloneController.edges().assocRefIdByCardId());
            EXPECT_TRUE(edges.multiPlacementPresent());
            EXPECT_EQ(edges.assocCardIdsByRefId().value("r-a"), (QStringList{"a-twin", "a"}));
        };
        expectAlike(snapshot, "the attach");
        EXPECT_EQ(prepared.preparedApplyCount(), 1);
        EXPECT_EQ(alone.preparedApplyCount(), 0);
        EXPECT_TRUE(prepared.ghostLabel()->isVisible());
        snapshot.associations.append(later);
        expectAlike(snapshot, "a link drawn after it");
        ASSERT_NE(preparedController.edges().edgeLayer("later"), nullptr);
        const CardLayer *twinLayer = prepared.cardLayer("a-twin");
        ASSERT_NE(twinLayer, nullptr);
        EXPECT_EQ(twinLayer->associationCount(), alone.cardLayer("a-twin")->associationCount());
        EXPECT_GT(twinLayer->associationCount(), 0);
    }
}

// A first application worked out ahead builds the layers of the groups the attached area shows (and of those it
// cannot leave waiting); the other groups wait, and show as a first application worked out here shows them once the
// slices built them, once the viewport reached them, or once the next application came.
TEST_F(CanvasViewPreparedAttachTest, GroupsBeyondTheAttachedAreaWaitAndShowAsAFirstApplicationShowsThem)
{
    // A collapsed group far away, and an open one inside it that shows hidden.
    space.group("far-box", QRectF(12000, 200, 800, 600), GroupRecord::Kind::Plain, true)
        .group("far-child", QRectF(12020, 240, 400, 300))
        .card("fc1", 12040, 280, "far-child");
    groupAt("far-child").parentId = "far-box";
    const auto scroll = [](CanvasView &shownView) {
        shownView.setViewport(1, QPointF(-6000, -6000));
        shownView.updateCardLayerAttachments();
    };
    struct Case
    {
        const char *name;
        std::function<void(CanvasView &)> reach;
        QStringList stillWaiting;
        /// Whether the far cards' layers were built too (and hits reach them).
        bool farCardsBuilt = false;
    };
    const CanvasSnapshot &snapshot = space.snapshot;
    const std::vector<Case> cases{
        {"by the slices", [this](CanvasView &) { runSlices(); }, {}, true},
        {"by the viewport", scroll, {"far-child"}, true},
        {"by the next application", [&snapshot](CanvasView &shownView) { shownView.apply(snapshot, {}, {}, false); },
         {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CanvasView prepared(cache, &manual.driver);
        CanvasView alone(cache, &manual.driver);
        CanvasController preparedController(prepared);
        CanvasController aloneController(alone);
        for (CanvasView *shownView : {&prepared, &alone}) {
            shownView->resize(900, 700);
            shownView->appearanceOverride = Appearance::Light;
        }
        prepared.presetAttachPreparation(CanvasAttachPreparation::make(snapshot));
        prepared.apply(snapshot, {}, {}, false);
        alone.apply(snapshot, {}, {}, false);
        ASSERT_EQ(prepared.preparedApplyCount(), 1);
        EXPECT_EQ(prepared.pendingGroupLayerCount(), 2);
        for (const QString &id : {QStringLiteral("far"), QStringLiteral("far-child")}) {
            EXPECT_TRUE(prepared.isGroupLayerPending(id)) << id.toStdString();
            EXPECT_EQ(prepared.groupLayer(id), nullptr) << id.toStdString();
        }
        for (const QString &id : {QStringLiteral("g1"), QStringLiteral("outer"), QStringLiteral("inner"),
                                  QStringLiteral("wide"), QStringLiteral("far-box")})
            EXPECT_NE(prepared.groupLayer(id), nullptr) << id.toStdString();

        c.reach(prepared);
        c.reach(alone);
        EXPECT_EQ(prepared.pendingGroupLayerCount(), c.stillWaiting.size());
        for (const QString &id : c.stillWaiting)
            EXPECT_TRUE(prepared.isGroupLayerPending(id)) << id.toStdString();
        const ShownScene shown = ShownScene::of(prepared, preparedController);
        ShownScene expected = ShownScene::of(alone, aloneController);
        for (const QString &id : c.stillWaiting)
            expected.groups.remove(id);
        expected.rankDepths();
        EXPECT_EQ(shown.groups, expected.groups);
        EXPECT_EQ(shown.cards, expected.cards);
        EXPECT_EQ(shown.hitCards, expected.hitCards);
        EXPECT_EQ(shown.hitCards.contains(QStringLiteral("f0")), c.farCardsBuilt);
        EXPECT_TRUE(shown.picture == expected.picture);
        // Hits reach the groups built since.
        QStringList hitGroups = preparedController.hitState().groupLayers.keys();
        QStringList expectedHitGroups = expected.groups.keys();
        hitGroups.sort();
        expectedHitGroups.sort();
        EXPECT_EQ(hitGroups, expectedHitGroups);
    }
}

// The waiting layers are built nearest first, as a whole sort orders them, though the order is ranked a share at a
// time; the ids added later come after every ranked one, in turn.
TEST(CanvasPendingLayerOrderTest, GivesTheOrderOfAWholeSortThenTheAddedIds)
{
    for (const size_t count : {size_t(0), size_t(7), CanvasPendingLayerOrder::rankedShare,
                               CanvasPendingLayerOrder::rankedShare * 3 + 5}) {
        SCOPED_TRACE(count);
        std::vector<std::pair<double, QString>> ranked;
        for (size_t i = 0; i < count; ++i)
            ranked.emplace_back(double((i * 7919) % 101), QStringLiteral("c%1").arg(i)); // many equal distances
        std::vector<std::pair<double, QString>> sorted = ranked;
        std::sort(sorted.begin(), sorted.end());
        CanvasPendingLayerOrder order;
        order.reset(ranked);
        order.append("added-1");
        QStringList seen;
        for (size_t i = 0; i < count / 2 && !order.atEnd(); ++i)
            seen.append(order.next());
        order.append("added-2");
        while (!order.atEnd())
            seen.append(order.next());
        QStringList expected;
        for (const auto &[distance, id] : sorted)
            expected.append(id);
        expected << "added-1" << "added-2";
        EXPECT_EQ(seen, expected);
    }
}

// A reveal waiting at attach finds its card when the opening brought the whole-space part worked out ahead.
TEST_F(CanvasViewPortTest, ARevealWaitingForAViewAttachedFromAPreparationFindsItsCard)
{
    const auto [farCard, farRef] = addManyCards();
    PreparedWorkspaceCanvas prepared{queue, sessionId, SnapshotPublisher::loadSnapshot(queue, sessionId),
                                     DatabaseStamp::read(*queue), {}, {}};
    prepared.attachPreparation = CanvasAttachPreparation::make(prepared.snapshot);
    const auto coordinator = open(prepared);
    coordinator->viewRequests().revealFileOnCanvas(farRef);
    CanvasView view(std::make_shared<ThumbnailCache>());
    view.resize(800, 600);

    coordinator->attach(view.port());

    EXPECT_EQ(view.preparedApplyCount(), 1);
    ASSERT_GT(view.pendingCardLayerCount(), 0) << "the opening built every layer at once";
    EXPECT_EQ(coordinator->selection().selectedCardIds(), QSet<QString>{farCard});
    ASSERT_NE(view.cardLayer(farCard), nullptr);
    EXPECT_TRUE(view.visibleCanvasRect().contains(view.cardLayer(farCard)->modelFrame().center()));
}

} // namespace
} // namespace zelvo
