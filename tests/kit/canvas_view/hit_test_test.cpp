/*
 * Checks which card, group or part of a group a canvas point falls on, and the point queries that
 * work on the same state. The canvas tests fill a HitScene, may move its manual clock to put an
 * animated layer between two places, then compare ids, with an empty string standing for no hit.
 * The last two tests use no scene, but plain records and real widgets. Whether an animated layer
 * is found where it is drawn or where its model rests depends on the key of the animation.
 */
#include "hit_test_scene.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/group_thumbnail_layout.h"
#include "kit/canvas_view/point_queries.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace zelvo {
namespace {

using testing_canvas_view::HitScene;

// Cards compete with groups too: (210, 210) lies in the card "under" at z 14 and in the group
// "cover" at z 20, so no card is hit.
TEST(HitTest, CardFrontMostByZAndCoveredByHigherGroup)
{
    struct Case
    {
        const char *name;
        QPointF point;
        QString expected;
    };
    HitScene scene;
    scene.card("low", QRectF(0, 0, 100, 100), 2);
    scene.card("high", QRectF(50, 50, 100, 100), 12);
    scene.group("cover", QRectF(140, 140, 100, 100), 20);
    scene.card("under", QRectF(200, 200, 50, 50), 14);
    // Hidden and fully transparent cards stay in the state and the index, so the hit test itself
    // has to pass over them.
    scene.card("hidden", QRectF(300, 0, 50, 50), 5).setHidden(true);
    scene.card("faded", QRectF(400, 0, 50, 50), 5).setOpacity(0);
    const Case cases[] = {
        {"only the low card", QPointF(10, 10), "low"},
        {"overlap: higher z wins", QPointF(75, 75), "high"},
        {"card inside a higher group is not hit", QPointF(210, 210), ""},
        {"the higher card's corner outside the group", QPointF(145, 145), ""},
        {"hidden card", QPointF(310, 10), ""},
        {"transparent card", QPointF(410, 10), ""},
        {"empty canvas", QPointF(-50, -50), ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(scene.hitCardId(c.point), c.expected) << c.name;
}

// The index holds the card at x = 1000, so a hit at x = 550 has to come from the animated place:
// halfway from 0 to 1000 the card spans 500 to 600.
TEST(HitTest, AnimatingCardIsHitWhereDrawnUntilItsAnimationEnds)
{
    HitScene scene;
    CardLayer &card = scene.card("moving", QRectF(1000, 0, 100, 100), 2);
    scene.animateFrom(card, QPointF(0, 0));
    scene.manual.clock->set(0.5); // drawn at x = 500
    EXPECT_EQ(scene.hitCardId(QPointF(550, 50)), "moving");
    EXPECT_EQ(scene.hitCardId(QPointF(1050, 50)), "");

    // Past the one-second end; the tick lets the driver drop the finished animation before the
    // next hits.
    scene.manual.clock->set(2);
    scene.manual.driver.tick();
    EXPECT_EQ(scene.hitCardId(QPointF(550, 50)), "");
    EXPECT_EQ(scene.hitCardId(QPointF(1050, 50)), "moving");
    // The driver is not given the state, so the id is dropped by the hit tests above, and this
    // check has to follow them.
    EXPECT_TRUE(scene.state.animatingCardIds.isEmpty()) << "the finished card is pruned";
}

// The same move as in the test before, but under these two keys the drawn place is ignored: at
// half time the card is drawn from 500 to 600 and is still hit at 1050.
TEST(HitTest, LiftedOrPulledLayersAreHitAtTheirModelFrame)
{
    for (const QString key : {QStringLiteral("groupLift"), QStringLiteral("groupGravityPull")}) {
        HitScene scene;
        CardLayer &card = scene.card("c", QRectF(1000, 0, 100, 100), 2);
        scene.animateFrom(card, QPointF(0, 0), key);
        scene.manual.clock->set(0.5);
        EXPECT_EQ(scene.hitCardId(QPointF(1050, 50)), "c") << qPrintable(key);
        EXPECT_EQ(scene.hitCardId(QPointF(550, 50)), "") << qPrintable(key);

        GroupLayer &group = scene.group("g", QRectF(0, 500, 200, 200), 10);
        // Begins at the current time, 0.5, so the group is drawn at (800, 800) when asked; (100,
        // 600) lies in its model frame alone.
        group.addAnimation(key, {LayerProperty::Position, QPointF(800, 800), group.position(),
                                 scene.manual.clock->now(), 1.0, TimingCurve::linear(), true, true});
        const auto hit = CanvasHitTest::hitGroup(scene.state, QPointF(100, 600));
        ASSERT_TRUE(hit) << qPrintable(key);
        EXPECT_EQ(hit->layer->groupId(), "g");
    }
}

// Order is by z first, then by size: at (60, 60) both groups have z 10, and the child's 100 by 100
// beats the parent's 400 by 400.
TEST(HitTest, GroupOrderAndExclusion)
{
    HitScene scene;
    scene.group("parent", QRectF(0, 0, 400, 400), 10);
    scene.group("child", QRectF(50, 50, 100, 100), 10);
    scene.group("front", QRectF(300, 300, 300, 300), 20);
    // Has the highest z and covers every point asked below, so a hit test that forgot to skip
    // hidden groups would fail each check.
    scene.group("hidden", QRectF(0, 0, 1000, 1000), 30).setHidden(true);
    auto hitId = [&](QPointF point, const QSet<QString> &excluding = {}) {
        const auto hit = CanvasHitTest::hitGroup(scene.state, point, excluding);
        return hit ? hit->layer->groupId() : QString();
    };
    EXPECT_EQ(hitId(QPointF(60, 60)), "child") << "equal z: the smaller group wins";
    EXPECT_EQ(hitId(QPointF(60, 60), {"child"}), "parent");
    EXPECT_EQ(hitId(QPointF(350, 350)), "front") << "higher z wins over the larger area rule";
    EXPECT_EQ(hitId(QPointF(900, 900)), "") << "a hidden group is never hit";
}

TEST(HitTest, GroupAreas)
{
    HitScene scene;
    GroupLayer &open = scene.group("open", QRectF(0, 0, 400, 300), 10);
    GroupLayer &closed = scene.group("closed", QRectF(1000, 0, 400, 300), 10, std::nullopt, true);
    // Chip and disclosure rectangles are in the layer's own coordinates; adding the layer's
    // position turns them into canvas points, which matters for the group at x = 1000.
    auto areaAt = [&](const GroupLayer &layer, QPointF local) {
        const auto hit = CanvasHitTest::hitGroup(scene.state, layer.position() + local);
        EXPECT_TRUE(hit);
        EXPECT_EQ(hit->layer, &layer);
        return hit ? hit->area : GroupHitArea::Body;
    };
    const QRectF chip = open.labelChip().frame;
    ASSERT_FALSE(chip.isEmpty());
    EXPECT_EQ(areaAt(open, chip.topLeft() + QPointF(2, 2)), GroupHitArea::Title);
    EXPECT_EQ(areaAt(open, open.disclosureHitRect().center()), GroupHitArea::Disclosure);
    EXPECT_EQ(areaAt(open, QPointF(200, 250)), GroupHitArea::Body);
    // The chip of a collapsed group is not a title target.
    EXPECT_EQ(areaAt(closed, closed.labelChip().frame.topLeft() + QPointF(2, 2)), GroupHitArea::Body);
}

TEST(HitTest, PortRectangles)
{
    HitScene scene;
    CardLayer &card = scene.card("c", QRectF(100, 200, 162, 130), 2);
    // The port is centred 7 in from the right edge, at x = 100 + 162 - 7 = 255, and halfway down,
    // at y = 200 + 130 / 2 = 265; a square of side 20 around it starts at (245, 255).
    EXPECT_EQ(CanvasHitTest::portHitRect(card), QRectF(100 + 162 - 7 - 10, 200 + 65 - 10, 20, 20));
}

// Rank, not z, decides what covers a group: "same" has z 12 over the group's 10 but shares its
// rank 1, so the group is still found, while "front" at rank 2 blocks it until excluded.
TEST(PointQueries, GroupAtPointHonoursHigherIslandsAndTheSnapshot)
{
    struct Case
    {
        const char *name;
        QPointF point;
        QSet<QString> excludedCards;
        QString expected;
    };
    HitScene scene;
    scene.group("g", QRectF(0, 0, 400, 400), 10, 1);
    scene.card("front", QRectF(100, 100, 50, 50), 20, 2);
    scene.card("same", QRectF(200, 200, 50, 50), 12, 1);
    scene.card("back", QRectF(300, 300, 50, 50), 2, 0);
    const Case cases[] = {
        {"group body", QPointF(20, 350), {}, "g"},
        {"under a card of a higher island", QPointF(110, 110), {}, ""},
        {"the covering card excluded", QPointF(110, 110), {"front"}, "g"},
        {"a card of the same island", QPointF(210, 210), {}, "g"},
        {"a card of a lower island", QPointF(310, 310), {}, "g"},
        {"outside", QPointF(500, 500), {}, ""},
    };
    for (const Case &c : cases) {
        const auto id = CanvasPointQueries::groupId(scene.state, c.point, c.excludedCards, {});
        EXPECT_EQ(id.value_or(QString()), c.expected) << c.name;
    }

    // A layer left behind by a group that is no longer in the snapshot is not a drop target.
    CanvasSnapshot snapshot;
    // The table above ran before a snapshot was set and found the group by its layer. With an
    // empty snapshot the same point finds nothing.
    scene.state.snapshot = &snapshot;
    EXPECT_FALSE(CanvasPointQueries::groupId(scene.state, QPointF(20, 350), {}, {}));
    GroupRecord g;
    g.id = "g";
    // The state points at this object, so the added record counts at once without setting the
    // snapshot again.
    snapshot.groups.append(g);
    EXPECT_EQ(CanvasPointQueries::groupId(scene.state, QPointF(20, 350), {}, {}), QString("g"));
}

TEST(PointQueries, PulledCardCoversByItsRestingFrame)
{
    HitScene scene;
    scene.group("g", QRectF(0, 0, 400, 400), 10, 1);
    CardLayer &card = scene.card("pulled", QRectF(100, 100, 50, 50), 20, 2);
    scene.animateFrom(card, QPointF(300, 300), QStringLiteral("groupGravityPull"));
    // A hundredth of the way from (300, 300) to (100, 100) the card is drawn at (298, 298), over
    // (305, 305), yet it blocks (110, 110), where it rests.
    scene.manual.clock->set(0.01);
    EXPECT_FALSE(CanvasPointQueries::groupId(scene.state, QPointF(110, 110), {}, {}));
    EXPECT_TRUE(CanvasPointQueries::groupId(scene.state, QPointF(305, 305), {}, {}));
}

// A hovered card that is hidden is passed over for a selected one, and then for the first visible
// card in the reference's list order. An unknown reference and one whose cards have no layer both
// give no id.
TEST(PointQueries, AssociationCardChoosesHoveredThenSelectedThenFirstVisible)
{
    HitScene scene;
    scene.card("a", QRectF(0, 0, 10, 10), 2);
    scene.card("b", QRectF(20, 0, 10, 10), 2);
    scene.card("c", QRectF(40, 0, 10, 10), 2);
    const QHash<QString, QStringList> byRef{{"r", {"a", "b", "c"}}, {"gone", {"x"}}};
    struct Case
    {
        const char *name;
        QString refId;
        std::optional<QString> hovered;
        QSet<QString> selection;
        QSet<QString> hidden;
        QString expected;
    };
    const Case cases[] = {
        {"first listed", "r", std::nullopt, {}, {}, "a"},
        {"hovered wins", "r", "c", {"b"}, {}, "c"},
        {"hidden hovered falls to selected", "r", "c", {"b"}, {"c"}, "b"},
        {"hidden hovered, nothing selected", "r", "c", {}, {"c", "a"}, "b"},
        {"no visible card", "r", std::nullopt, {}, {"a", "b", "c"}, ""},
        {"no layer", "gone", std::nullopt, {}, {}, ""},
        {"unknown file", "none", std::nullopt, {}, {}, ""},
    };
    for (const Case &c : cases) {
        // Written for every card, so hiding from one case does not carry over to the next.
        for (const auto &layer : scene.cards)
            layer->setHidden(c.hidden.contains(layer->cardId()));
        const auto id = CanvasPointQueries::associationCardId(scene.state, byRef, c.refId, c.hovered, c.selection);
        EXPECT_EQ(id.value_or(QString()), c.expected) << c.name;
    }
}

// A card whose group has a thumbnail layout with a frame for it is drawn at that tile's corner;
// without a layout its own x and y count.
TEST(PointQueries, RenderedOriginOfAThumbnailTile)
{
    CardRecord card;
    card.id = "c";
    card.groupId = "g";
    card.x = 5;
    card.y = 6;
    QHash<QString, GroupThumbnailLayout> layouts;
    EXPECT_EQ(CanvasPointQueries::renderedCardOrigin(card, layouts), QPointF(5, 6));
    GroupThumbnailLayout layout;
    layout.cardFrames.insert("c", QRectF(84, 168, 80, 80));
    layouts.insert("g", layout);
    EXPECT_EQ(CanvasPointQueries::renderedCardOrigin(card, layouts), QPointF(84, 168));
}

} // namespace
} // namespace zelvo

namespace zelvo {
namespace {

TEST(PointQueries, CalendarDropsReachTheCanvasOnlyOutsideTheDrawer)
{
    // Declared first so that the children are destroyed before their parent; a parent that went
    // first would delete them, though they live on the stack.
    QWidget window;
    window.resize(800, 600);
    QWidget canvas(&window);
    canvas.setGeometry(0, 0, 600, 600);
    QWidget canvasChild(&canvas);
    canvasChild.setGeometry(10, 10, 50, 50);
    // Made after the canvas and so stacked above it: (450, 100) lies in both.
    QWidget drawer(&window);
    drawer.setGeometry(400, 0, 200, 600);
    QWidget panel(&window);
    panel.setGeometry(600, 0, 200, 600);
    // A child widget counts as visible only while its window is shown, so without this the drawer
    // would stay invisible whatever the cases set.
    window.show();
    struct Case
    {
        const char *name;
        bool drawerShown;
        bool external;
        QPoint point;
        bool reaches;
    };
    const Case cases[] = {
        {"inside the shown drawer", true, false, QPoint(450, 100), false},
        {"outside the drawer", true, false, QPoint(100, 100), true},
        {"drawer hidden", false, false, QPoint(450, 100), true},
        {"external panel, point on the canvas", false, true, QPoint(100, 300), true},
        {"external panel, point on a canvas child", false, true, QPoint(20, 20), true},
        {"external panel, point on the panel", false, true, QPoint(700, 100), false},
    };
    for (const Case &c : cases) {
        drawer.setVisible(c.drawerShown);
        EXPECT_EQ(CanvasPointQueries::calendarDropReachesCanvas(&canvas, &drawer, c.external, c.point), c.reaches)
            << c.name;
    }
}

} // namespace
} // namespace zelvo
