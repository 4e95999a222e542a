/*
 * Tests card and group selection on a hand-built scene, together with the marquee and shift
 * toggles that work on top of it. CanvasSelection keeps the selected ids and the interaction state
 * of the layers, and its notices go through the view to the recorder, whose log the tests compare.
 * Many checks are therefore about silence: which calls must change the selection without telling
 * anyone. Layers come from the scene, while the nesting of groups and cards comes from snapshot
 * records.
 */
#include "canvas_selection_recorder.h"
#include "hit_test_scene.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_view/canvas_selection.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/marquee_selection.h"
#include "kit/canvas_view/thumbnail_cache.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using testing_canvas_view::HitScene;
using testing_canvas_view::SelectionRecorder;
using State = CardLayer::InteractionState;

// Connects the selection to the scene's state and to a view that reports to the recorder. The
// order of the members matters: the view needs the scene's driver and the selection needs both, so
// they must be declared in this order.
struct SelectionFixture : ::testing::Test
{
    HitScene scene;
    CanvasView view{std::make_shared<ThumbnailCache>(), &scene.manual.driver};
    std::shared_ptr<SelectionRecorder> recorder = std::make_shared<SelectionRecorder>();
    CanvasSelection selection{scene.state, &view};
    // Lets a test tell a skipped edge refresh from a repeated one, which the log does not show.
    int edgeRefreshes = 0;

    SelectionFixture()
    {
        view.delegate = recorder;
        selection.refreshAssociationEdges = [this] { ++edgeRefreshes; };
    }
    // The layer is used without a null check, so the id must belong to a card already added to the
    // scene.
    State stateOf(const QString &id) const { return scene.state.cardLayer(id)->currentInteraction(); }
};

// Four ids go in and two come out: "unapplied" has no layer and "folded" is hidden, while "drawer"
// is hidden too but let through by calendarDrawerItemIds.
TEST_F(SelectionFixture, FilterDropsCardsWithoutLayersAndHiddenOnesUnlessListed)
{
    scene.card("a", QRectF(0, 0, 10, 10), 2);
    scene.card("folded", QRectF(0, 0, 10, 10), 2);
    scene.card("drawer", QRectF(0, 0, 10, 10), 2);
    scene.state.collapsedHiddenCardIds = {"folded", "drawer"};
    selection.calendarDrawerItemIds = {"drawer"};
    EXPECT_EQ(selection.setSelection({"a", "folded", "drawer", "unapplied"}, true), QSet<QString>({"a", "drawer"}));
    EXPECT_EQ(recorder->log, QStringList({"cards:a,drawer"}));
    EXPECT_EQ(stateOf("a"), State::Selected);
    EXPECT_EQ(stateOf("folded"), State::Normal);
}

TEST_F(SelectionFixture, SameSelectionNotifiesOnlyWhenGroupsWereCleared)
{
    scene.card("a", QRectF(0, 0, 10, 10), 2);
    scene.group("g", QRectF(100, 0, 100, 100), 2);
    selection.setSelection({"a"}, false);
    // Read after the first call, because only the refreshes caused by the repeated selection
    // matter.
    const int refreshes = edgeRefreshes;
    selection.setSelection({"a"}, true);
    EXPECT_TRUE(recorder->log.isEmpty());
    EXPECT_EQ(edgeRefreshes, refreshes) << "nothing changed, nothing redrawn";

    selection.setSelectedGroupIds({"g"});
    selection.refreshGroupSelectionVisual();
    // The same cards with notification off: the groups go, but nothing is logged. The same steps
    // with it on, further down, log one line.
    selection.setSelection({"a"}, false);
    EXPECT_TRUE(selection.selectedGroupIds().isEmpty()) << "groups are cleared even without a change of cards";
    EXPECT_TRUE(recorder->log.isEmpty());
    selection.setSelectedGroupIds({"g"});
    selection.setSelection({"a"}, true);
    EXPECT_EQ(recorder->log, QStringList({"cards:a"}));
}

TEST_F(SelectionFixture, HoveredAndDraggingCardsReturnToNormal)
{
    CardLayer &hovered = scene.card("hovered", QRectF(0, 0, 10, 10), 2);
    CardLayer &dragged = scene.card("dragged", QRectF(0, 0, 10, 10), 2);
    scene.card("b", QRectF(0, 0, 10, 10), 2);
    selection.setCardInteraction(hovered, State::Hover);
    selection.setCardInteraction(dragged, State::Dragging);
    // "dragged" is in the new set and "hovered" is not, so the first ends as Selected and the
    // second as Normal, whatever state each had before.
    selection.setSelection({"b", "dragged"}, false);
    EXPECT_EQ(stateOf("hovered"), State::Normal);
    EXPECT_EQ(stateOf("dragged"), State::Selected);
    EXPECT_EQ(selection.cardInteractionStates(),
              (QHash<QString, State>{{"b", State::Selected}, {"dragged", State::Selected}}));
    selection.setCardInteraction(*scene.state.cardLayer("b"), State::Normal);
    EXPECT_FALSE(selection.cardInteractionStates().contains("b")) << "normal is stored as no entry";
}

// The form of the notice depends on both sets. A single group without cards is reported by itself,
// any other choice with groups names both sets, and without groups only the cards are named.
TEST_F(SelectionFixture, NotifyFormsAndSelectedGroupId)
{
    scene.card("a", QRectF(0, 0, 10, 10), 2);
    struct Case
    {
        const char *name;
        QSet<QString> cards;
        QSet<QString> groups;
        QString heard;
        QString selectedGroupId;
    };
    const Case cases[] = {
        {"one group", {}, {"g"}, "group:g", "g"},
        {"group and card", {"a"}, {"g"}, "cards:a groups:g", ""},
        {"two groups", {}, {"g", "h"}, "cards: groups:g,h", ""},
        {"no group, no card", {}, {}, "cards:", ""},
    };
    for (const Case &c : cases) {
        recorder->log.clear();
        selection.setSelection(c.cards, false);
        selection.setSelectedGroupIds(c.groups);
        selection.notifyCanvasSelection();
        EXPECT_EQ(recorder->log, QStringList({c.heard})) << c.name;
        // A selected group id exists only for one group without cards. The table writes its
        // absence as an empty string, hence value_or.
        EXPECT_EQ(selection.selectedGroupId().value_or(QString()), c.selectedGroupId) << c.name;
    }
}

// Selecting a group empties the card selection and resets its layers, and passing nullopt clears
// the groups. Neither call may send a notice.
TEST_F(SelectionFixture, SelectGroupClearsCardsSilentlyAndShowsTheGroup)
{
    scene.card("a", QRectF(0, 0, 10, 10), 2);
    GroupLayer &g = scene.group("g", QRectF(100, 0, 100, 100), 2);
    selection.setSelection({"a"}, false);
    selection.selectGroup(QString("g"));
    EXPECT_TRUE(selection.selection().isEmpty());
    EXPECT_EQ(selection.selectedGroupId(), QString("g"));
    EXPECT_EQ(stateOf("a"), State::Normal);
    EXPECT_TRUE(recorder->log.isEmpty());
    selection.selectGroup(std::nullopt);
    EXPECT_TRUE(selection.selectedGroupIds().isEmpty());
    EXPECT_TRUE(recorder->log.isEmpty());
    (void)g;
}

// A target is covered only if the rectangles together leave no part of it open. In the vertical
// stack, 0 to 6 and 6 to 10 fill the height; in the gap case, x from 4 to 5 stays open. A target
// without width is never covered, even under a larger rectangle.
TEST(MarqueeCoverage, IsFullyCovered)
{
    struct Case
    {
        const char *name;
        QRectF target;
        QList<QRectF> rects;
        bool covered;
    };
    const Case cases[] = {
        {"zero width", QRectF(0, 0, 0, 10), {QRectF(-5, -5, 50, 50)}, false},
        {"equal to one occluder", QRectF(0, 0, 10, 10), {QRectF(0, 0, 10, 10)}, true},
        {"two touching occluders", QRectF(0, 0, 10, 10), {QRectF(0, 0, 5, 10), QRectF(5, 0, 5, 10)}, true},
        {"one-point gap", QRectF(0, 0, 10, 10), {QRectF(0, 0, 4, 10), QRectF(5, 0, 5, 10)}, false},
        {"vertical stack", QRectF(0, 0, 10, 10), {QRectF(0, 0, 10, 6), QRectF(-1, 6, 12, 4)}, true},
        {"corner missing", QRectF(0, 0, 10, 10), {QRectF(0, 0, 10, 5), QRectF(0, 5, 5, 5)}, false},
        {"nothing", QRectF(0, 0, 10, 10), {}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MarqueeSelection::isFullyCovered(c.target, c.rects), c.covered) << c.name;
}

/// Two islands: group "back" (rank 0) with its cards, and group "front" (rank 1) lying over part of it; a loose card
/// "loose" (rank 2) in front of everything.
struct MarqueeFixture : SelectionFixture
{
    CanvasSnapshot snapshot;

    MarqueeFixture()
    {
        scene.group("back", QRectF(0, 0, 400, 400), 2, 0);
        scene.group("child", QRectF(20, 20, 150, 150), 3, 0, false, QString("back"));
        scene.card("c1", QRectF(30, 30, 50, 50), 4, 0);
        scene.card("c2", QRectF(90, 30, 50, 50), 4, 0);
        scene.card("half", QRectF(250, 100, 100, 50), 4, 0);
        scene.card("behind", QRectF(320, 300, 40, 40), 4, 0);
        // Spans x 300 to 500 and y 50 to 400. It hides the right half of "half", which runs from x
        // 250 to 350, and all of "behind".
        scene.group("front", QRectF(300, 50, 200, 350), 12, 1);
        scene.card("folded", QRectF(200, 200, 50, 50), 4, 0);
        scene.state.collapsedHiddenCardIds = {"folded"};
        // The nesting is given here and not by the rectangles: "child" is in "back", and c1 and c2
        // are in "child".
        snapshot.groups = {record("back"), record("child", "back"), record("front")};
        snapshot.cards = {card("c1", "child"), card("c2", "child"), card("half", "back"), card("behind", "back"),
                          card("folded", "back")};
        // The state gets a pointer, not a copy, so later changes to the member would show through
        // it.
        scene.state.snapshot = &snapshot;
    }
    static GroupRecord record(const QString &id, std::optional<QString> parent = std::nullopt)
    {
        GroupRecord group;
        group.id = id;
        group.parentId = parent;
        return group;
    }
    static CardRecord card(const QString &id, const QString &group)
    {
        CardRecord record;
        record.id = id;
        record.groupId = group;
        return record;
    }
};

// A card is picked only if an uncovered part of it meets the rectangle. For "half", the open part
// ends at x = 300: a marquee from 240 to 360 reaches it, while one from 310 to 360 meets only the
// hidden part.
TEST_F(MarqueeFixture, CardsVisibleInsideTheRectangle)
{
    struct Case
    {
        const char *name;
        QRectF rect;
        QSet<QString> cards;
    };
    const Case cases[] = {
        {"same island never hides", QRectF(25, 25, 120, 60), {"c1", "c2"}},
        {"uncovered half inside", QRectF(240, 90, 120, 70), {"half"}},
        {"overlap only behind the front group", QRectF(310, 90, 50, 70), {}},
        {"entirely behind", QRectF(310, 290, 60, 60), {}},
        {"collapsed card never picked", QRectF(190, 190, 70, 70), {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MarqueeSelection::cardIdsIntersecting(scene.state, c.rect), c.cards) << c.name;
}

TEST_F(MarqueeFixture, GroupsWhollyInsideAndOnlyTheOutermost)
{
    // The marquee runs from 10 to 180 and encloses "child", which spans 20 to 170, but not "back".
    MarqueeSelection::selectMarquee(scene.state, selection, QRectF(10, 10, 170, 170));
    EXPECT_EQ(selection.selectedGroupIds(), QSet<QString>({"child"}));
    EXPECT_TRUE(selection.selection().isEmpty()) << "the child's own cards are left out";

    // From -10 to 410 both "back" and "child" are enclosed, and only the outer one is kept.
    // "front" reaches x = 500 and is left out.
    MarqueeSelection::selectMarquee(scene.state, selection, QRectF(-10, -10, 420, 420));
    EXPECT_EQ(selection.selectedGroupIds(), QSet<QString>({"back"})) << "front is only partly enclosed";
    EXPECT_TRUE(selection.selection().isEmpty());
    EXPECT_TRUE(recorder->log.isEmpty()) << "the marquee tells nobody until release";
}

// One continuous sequence: each step starts from the selection the last one left, so the steps
// cannot be reordered.
TEST_F(MarqueeFixture, ShiftToggles)
{
    selection.setSelection({"c2"}, false);
    MarqueeSelection::shiftToggleGroup(scene.state, selection, "back");
    EXPECT_EQ(selection.selectedGroupIds(), QSet<QString>({"back"}));
    EXPECT_TRUE(selection.selection().isEmpty()) << "the group's cards leave the card selection";
    EXPECT_EQ(recorder->log, QStringList({"group:back"}));

    recorder->log.clear();
    // While "back" is selected, nothing inside it can be toggled separately. c1 and c2 are two
    // levels down, so the check must follow the parents all the way up.
    MarqueeSelection::shiftToggleCard(scene.state, selection, "c1"); // inside a child of the selected group
    MarqueeSelection::shiftToggleCard(scene.state, selection, "c2");
    MarqueeSelection::shiftToggleGroup(scene.state, selection, "child");
    EXPECT_TRUE(recorder->log.isEmpty());
    EXPECT_EQ(selection.selectedGroupIds(), QSet<QString>({"back"}));

    MarqueeSelection::shiftToggleGroup(scene.state, selection, "back");
    EXPECT_TRUE(selection.selectedGroupIds().isEmpty());
    EXPECT_TRUE(selection.selection().isEmpty()) << "the cards do not come back";

    recorder->log.clear();
    MarqueeSelection::shiftToggleGroup(scene.state, selection, "front");
    // c2 belongs to "back" and not to "front", so it can be selected beside that group, and the
    // notice names both.
    MarqueeSelection::shiftToggleCard(scene.state, selection, "c2");
    EXPECT_EQ(recorder->log, QStringList({"group:front", "cards:c2 groups:front"}));
    // Without c2 a single group is left, so the notice returns to its short form.
    MarqueeSelection::shiftToggleCard(scene.state, selection, "c2");
    EXPECT_EQ(recorder->log.last(), "group:front");
}

} // namespace
} // namespace zelvo
