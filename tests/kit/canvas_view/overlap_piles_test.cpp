/*
 * Checks what CanvasCardOverlays puts on the cards of a small scene: the peeks of a pile, search
 * dimming and the dock coverage overlay. The scene's state is shared by the test and the overlays.
 * A test changes a card layer directly, asks for a refresh or sets a highlight, and reads the
 * result back from the layers. A change of position or visibility shows in the peek counts only
 * after the refresh that names the card.
 */
#include "hit_test_scene.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_view/overlap_piles.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using testing_canvas_view::HitScene;

QHash<QString, int> counts(const HitScene &scene)
{
    QHash<QString, int> result;
    for (const auto &card : scene.cards)
        result.insert(card->cardId(), card->overlapPeekCount() ? card->overlapPeekCount() + 1 : 1);
    return result;
}

TEST(OverlapPiles, PilesFormSplitAndRejoin)
{
    HitScene scene;
    scene.card("low", QRectF(0, 0, 100, 100), 2);
    scene.card("mid", QRectF(0, 0, 100, 100), 3);
    scene.card("top", QRectF(0, 0, 100, 100), 4);
    // The three equal frames differ in their last argument, 2, 3 and 4, and the card with the
    // highest carries the peeks for the pile.
    scene.card("tile", QRectF(0, 0, 80, 80), 5); // same place, other size: no pile
    CanvasCardOverlays overlays(scene.state);
    overlays.refreshCardOverlapAppearance();
    // Kept for comparison, so the later checks need only know that a smaller pile shows fewer
    // peeks, not the exact number.
    const int topPeeks = scene.state.cardLayer("top")->overlapPeekCount();
    EXPECT_GT(topPeeks, 0);
    EXPECT_EQ(scene.state.cardLayer("low")->overlapPeekCount(), 0);
    EXPECT_EQ(scene.state.cardLayer("tile")->overlapPeekCount(), 0);

    // Dragging the top card off by half a point leaves a pile of two whose top is "mid".
    scene.state.cardLayer("top")->setPosition(QPointF(0.5, 0));
    // Only "top" is named, yet "mid" must change too: a refresh has to reach the cards of the pile
    // that was left, not just the card that moved.
    overlays.refreshCardOverlap({"top"});
    EXPECT_EQ(scene.state.cardLayer("top")->overlapPeekCount(), 0);
    EXPECT_GT(scene.state.cardLayer("mid")->overlapPeekCount(), 0);
    EXPECT_LT(scene.state.cardLayer("mid")->overlapPeekCount(), topPeeks);

    scene.state.cardLayer("top")->setPosition(QPointF(0, 0));
    overlays.refreshCardOverlap({"top"});
    EXPECT_EQ(scene.state.cardLayer("top")->overlapPeekCount(), topPeeks);
    EXPECT_EQ(scene.state.cardLayer("mid")->overlapPeekCount(), 0);

    // A card that becomes hidden leaves its pile, and the rest is recounted.
    scene.state.cardLayer("top")->setHidden(true);
    overlays.refreshCardOverlap({"top"});
    EXPECT_EQ(scene.state.cardLayer("top")->overlapPeekCount(), 0);
    EXPECT_GT(scene.state.cardLayer("mid")->overlapPeekCount(), 0);
    EXPECT_FALSE(overlays.overlapGeometryByCardId().contains("top"));
}

TEST(OverlapPiles, SearchDimmingAndDockEmphasis)
{
    HitScene scene;
    scene.card("a", QRectF(0, 0, 10, 10), 2);
    scene.card("b", QRectF(20, 0, 10, 10), 2);
    CanvasCardOverlays overlays(scene.state);
    // An empty set with true means a search without matches, which dims both cards; with false
    // there is no search, and the dimming goes.
    overlays.setSearchHighlight({}, true);
    EXPECT_TRUE(scene.state.cardLayer("a")->searchDimmed());
    EXPECT_TRUE(scene.state.cardLayer("b")->searchDimmed());
    overlays.setSearchHighlight({"a"}, true);
    EXPECT_FALSE(scene.state.cardLayer("a")->searchDimmed());
    overlays.setSearchHighlight({}, false);
    EXPECT_FALSE(scene.state.cardLayer("b")->searchDimmed());

    CanvasSnapshot snapshot;
    CardRecord a;
    a.id = "a";
    a.fileRefId = "ra";
    snapshot.cards.append(a);
    // The emphasis names file references while layers are found by card id, so the snapshot's
    // record is what leads from "ra" to card "a".
    scene.state.snapshot = &snapshot;
    overlays.setAppDockCoverageEmphasis({"ra"});
    ASSERT_TRUE(scene.state.cardLayer("a")->dockCoverageOverlay());
    EXPECT_TRUE(scene.state.cardLayer("a")->dockCoverageOverlay()->visible());
    overlays.setAppDockCoverageEmphasis({"elsewhere"});
    // Either outcome is accepted: the overlay may be gone or merely hidden.
    EXPECT_FALSE(scene.state.cardLayer("a")->dockCoverageOverlay() &&
                 scene.state.cardLayer("a")->dockCoverageOverlay()->visible());
}

} // namespace
} // namespace zelvo
