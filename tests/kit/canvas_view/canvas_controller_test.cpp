/*
 * Sends mouse and key events to a shown canvas view and checks how the controller answers with
 * selection, hover, card drags, association edges and link drags. Results are read in two places:
 * the recorder's log holds what the owner was told, while the controller and the layers hold the
 * state on screen. A manual clock drives animations, so they advance only when a test moves the
 * clock and ticks the driver. Tests that use the port hover its card first, because the port
 * exists only while it is showing.
 */
#include "canvas_selection_recorder.h"
#include "canvas_view_fixtures.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_view/association_edge_board.h"
#include "kit/canvas_view/canvas_controller.h"
#include "kit/canvas_view/canvas_selection.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/group_layer.h"
#include "kit/canvas_view/hit_test.h"
#include "kit/canvas_view/layer_item.h"
#include "kit/canvas_view/link_drag.h"
#include "kit/canvas_view/thumbnail_cache.h"
#include "kit/vocabulary/card_reference_localization.h"
#include "kit/vocabulary/card_status_presentation.h"

#include <QGraphicsScene>
#include <QLineF>
#include <QTest>
#include <gtest/gtest.h>

namespace zelvo {
namespace {

using testing_canvas_view::SelectionRecorder;

/// A shown canvas with loose cards a, b, c in a row, a group g holding card d below them, and an association
/// between the files of a and b; mouse events go to the viewport as a user's would.
class CanvasControllerTest : public ::testing::Test
{
protected:
    // The cards are added in the order a, b, c, d, and one test reaches b as cards[1]. The
    // controller is created last, on a view that already shows the snapshot.
    CanvasControllerTest()
    {
        view.resize(1200, 900);
        view.delegate = recorder;
        addCard("a", 20, 20);
        addCard("b", 320, 20);
        addCard("c", 620, 20);
        GroupRecord group;
        group.id = "g";
        group.name = "g";
        group.x = 20;
        group.y = 400;
        group.w = 400;
        group.h = 300;
        snapshot.groups.append(group);
        addCard("d", 60, 460, QString("g"));
        AssociationRecord link;
        link.id = "ab";
        // An association joins file references, not cards, so the ids are those that addCard
        // derives: r-a for card a.
        link.fromRefId = "r-a";
        link.toRefId = "r-b";
        snapshot.associations.append(link);
        view.apply(snapshot, {}, {}, false);
        view.show();
        controller = std::make_unique<CanvasController>(view);
    }

    // Adds the card together with a file reference of its own. The view does not change until the
    // snapshot is applied.
    void addCard(const QString &id, double x, double y, std::optional<QString> group = std::nullopt)
    {
        CardRecord card;
        card.id = id;
        card.x = x;
        card.y = y;
        card.groupId = group;
        card.fileRefId = "r-" + id;
        snapshot.cards.append(card);
        snapshot.refsById.insert(card.fileRefId, testing_canvas_view::fileRef(card.fileRefId, "/tmp/" + id + ".txt"));
    }
    QPoint at(QPointF canvasPoint) const { return view.viewPoint(canvasPoint).toPoint(); }
    QPoint centre(const QString &card) const { return at(view.cardLayer(card)->modelFrame().center()); }
    void click(QPoint point, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, modifiers, point);
    }
    // Without a button this is a hover. A move in the middle of a drag must name the held button,
    // because the event reports only what it is given.
    void moveTo(QPoint point, Qt::MouseButtons buttons = Qt::NoButton)
    {
        QMouseEvent event(QEvent::MouseMove, point, view.viewport()->mapToGlobal(point), Qt::NoButton, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &event);
    }

    // The driver is declared before the view that gets its address, and the controller after the
    // view it works on, so destruction in reverse order never leaves either of them dangling.
    testing_canvas_view::ManualDriver manual;
    CanvasView view{std::make_shared<ThumbnailCache>(), &manual.driver};
    std::shared_ptr<SelectionRecorder> recorder = std::make_shared<SelectionRecorder>();
    CanvasSnapshot snapshot;
    std::unique_ptr<CanvasController> controller;
};

TEST_F(CanvasControllerTest, ClicksToggleAndShiftToggle)
{
    click(centre("a"));
    click(centre("b"), Qt::ControlModifier);
    click(centre("a"), Qt::ControlModifier);
    click(centre("c"), Qt::ShiftModifier);
    click(at(QPointF(900, 300))); // empty canvas clears
    // One entry per click: a alone, b added, a taken out, c added with Shift, then nothing
    // selected. Ctrl and Shift both build on the selection left by the click before.
    EXPECT_EQ(recorder->log, QStringList({"cards:a", "cards:a,b", "cards:b", "cards:b,c", "cards:"}));
    EXPECT_EQ(view.cardLayer("b")->currentInteraction(), CardLayer::InteractionState::Normal);

    recorder->log.clear();
    // The group covers x 20 to 420 and y 400 to 700, so this point is near its lower right corner,
    // while card d starts at 60, 460.
    click(at(QPointF(380, 680))); // the group's body, away from its card
    EXPECT_EQ(recorder->log, QStringList({"group:g"}));
    EXPECT_EQ(controller->selection().selectedGroupId(), QString("g"));
}

TEST_F(CanvasControllerTest, MarqueeSelectsOnceOnRelease)
{
    const QPoint start = at(QPointF(5, 5));
    // Starting at 5, 5 and ending 5 past b's corner, the rectangle encloses a and b in full.
    const QPoint end = at(view.cardLayer("b")->modelFrame().bottomRight() + QPointF(5, 5));
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, start);
    moveTo((start + end) / 2, Qt::LeftButton);
    moveTo(end, Qt::LeftButton);
    ASSERT_TRUE(controller->marqueeRect());
    // The selection already follows the rectangle during the drag. Only the message to the owner
    // waits for the release.
    EXPECT_EQ(controller->selection().selection(), QSet<QString>({"a", "b"}));
    EXPECT_TRUE(recorder->log.isEmpty()) << "nobody hears the marquee while it is drawn";
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, end);
    EXPECT_EQ(recorder->log, QStringList({"cards:a,b"}));
    EXPECT_FALSE(controller->marqueeRect());
}

TEST_F(CanvasControllerTest, HoverShowsTheEdgeAndItsPeer)
{
    AssociationEdgeLayer *edge = controller->edges().edgeLayer("ab");
    ASSERT_TRUE(edge);
    EXPECT_TRUE(edge->isHidden());
    moveTo(centre("a"));
    EXPECT_FALSE(edge->isHidden());
    // Only the card at the other end is a peer; the hovered card itself is not in the set.
    EXPECT_EQ(controller->edges().peerHighlightedCardIds(), QSet<QString>({"b"}));
    EXPECT_EQ(view.cardLayer("a")->currentInteraction(), CardLayer::InteractionState::Hover);
    EXPECT_EQ(controller->portCardId(), QString("a"));
    moveTo(at(QPointF(900, 300)));
    EXPECT_TRUE(edge->isHidden());
    EXPECT_TRUE(controller->edges().peerHighlightedCardIds().isEmpty());
    EXPECT_EQ(view.cardLayer("a")->currentInteraction(), CardLayer::InteractionState::Normal);
}

TEST_F(CanvasControllerTest, EdgesFollowAMovedSnapshotAndSettleOnTheFinalFramesWhenItsAnimationsEnd)
{
    // Makes the edge visible without a hover, so the test needs no pointer and shows that routing
    // does not depend on pointer moves.
    controller->edges().setShowAllAssociations(true);
    AssociationEdgeLayer *edge = controller->edges().edgeLayer("ab");
    ASSERT_TRUE(edge);
    ASSERT_FALSE(edge->isHidden());
    const QRectF aFrame = view.cardLayer("a")->modelFrame();
    // Where the edge meets b when b is drawn at `frame`.
    const auto endsAt = [&](const QRectF &frame) {
        // The path runs from a to b, so its current position, the last point added, is the end at
        // b. Half a unit of difference is allowed for rounding.
        return QLineF(edge->linePath().currentPosition(), AssociationEdgeLayer::anchor(frame, aFrame.center()))
                   .length()
            < 0.5;
    };
    // The second pass goes on from the first: b moves from y 20 to 220 at once, then from 220 to
    // 420 with an animation.
    for (const bool animate : {false, true}) {
        SCOPED_TRACE(animate ? "animated" : "at once");
        const QRectF before = view.cardLayer("b")->modelFrame();
        snapshot.cards[1].y += 200; // b moves down, away from a's row
        view.apply(snapshot, {}, {}, animate);
        // The model frame jumps to the target as soon as the snapshot is applied, even when the
        // card is still drawn at its old place. The checks below depend on that difference.
        const QRectF after = view.cardLayer("b")->modelFrame();
        ASSERT_NE(after, before);
        if (!animate) {
            EXPECT_TRUE(endsAt(after)) << "the edge follows the snapshot without waiting for the pointer";
            continue;
        }
        ASSERT_FALSE(view.cardLayer("b")->animationKeys().isEmpty());
        EXPECT_TRUE(endsAt(before)) << "while b moves the edge meets it where it is drawn";
        manual.clock->advance(0.05);
        // Advancing the clock changes nothing by itself; the tick makes the view take the new time
        // into account.
        manual.driver.tick();
        EXPECT_FALSE(endsAt(after)) << "not settled before the move ends";
        // Far longer than the move needs, which the empty list of animations then confirms before
        // the edge is checked.
        manual.clock->advance(5);
        manual.driver.tick();
        ASSERT_TRUE(view.cardLayer("b")->animationKeys().isEmpty());
        EXPECT_TRUE(endsAt(after)) << "routed again on the final frame when the move ended";
    }
}

TEST_F(CanvasControllerTest, ADraggedCardIsDrawnOverTheCardsAndGroupsItPassesAndReturnsToItsDepth)
{
    // The same item is kept for the whole test, so its depth can be compared before, during and
    // after the drag.
    const LayerItem *dragged = view.cardItem("a");
    ASSERT_TRUE(dragged);
    EXPECT_EQ(dragged->zValue(), view.cardLayer("a")->zPosition());
    const QPoint start = centre("a");
    // Over the group's card d, then over card c: the drag passes over a group and over loose cards.
    const QPointF overD = view.cardLayer("d")->modelFrame().center();
    const QPointF overC = view.cardLayer("c")->modelFrame().center();
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, start);
    // One drag visits both targets without a release between them, so the raised depth has to last
    // for the whole drag.
    for (const QPointF target : {overD, overC}) {
        // A first short step away from the start turns the press into a drag before the pointer
        // goes to the target.
        moveTo(start + QPoint(12, 12), Qt::LeftButton);
        moveTo(at(target), Qt::LeftButton);
        const QPointF scenePoint = view.mapToScene(at(target));
        // What the scene paints last at the pointer is the dragged card.
        QGraphicsItem *topmost = nullptr;
        // Items come topmost first, so the first visible layer item is the one painted last. Other
        // kinds of scene items are passed over.
        for (QGraphicsItem *item : view.scene()->items(scenePoint, Qt::IntersectsItemBoundingRect,
                                                       Qt::DescendingOrder)) {
            if (item->isVisible() && dynamic_cast<const LayerItem *>(item)) {
                topmost = item;
                break;
            }
        }
        EXPECT_EQ(topmost, dragged);
        // Compares with cards that are not under the pointer as well, since the check above only
        // covers what lies at that one point.
        for (const QString &id : {QString("b"), QString("c"), QString("d")})
            EXPECT_GT(dragged->zValue(), view.cardItem(id)->zValue()) << id.toStdString();
    }
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, at(overC));
    // Dropped, it is drawn at its own depth again (which the next snapshot may raise).
    EXPECT_EQ(dragged->zValue(), view.cardLayer("a")->zPosition());
}

TEST_F(CanvasControllerTest, LinkDragFromThePortRequestsOneAssociation)
{
    // Hovering the card brings up its port; a press at the same place without it would not start a
    // link.
    moveTo(centre("a"));
    const QRectF port = CanvasHitTest::portHitRect(*view.cardLayer("a"));
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, at(port.center()));
    ASSERT_TRUE(controller->linkDrag().isActive());
    moveTo(centre("c"), Qt::LeftButton);
    EXPECT_EQ(controller->linkDrag().targetCardId(), QString("c"));
    EXPECT_EQ(view.cardLayer("c")->currentInteraction(), CardLayer::InteractionState::Hover);
    moveTo(centre("b"), Qt::LeftButton);
    // Only the current target is lit, so moving on to b must restore c.
    EXPECT_EQ(view.cardLayer("c")->currentInteraction(), CardLayer::InteractionState::Normal);
    const auto line = controller->linkDrag().line();
    ASSERT_TRUE(line);
    // Card b lies to the right of a, so the line leaves a at its right border.
    EXPECT_EQ(line->first.x(), view.cardLayer("a")->modelFrame().right()) << "starts on the border facing the pointer";
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, centre("b"));
    // Passing over c on the way asks for nothing. A single request names the card under the
    // release.
    EXPECT_EQ(recorder->log, QStringList({"associate:a->b"}));
    EXPECT_FALSE(controller->linkDrag().isActive());
    EXPECT_EQ(view.cardLayer("b")->currentInteraction(), CardLayer::InteractionState::Normal);

    // Released over the source itself: nothing is asked.
    recorder->log.clear();
    // The port has to be showing again for the second press. Its rectangle can be reused because a
    // has not moved.
    moveTo(centre("a"));
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, at(port.center()));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, centre("a"));
    EXPECT_TRUE(recorder->log.isEmpty());
}

TEST_F(CanvasControllerTest, AssociatePickEndsWithTheNextClick)
{
    // The pick lasts for one click, whatever it hits, so it is started again before each of the
    // three ways to end it.
    controller->beginAssociatePick("a");
    click(centre("a"));
    EXPECT_FALSE(controller->associatePickSourceCardId());
    EXPECT_TRUE(recorder->log.isEmpty()) << "a click on the source ends the pick with nothing";
    controller->beginAssociatePick("a");
    click(centre("c"));
    EXPECT_EQ(recorder->log, QStringList({"associate:a->c"}));
    controller->beginAssociatePick("a");
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_FALSE(controller->associatePickSourceCardId());
}

TEST_F(CanvasControllerTest, HoverExplainsTheReferenceGlyphAndTheStatusBadge)
{
    CardLayer *a = view.cardLayer("a");
    CardLayer *c = view.cardLayer("c");
    a->applyReferenceCount(2);
    // c waits for its move.
    c->apply(snapshot.refsById.value("r-c"), CardRecord::DisplayMode::Normal, true, false, std::nullopt, false,
             std::nullopt);
    // The parts may be null, and they are dereferenced to build the cases, so a missing one has to
    // stop the test here.
    ASSERT_TRUE(a->referenceGlyph() && a->referenceGlyph()->visible());
    ASSERT_TRUE(c->badgeLayer() && c->badgeLayer()->visible());
    // A part's frame is relative to its card, so the card's top left corner is added to get a
    // canvas point.
    const auto onPart = [](const CardLayer &card, const LayerPart &part) {
        return card.modelFrame().topLeft() + part.frame.center();
    };
    struct Case
    {
        const char *name;
        QPointF point;
        QString toolTip;
    };
    // The order is deliberate: a place without a tool tip follows each part that has one, so a
    // text that was not cleared would be caught. The first case is used again after the loop.
    const Case cases[] = {
        {"reference glyph", onPart(*a, *a->referenceGlyph()), CardReferenceLocalization::multiple()},
        {"elsewhere on the card", a->modelFrame().center(), QString()},
        {"status badge", onPart(*c, *c->badgeLayer()), cardStatusLabel(CardStatusPresentation::PendingMove)},
        {"a card without parts", view.cardLayer("b")->modelFrame().center(), QString()},
        {"empty canvas", QPointF(900, 300), QString()},
    };
    for (const Case &hoverCase : cases) {
        moveTo(at(hoverCase.point));
        EXPECT_EQ(controller->hoverToolTip(), hoverCase.toolTip) << hoverCase.name;
        // Checks the text on the viewport widget too, since that is where Qt takes the tool tip
        // from.
        EXPECT_EQ(view.viewport()->toolTip(), hoverCase.toolTip) << hoverCase.name;
    }

    // Leaving the view takes the tool tip away.
    moveTo(at(cases[0].point));
    QEvent leave(QEvent::Leave);
    // No mouse move follows the leave event, so the controller has to clear the tool tip and the
    // port on this event alone.
    QCoreApplication::sendEvent(view.viewport(), &leave);
    EXPECT_TRUE(controller->hoverToolTip().isEmpty());
    EXPECT_FALSE(controller->portCardId());
}

TEST_F(CanvasControllerTest, ThePortZoneJustOutsideTheCardKeepsItsPort)
{
    moveTo(centre("a"));
    ASSERT_EQ(controller->portCardId(), QString("a"));
    const QRectF frame = view.cardLayer("a")->modelFrame();
    const QRectF zone = CanvasHitTest::portHitRect(*view.cardLayer("a"));
    ASSERT_GT(zone.right(), frame.right()) << "the zone reaches past the card's edge";
    // Halfway between the card's right edge and the end of the zone, so the point is outside the
    // card but still on its port.
    const QPointF outside(frame.right() + (zone.right() - frame.right()) / 2, zone.center().y());
    moveTo(at(outside));
    EXPECT_EQ(controller->portCardId(), QString("a"));
    EXPECT_EQ(view.cardLayer("a")->currentInteraction(), CardLayer::InteractionState::Hover);
    // A press there starts the link drag.
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, at(outside));
    EXPECT_TRUE(controller->linkDrag().isActive());
    // Ends the link drag over empty canvas, so the next part starts with no drag in progress.
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, at(QPointF(900, 300)));

    // Beyond the zone the port goes.
    moveTo(centre("a"));
    // The point is 30 past the zone, so this move hides the port. Returning to the outside point
    // then finds nothing: the zone can keep a port that is showing but cannot bring one up.
    moveTo(at(QPointF(zone.right() + 30, zone.center().y())));
    EXPECT_FALSE(controller->portCardId());
    EXPECT_EQ(view.cardLayer("a")->currentInteraction(), CardLayer::InteractionState::Normal);
    // Without a showing port the same place hovers nothing.
    moveTo(at(outside));
    EXPECT_FALSE(controller->portCardId());
}

TEST_F(CanvasControllerTest, AThumbnailTileShowsItsNameTagWhileHovered)
{
    CardLayer *b = view.cardLayer("b");
    // The sixth argument makes the card a thumbnail tile. The layer is changed directly, without
    // the snapshot, so applying the snapshot again could undo it.
    b->apply(snapshot.refsById.value("r-b"), CardRecord::DisplayMode::Normal, false, false, std::nullopt, true,
             std::nullopt);
    ASSERT_TRUE(b->isThumbnailTile());
    moveTo(at(b->modelFrame().center()));
    EXPECT_EQ(controller->tileNameTagCardId(), QString("b"));
    EXPECT_TRUE(b->tileNameTag() && b->tileNameTag()->visible());
    moveTo(centre("a")); // an ordinary card shows no tag
    EXPECT_FALSE(controller->tileNameTagCardId());
    // The tag may be missing or merely hidden; both count as not shown.
    EXPECT_FALSE(b->tileNameTag() && b->tileNameTag()->visible());
}

} // namespace
} // namespace zelvo
