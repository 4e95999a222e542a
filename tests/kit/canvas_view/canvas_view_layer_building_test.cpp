#include "kit/canvas_view/canvas_view.h"

#include "kit/canvas_view/animation_driver.h"
#include "kit/canvas_view/canvas_controller.h"
#include "kit/canvas_view/canvas_selection.h"
#include "kit/canvas_model/canvas_view_port.h"
#include "kit/canvas_view/card_face_cache.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/group_layer.h"
#include "kit/canvas_view/hit_test.h"
#include "kit/canvas_view/layer_item.h"
#include "kit/canvas_view/media_clock.h"
#include "kit/canvas_view/thumbnail_cache.h"
#include "kit/vocabulary/design_tokens.h"
#include "tests/kit/canvas_view/canvas_view_fixtures.h"
#include "tests/kit/canvas_view/thumbnail_fake_generator.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QSet>

namespace zelvo {
namespace {

using testing_canvas_view::fileRef;

constexpr double columnStep = 200;
constexpr double rowStep = 180;

QString gridId(int column, int row)
{
    return QStringLiteral("c%1_%2").arg(column).arg(row);
}

/// A square grid of `side` × `side` document cards, one file each, 200 apart across and 180 down from the origin.
CanvasSnapshot grid(int side)
{
    CanvasSnapshot snapshot;
    for (int row = 0; row < side; ++row) {
        for (int column = 0; column < side; ++column) {
            CardRecord card;
            card.id = gridId(column, row);
            card.x = column * columnStep;
            card.y = row * rowStep;
            card.fileRefId = QStringLiteral("r-") + card.id;
            snapshot.cards.append(card);
            snapshot.refsById.insert(card.fileRefId, fileRef(card.fileRefId, QStringLiteral("/tmp/%1.txt").arg(card.id)));
        }
    }
    return snapshot;
}

QPointF gridOrigin(int column, int row)
{
    return QPointF(column * columnStep, row * rowStep);
}

/// Turns the event loop until `done` holds or five seconds passed; whether it holds.
bool turnUntil(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

/// Calls `seen` for each event of `type` that reaches `target`, while it lives.
class EventWatch : public QObject
{
public:
    EventWatch(QObject *target, QEvent::Type type, std::function<void()> seen)
        : m_target(target), m_type(type), m_seen(std::move(seen))
    {
        m_target->installEventFilter(this);
    }
    ~EventWatch() override { m_target->removeEventFilter(this); }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == m_type)
            m_seen();
        return false;
    }

private:
    QObject *m_target;
    QEvent::Type m_type;
    std::function<void()> m_seen;
};

/// A view over the grid's size with its own clock and thumbnails: each read of the clock moves a millisecond, so a slice
/// sees its time run out after a few cards.
struct GridView
{
    GridView()
    {
        view.resize(800, 600);
        view.appearanceOverride = Appearance::Light;
        view.setFaceCache(CardFaceCache::make());
    }
    std::shared_ptr<testing_canvas_view::SteppingClock> clock = std::make_shared<testing_canvas_view::SteppingClock>(0.001);
    AnimationDriver driver{clock};
    std::shared_ptr<test::FakeThumbnailGenerator> generator = std::make_shared<test::FakeThumbnailGenerator>();
    std::shared_ptr<ThumbnailCache> cache =
        std::make_shared<ThumbnailCache>(ThumbnailCache::defaultBudgetBytes, generator);
    CanvasView view{cache, &driver};
};

class CanvasViewLayerBuildingTest : public ::testing::Test, protected GridView
{
protected:
    /// The cards whose frames meet the visible rectangle, by the snapshot's positions.
    QStringList visibleIds(const CanvasSnapshot &snapshot) const
    {
        QStringList ids;
        const QRectF visible = view.visibleCanvasRect();
        for (const CardRecord &card : snapshot.cards) {
            if (QRectF(card.x, card.y, 162, 146).intersects(visible))
                ids.append(card.id);
        }
        return ids;
    }

};

// Opening a large space: the first frame shows the faces of the visible cards; the other layers come over later
// turns of the event loop, a few at a time, without asking for thumbnails nobody sees.
TEST_F(CanvasViewLayerBuildingTest, VisibleCardsComeFirstAndTheRestOnLaterTurns)
{
    CanvasSnapshot snapshot = grid(40);
    // A link from a visible card to a far one: the edge needs both ends at once.
    AssociationRecord link;
    link.id = QStringLiteral("link");
    link.fromRefId = QStringLiteral("r-") + gridId(0, 0);
    link.toRefId = QStringLiteral("r-") + gridId(39, 39);
    snapshot.associations.append(link);
    view.apply(snapshot, {}, {}, false);

    const QStringList visible = visibleIds(snapshot);
    ASSERT_FALSE(visible.isEmpty());
    for (const QString &id : visible) {
        ASSERT_TRUE(view.cardLayer(id)) << qPrintable(id);
        EXPECT_TRUE(view.attachedCardIds().contains(id)) << qPrintable(id);
    }
    EXPECT_TRUE(view.cardLayer(gridId(39, 39))) << "the far end of a link is built with its first frame";
    EXPECT_FALSE(view.cardLayer(gridId(20, 20)));
    EXPECT_TRUE(view.isCardLayerPending(gridId(20, 20)));
    EXPECT_GT(view.pendingCardLayerCount(), 1000);
    // Every card is indexed from the start, built or not.
    EXPECT_EQ(view.spatialIndex().frames.size(), snapshot.cards.size());
    EXPECT_EQ(view.spatialIndex().frames.value(gridId(20, 20)), QRectF(gridOrigin(20, 20), QSizeF(162, 146)));

    view.show();
    const QImage picture = view.grab().toImage();
    EXPECT_EQ(view.faceCache().standInsThisFrame(), 0) << "every visible card shows its face in the first frame";
    const QColor background = picture.pixelColor(view.viewPoint(gridOrigin(0, 0) + QPointF(181, 60)).toPoint());
    for (const QString &id : visible) {
        const QPointF centre = view.cardLayer(id)->modelFrame().center();
        if (view.rect().contains(view.viewPoint(centre).toPoint())) {
            EXPECT_NE(picture.pixelColor(view.viewPoint(centre).toPoint()), background) << qPrintable(id);
        }
    }

    // One turn builds a slice, not the rest.
    const qsizetype before = view.pendingCardLayerCount();
    QCoreApplication::processEvents();
    EXPECT_LT(view.pendingCardLayerCount(), before);
    EXPECT_GT(view.pendingCardLayerCount(), 0);

    ASSERT_TRUE(turnUntil([&] { return view.pendingCardLayerCount() == 0; }));
    for (const CardRecord &card : snapshot.cards)
        ASSERT_TRUE(view.cardLayer(card.id)) << qPrintable(card.id);
    const CardLayer *far = view.cardLayer(gridId(20, 20));
    EXPECT_EQ(far->modelFrame(), QRectF(gridOrigin(20, 20), QSizeF(162, 146)));
    EXPECT_EQ(far->title(), QStringLiteral("c20_20.txt"));
    EXPECT_TRUE(far->hasAppliedKey());
    // Built out of sight: not in the scene and its thumbnail waits for culling.
    EXPECT_FALSE(view.attachedCardIds().contains(gridId(20, 20)));
    EXPECT_TRUE(far->hasPendingThumbnailRequest());
    EXPECT_FALSE(view.thumbnailRequestLog().contains(QStringLiteral("r-c20_20")));
}

// The first frame of a shown view draws every visible face new, the heaviest frame of all: the layers left to build
// wait for it, so that no slice of them lands in its turn. A view that paints nothing waits a few turns only.
TEST_F(CanvasViewLayerBuildingTest, LayersLeftToBuildWaitForTheFirstFrameOfAShownView)
{
    for (const bool paints : {true, false}) {
        SCOPED_TRACE(paints ? "the view paints" : "the view paints nothing");
        GridView fresh;
        CanvasView &shown = fresh.view;
        bool painted = false;
        bool builtBeforeFrame = false;
        EventWatch paintWatch(shown.viewport(), QEvent::Paint, [&] { painted = true; });
        shown.viewport()->setUpdatesEnabled(paints);
        shown.show();
        shown.apply(grid(40), {}, {}, false);
        ASSERT_GT(shown.pendingCardLayerCount(), 1000);
        const std::function<void()> controllerWatch = shown.onCardLayersBuilt;
        shown.onCardLayersBuilt = [&] {
            builtBeforeFrame = builtBeforeFrame || !painted;
            if (controllerWatch)
                controllerWatch();
        };
        ASSERT_TRUE(turnUntil([&] { return shown.pendingCardLayerCount() == 0; }));
        EXPECT_EQ(painted, paints);
        EXPECT_EQ(builtBeforeFrame, !paints) << "a slice waits for the first frame, or gives up on it";
    }
}

// The view keeps the snapshot it was given as it was given: building its layers reads it and copies none of its
// lists (a space's cards would otherwise be held twice, once by the view and once by the coordinator).
TEST_F(CanvasViewLayerBuildingTest, BuildingLayersKeepsTheAppliedSnapshotShared)
{
    const CanvasSnapshot snapshot = grid(40);
    view.apply(snapshot, {}, {}, false);
    ASSERT_TRUE(turnUntil([&] { return view.pendingCardLayerCount() == 0; }));
    ASSERT_TRUE(view.currentSnapshot());
    EXPECT_TRUE(view.currentSnapshot()->cards.isSharedWith(snapshot.cards));
}

// Panning to cards whose layers are still to be built builds them for that frame, and asks for their thumbnails.
TEST_F(CanvasViewLayerBuildingTest, PanningIntoAnUnbuiltRegionBuildsItAtOnce)
{
    const CanvasSnapshot snapshot = grid(40);
    view.apply(snapshot, {}, {}, false);
    ASSERT_FALSE(view.cardLayer(gridId(30, 30)));

    view.setViewport(1, -gridOrigin(30, 30) + QPointF(100, 100));
    const QStringList visible = visibleIds(snapshot);
    ASSERT_TRUE(visible.contains(gridId(30, 30)));
    for (const QString &id : visible) {
        ASSERT_TRUE(view.cardLayer(id)) << qPrintable(id);
        EXPECT_TRUE(view.attachedCardIds().contains(id)) << qPrintable(id);
        EXPECT_FALSE(view.isCardLayerPending(id));
        EXPECT_TRUE(view.thumbnailRequestLog().contains(QStringLiteral("r-") + id)) << qPrintable(id);
    }
    EXPECT_EQ(view.cardLayer(gridId(30, 30))->position(), gridOrigin(30, 30));
}

// A card's item is made when the card comes into the scene: one selected, moved and dimmed by a search while far off
// shows, once panned to, exactly as a card that was on screen when those happened.
TEST_F(CanvasViewLayerBuildingTest, ACardFirstShownAfterChangesOffScreenLooksAsOneChangedOnScreen)
{
    const CanvasSnapshot snapshot = grid(40);
    const QString far = gridId(30, 30);
    const QPointF moved = gridOrigin(30, 30) + QPointF(37, 21);
    const QPointF there = -gridOrigin(30, 30) + QPointF(100, 100);
    const QSet<QString> matched{gridId(31, 30)};
    auto change = [&](CanvasView &shown) {
        CardLayer *layer = shown.ensureCardLayer(far);
        ASSERT_TRUE(layer);
        layer->setInteraction(CardLayer::InteractionState::Selected, true);
        shown.moveCardLayers({{far, moved}});
        shown.setSearchDim(matched, true);
    };

    view.apply(snapshot, {}, {}, false);
    view.buildPendingCardLayers();
    ASSERT_FALSE(view.attachedCardIds().contains(far));
    change(view);
    view.setViewport(1, there);
    view.updateCardLayerAttachments();
    ASSERT_TRUE(view.attachedCardIds().contains(far));
    ASSERT_TRUE(view.cardItem(far));
    EXPECT_EQ(view.cardItem(far)->pos(), moved);
    EXPECT_EQ(view.cardItem(far)->scene(), view.scene());
    const QImage late = view.grab().toImage();

    GridView other;
    other.view.apply(snapshot, {}, {}, false);
    other.view.setViewport(1, there);
    other.view.updateCardLayerAttachments();
    ASSERT_TRUE(other.view.attachedCardIds().contains(far));
    change(other.view);
    other.view.updateCardLayerAttachments();
    const QImage onScreen = other.view.grab().toImage();
    ASSERT_FALSE(late.isNull());
    EXPECT_TRUE(late == onScreen) << "the card shown late draws as the one changed on screen";
}

// A card that leaves the scene and comes back keeps what it showed: its selection or hover and its thumbnail, drawn
// as before it left.
TEST_F(CanvasViewLayerBuildingTest, ACardThatLeavesAndComesBackKeepsItsState)
{
    const struct
    {
        const char *name;
        CardLayer::InteractionState state;
    } cases[] = {
        {"selected", CardLayer::InteractionState::Selected},
        {"hovered", CardLayer::InteractionState::Hover},
        {"plain", CardLayer::InteractionState::Normal},
    };
    const CanvasSnapshot snapshot = grid(40);
    const QString card = gridId(1, 1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GridView shown;
        shown.view.apply(snapshot, {}, {}, false);
        for (size_t i = 0; i < shown.generator->calls.size(); ++i)
            shown.generator->answer(i, test::picture(40, 30, Qt::blue));
        test::deliverPending();
        CardLayer *layer = shown.view.cardLayer(card);
        ASSERT_TRUE(layer);
        ASSERT_TRUE(layer->hasThumbnail());
        layer->setInteraction(c.state, true);
        const QImage before = shown.view.grab().toImage();
        const size_t asked = shown.generator->calls.size();

        shown.view.setViewport(1, -gridOrigin(30, 30));
        shown.view.updateCardLayerAttachments();
        ASSERT_FALSE(shown.view.attachedCardIds().contains(card));
        shown.view.setViewport(1, QPointF());
        shown.view.updateCardLayerAttachments();
        ASSERT_TRUE(shown.view.attachedCardIds().contains(card));

        EXPECT_EQ(shown.view.cardLayer(card), layer);
        EXPECT_EQ(layer->currentInteraction(), c.state);
        EXPECT_TRUE(layer->hasThumbnail());
        EXPECT_EQ(shown.view.cardItem(card)->scene(), shown.view.scene());
        for (size_t i = asked; i < shown.generator->calls.size(); ++i)
            shown.generator->answer(i, test::picture(40, 30, Qt::blue));
        test::deliverPending();
        EXPECT_TRUE(shown.view.grab().toImage() == before) << "drawn as before it left";
    }
}

// A snapshot applied while slices are pending wins: cards it removed are never built, cards it moved are built where
// it put them, its new cards come too, and every card ends with exactly one layer.
TEST_F(CanvasViewLayerBuildingTest, NewerSnapshotMidwayWins)
{
    CanvasSnapshot first = grid(40);
    view.apply(first, {}, {}, false);
    QCoreApplication::processEvents();
    ASSERT_GT(view.pendingCardLayerCount(), 1000);

    CanvasSnapshot second = first;
    const QString removed = gridId(25, 25);
    const QString moved = gridId(35, 5);
    second.cards.removeIf([&](const CardRecord &card) { return card.id == removed; });
    for (CardRecord &card : second.cards) {
        if (card.id == moved) {
            card.x = 9000;
            card.y = 9000;
        }
    }
    CardRecord added;
    added.id = QStringLiteral("added");
    added.x = 7000;
    added.y = 7000;
    added.fileRefId = QStringLiteral("r-added");
    second.cards.append(added);
    second.refsById.insert(added.fileRefId, fileRef(added.fileRefId, QStringLiteral("/tmp/added.txt")));
    ASSERT_TRUE(view.isCardLayerPending(removed));
    ASSERT_TRUE(view.isCardLayerPending(moved));
    view.apply(second, {}, {}, false);

    EXPECT_FALSE(view.isCardLayerPending(removed));
    EXPECT_FALSE(view.spatialIndex().frames.contains(removed));
    EXPECT_EQ(view.spatialIndex().frames.value(moved).topLeft(), QPointF(9000, 9000));
    ASSERT_TRUE(turnUntil([&] { return view.pendingCardLayerCount() == 0; }));
    EXPECT_FALSE(view.cardLayer(removed));
    ASSERT_TRUE(view.cardLayer(moved));
    EXPECT_EQ(view.cardLayer(moved)->position(), QPointF(9000, 9000));
    ASSERT_TRUE(view.cardLayer(QStringLiteral("added")));
    EXPECT_EQ(view.spatialIndex().frames.size(), second.cards.size());
    for (const CardRecord &card : second.cards) {
        ASSERT_TRUE(view.cardLayer(card.id)) << qPrintable(card.id);
        EXPECT_EQ(view.cardLayer(card.id)->position(), QPointF(card.x, card.y)) << qPrintable(card.id);
    }
}

// The pointer and the coordinator reach cards whose layers are not built yet: a hit there builds the layer and
// finds the card, and selecting such a card selects it.
TEST_F(CanvasViewLayerBuildingTest, HitsAndSelectionReachCardsNotBuiltYet)
{
    const CanvasSnapshot snapshot = grid(40);
    view.apply(snapshot, {}, {}, false);
    view.show();
    CanvasController controller(view);
    const QString hitId = gridId(22, 30);
    const QString selectedId = gridId(33, 12);
    ASSERT_TRUE(view.isCardLayerPending(hitId));
    ASSERT_TRUE(view.isCardLayerPending(selectedId));

    controller.syncWithView();
    const CardLayer *hit = CanvasHitTest::hitCard(controller.hitState(), gridOrigin(22, 30) + QPointF(80, 70));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->cardId(), hitId);
    EXPECT_EQ(view.cardLayer(hitId), hit);

    EXPECT_EQ(view.port()->setSelection({selectedId}, false), QSet<QString>{selectedId});
    ASSERT_TRUE(view.cardLayer(selectedId));
    EXPECT_EQ(view.cardLayer(selectedId)->currentInteraction(), CardLayer::InteractionState::Selected);
    // Built by the slices meanwhile, the selected layer is not built a second time.
    ASSERT_TRUE(turnUntil([&] { return view.pendingCardLayerCount() == 0; }));
    EXPECT_EQ(view.cardLayer(selectedId)->currentInteraction(), CardLayer::InteractionState::Selected);
    controller.syncWithView();
    EXPECT_EQ(controller.selection().selection(), QSet<QString>{selectedId});
}

// A plain group reaching far past the cards built at once is drawn whole from the first frame: its frame holds every
// member, built or waiting, its chip counts them all, and neither changes once every slice has landed.
TEST_F(CanvasViewLayerBuildingTest, AGroupReachingPastTheCardsBuiltAtOnceIsWholeFromTheFirstFrame)
{
    CanvasSnapshot snapshot = grid(40);
    GroupRecord row;
    row.id = QStringLiteral("row");
    row.name = QStringLiteral("Row");
    // Stored smaller than its cards: with a child group, the drawn frame wraps the members and the child.
    row.x = -10;
    row.y = -40;
    row.w = 100;
    row.h = 100;
    snapshot.groups.append(row);
    GroupRecord child;
    child.id = QStringLiteral("child");
    child.parentId = row.id;
    child.x = 0;
    child.y = 200;
    child.w = 160;
    child.h = 150;
    snapshot.groups.append(child);
    QStringList members;
    for (CardRecord &card : snapshot.cards) {
        if (card.y == 0) {
            // The child group lies under the row's first cards; the rows below stay loose.
            card.groupId = row.id;
            members.append(card.id);
        }
    }
    ASSERT_EQ(members.size(), 40);

    view.apply(snapshot, {}, {}, false);
    ASSERT_GT(view.pendingCardLayerCount(), 0);
    ASSERT_TRUE(view.isCardLayerPending(members.last())) << "the far end of the row waits for its layer";
    const GroupLayer *group = view.groupLayer(row.id);
    ASSERT_TRUE(group);
    const QRectF first = group->modelFrame();
    const QString counted = group->countLayer().text;
    for (const CardRecord &card : snapshot.cards) {
        if (card.groupId == row.id)
            EXPECT_TRUE(first.contains(QRectF(card.x, card.y, 162, 146))) << qPrintable(card.id);
    }
    EXPECT_EQ(counted, GroupLayer::countText(40, row));

    ASSERT_TRUE(turnUntil([&] { return view.pendingCardLayerCount() == 0; }));
    ASSERT_EQ(view.groupLayer(row.id), group);
    EXPECT_EQ(group->modelFrame(), first);
    EXPECT_EQ(group->countLayer().text, counted);
}

// Parking or retiring a view stops its building: what was not built is left to the view that shows the space next.
/// Puts the cards of columns and rows [first, last] of the grid into one collapsed group.
void collapseBlock(CanvasSnapshot &snapshot, const QString &groupId, int first, int last)
{
    GroupRecord group;
    group.id = groupId;
    group.collapsed = true;
    group.x = first * columnStep - 10;
    group.y = first * rowStep - 40;
    group.w = (last - first + 1) * columnStep;
    group.h = (last - first + 1) * rowStep + 40;
    snapshot.groups.append(group);
    for (CardRecord &card : snapshot.cards) {
        for (int row = first; row <= last; ++row) {
            for (int column = first; column <= last; ++column) {
                if (card.id == gridId(column, row))
                    card.groupId = groupId;
            }
        }
    }
}

// The members of collapsed groups get no layers while they are hidden, in view or not: the slices leave them
// pending, a group that opens builds its members, and a caller that needs a hidden card's layer still gets it.
TEST_F(CanvasViewLayerBuildingTest, HiddenMembersOfCollapsedGroupsGetLayersOnlyWhenTheyShow)
{
    CanvasSnapshot snapshot = grid(40);
    collapseBlock(snapshot, QStringLiteral("near"), 0, 1);
    // More hidden cards than a space builds at once, so the opening of the near group defers them again.
    collapseBlock(snapshot, QStringLiteral("far"), 20, 36);
    const int hidden = 4 + 17 * 17;
    view.apply(snapshot, {}, {}, false);
    ASSERT_TRUE(turnUntil([&] { return view.pendingCardLayerCount() == hidden; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(view.pendingCardLayerCount(), hidden);
    for (const QString &id : {gridId(0, 0), gridId(1, 1), gridId(20, 20), gridId(36, 36)}) {
        EXPECT_EQ(view.cardLayer(id), nullptr) << qPrintable(id);
        EXPECT_TRUE(view.isCardLayerPending(id)) << qPrintable(id);
    }
    EXPECT_TRUE(view.cardLayer(gridId(2, 0)));
    EXPECT_TRUE(view.cardLayer(gridId(37, 37)));

    // The near group opens: its members show with layers; the far group's stay pending.
    snapshot.groups[0].collapsed = false;
    view.apply(snapshot, {}, {}, false);
    ASSERT_TRUE(turnUntil([&] { return view.pendingCardLayerCount() == 17 * 17; }));
    for (const QString &id : {gridId(0, 0), gridId(1, 0), gridId(0, 1), gridId(1, 1)}) {
        ASSERT_TRUE(view.cardLayer(id)) << qPrintable(id);
        EXPECT_FALSE(view.cardLayer(id)->isHidden()) << qPrintable(id);
    }
    EXPECT_EQ(view.cardLayer(gridId(20, 20)), nullptr);

    // Asked for, a hidden card's layer is made, hidden.
    CardLayer *asked = view.ensureCardLayer(gridId(20, 20));
    ASSERT_TRUE(asked);
    EXPECT_TRUE(asked->isHidden());
}

TEST_F(CanvasViewLayerBuildingTest, ParkingAndRetiringStopTheBuilding)
{
    const CanvasSnapshot snapshot = grid(40);
    view.apply(snapshot, {}, {}, false);
    const qsizetype built = snapshot.cards.size() - view.pendingCardLayerCount();
    const CanvasView::PreparedCardLayers parked = view.takeLayersForParking();
    EXPECT_EQ(parked.size(), built);
    EXPECT_EQ(view.pendingCardLayerCount(), 0);

    CanvasView next(cache, &driver);
    next.resize(800, 600);
    next.apply(snapshot, {}, {}, false, parked);
    for (auto it = parked.cbegin(); it != parked.cend(); ++it)
        EXPECT_EQ(next.cardLayer(it.key()), it->get()) << "parked layers are taken up, not built again";
    EXPECT_GT(next.pendingCardLayerCount(), 1000);
    next.retire();
    EXPECT_EQ(next.pendingCardLayerCount(), 0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(next.cardLayer(gridId(20, 20)));
}

// Every file of the snapshot in `status`, the cards as they are.
CanvasSnapshot withStatus(CanvasSnapshot snapshot, FileRefRecord::Status status)
{
    for (auto it = snapshot.refsById.begin(); it != snapshot.refsById.end(); ++it)
        it->status = status;
    return snapshot;
}

/// Expects every card layer of `shown` to look as the layer of the same card in `reference`; with `depths`, at the
/// same depth too (an application of changes that takes a card out numbers the depths otherwise than a full one,
/// in the same order).
void expectLayersAsIn(const CanvasView &shown, const CanvasView &reference, const CanvasSnapshot &snapshot,
                      bool depths = true)
{
    for (const CardRecord &card : snapshot.cards) {
        SCOPED_TRACE(qPrintable(card.id));
        const CardLayer *layer = shown.cardLayer(card.id);
        const CardLayer *expected = reference.cardLayer(card.id);
        ASSERT_TRUE(layer && expected);
        ASSERT_EQ(layer->statusOpacity(), expected->statusOpacity());
        ASSERT_EQ(layer->currentStatusPresentation(), expected->currentStatusPresentation());
        ASSERT_EQ(layer->title(), expected->title());
        ASSERT_EQ(layer->modelFrame(), expected->modelFrame());
        ASSERT_EQ(layer->isHidden(), expected->isHidden());
        if (depths)
            ASSERT_EQ(layer->zPosition(), expected->zPosition());
        ASSERT_EQ(shown.spatialIndex().frames.value(card.id), reference.spatialIndex().frames.value(card.id));
    }
}

/// The view of `snapshot` a full application gives, every layer built.
void applyInFull(GridView &fresh, const CanvasSnapshot &snapshot)
{
    fresh.view.appliesChangesOnly = false;
    fresh.view.apply(snapshot, {}, {}, false);
    fresh.view.buildPendingCardLayers();
}

// The files of a whole space go (a drive unplugged) and come back: the view stores the new snapshot at once and sets
// the layers that show; the others take the new state over later turns. Either way it ends as a full application of
// the same snapshot ends.
TEST_F(CanvasViewLayerBuildingTest, AMassChangeOfFileStatesEndsAsAFullApplication)
{
    const CanvasSnapshot present = grid(40);
    view.apply(present, {}, {}, false);
    view.buildPendingCardLayers();
    ASSERT_EQ(view.cardLayerCount(), present.cards.size());
    const QStringList visible = visibleIds(present);
    for (const FileRefRecord::Status status :
         {FileRefRecord::Status::Missing, FileRefRecord::Status::Ok, FileRefRecord::Status::Relocated}) {
        SCOPED_TRACE(int(status));
        const CanvasSnapshot next = withStatus(present, status);
        const qint64 changesOnly = view.changesOnlyApplyCount();
        view.apply(next, {}, {}, false);
        EXPECT_EQ(view.changesOnlyApplyCount(), changesOnly + 1);
        // The snapshot is the new one at once; so are the layers that show.
        ASSERT_TRUE(view.currentSnapshot());
        EXPECT_TRUE(view.currentSnapshot()->cards.isSharedWith(next.cards));
        EXPECT_EQ(view.currentSnapshot()->refsById.value(QStringLiteral("r-") + gridId(30, 30)).status, status);
        EXPECT_GT(view.deferredRestyleCount(), CanvasView::restyledAtOnce / 2);
        for (const QString &id : visible)
            EXPECT_FALSE(view.isRestyleDeferred(id)) << qPrintable(id);
        ASSERT_TRUE(turnUntil([&] { return view.deferredRestyleCount() == 0; }));

        GridView fresh;
        applyInFull(fresh, next);
        expectLayersAsIn(view, fresh.view, next);
    }
}

// What happens between the slices acts on the new state: a card moved or taken out, a pan to cards still waiting, a
// full application; the end is what a full application of the last snapshot gives.
TEST_F(CanvasViewLayerBuildingTest, ChangesBetweenRestyleSlicesActOnTheNewState)
{
    const CanvasSnapshot present = grid(40);
    view.apply(present, {}, {}, false);
    view.buildPendingCardLayers();
    CanvasSnapshot gone = withStatus(present, FileRefRecord::Status::Missing);
    view.apply(gone, {}, {}, false);
    const QString moved = gridId(30, 30);
    const QString taken = gridId(31, 31);
    ASSERT_TRUE(view.isRestyleDeferred(moved));
    ASSERT_TRUE(view.isRestyleDeferred(taken));

    // A card still waiting is moved: it shows its new place and its file's state at once.
    CanvasSnapshot edited = gone;
    for (CardRecord &card : edited.cards) {
        if (card.id == moved)
            card.x += 40;
    }
    edited.cards.removeIf([&](const CardRecord &card) { return card.id == taken; });
    view.apply(edited, {}, {}, false);
    EXPECT_FALSE(view.isRestyleDeferred(moved));
    EXPECT_FALSE(view.isRestyleDeferred(taken));
    EXPECT_EQ(view.cardLayer(moved)->position(), gridOrigin(30, 30) + QPointF(40, 0));
    EXPECT_EQ(view.cardLayer(moved)->statusOpacity(), float(DesignTokens::Colors::missingCardAlpha));
    EXPECT_GT(view.deferredRestyleCount(), 0) << "the other cards still wait";

    // Panning to cards still waiting restyles them for that frame.
    const QString far = gridId(20, 35);
    ASSERT_TRUE(view.isRestyleDeferred(far));
    view.setViewport(1, -gridOrigin(20, 35) + QPointF(100, 100));
    EXPECT_TRUE(view.attachedCardIds().contains(far));
    for (const QString &id : view.attachedCardIds()) {
        EXPECT_FALSE(view.isRestyleDeferred(id)) << qPrintable(id);
        EXPECT_EQ(view.cardLayer(id)->statusOpacity(), float(DesignTokens::Colors::missingCardAlpha)) << qPrintable(id);
    }
    // The index holds every card where its layer is: hits reach the waiting ones.
    for (const CardRecord &card : edited.cards)
        ASSERT_EQ(view.spatialIndex().frames.value(card.id), view.cardLayer(card.id)->modelFrame());

    ASSERT_TRUE(turnUntil([&] { return view.deferredRestyleCount() == 0; }));
    GridView fresh;
    applyInFull(fresh, edited);
    expectLayersAsIn(view, fresh.view, edited, false);
}

// A full application, or a caller that needs every layer now, leaves nothing waiting.
TEST_F(CanvasViewLayerBuildingTest, AFullApplicationOrAskingForEveryLayerEndsTheWaiting)
{
    const CanvasSnapshot present = grid(40);
    view.apply(present, {}, {}, false);
    view.buildPendingCardLayers();
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "a full application" : "every layer asked for");
        const FileRefRecord::Status status = full ? FileRefRecord::Status::Missing : FileRefRecord::Status::Ok;
        const CanvasSnapshot next = withStatus(present, status);
        view.apply(next, {}, {}, false);
        ASSERT_GT(view.deferredRestyleCount(), 0);
        if (full) {
            view.appliesChangesOnly = false;
            view.apply(next, {}, {}, false);
            view.appliesChangesOnly = true;
        } else {
            view.buildPendingCardLayers();
        }
        EXPECT_EQ(view.deferredRestyleCount(), 0);
        GridView fresh;
        applyInFull(fresh, next);
        expectLayersAsIn(view, fresh.view, next);
    }
}

// A layer handed out while others wait (for a hit, a selection or a drag of cards off screen) shows its file's state.
TEST_F(CanvasViewLayerBuildingTest, ALayerHandedOutWhileRestylesWaitShowsTheNewState)
{
    const CanvasSnapshot present = grid(40);
    view.apply(present, {}, {}, false);
    view.buildPendingCardLayers();
    const CanvasSnapshot gone = withStatus(present, FileRefRecord::Status::Missing);
    view.apply(gone, {}, {}, false);
    const QString far = gridId(35, 35);
    ASSERT_TRUE(view.isRestyleDeferred(far));
    CardLayer *layer = view.ensureCardLayer(far);
    ASSERT_NE(layer, nullptr);
    EXPECT_FALSE(view.isRestyleDeferred(far));
    EXPECT_EQ(layer->statusOpacity(), float(DesignTokens::Colors::missingCardAlpha));
    GridView fresh;
    applyInFull(fresh, gone);
    expectLayersAsIn(view, fresh.view, gone);
}

// Layers parked for another view while some still wait to be restyled go with the state of the stored snapshot.
TEST_F(CanvasViewLayerBuildingTest, ParkedLayersShowTheStoredStateOfTheirFiles)
{
    const CanvasSnapshot present = grid(40);
    view.apply(present, {}, {}, false);
    view.buildPendingCardLayers();
    view.apply(withStatus(present, FileRefRecord::Status::Missing), {}, {}, false);
    ASSERT_GT(view.deferredRestyleCount(), 0);
    const CanvasView::PreparedCardLayers parked = view.takeLayersForParking();
    EXPECT_EQ(view.deferredRestyleCount(), 0);
    ASSERT_EQ(parked.size(), present.cards.size());
    for (auto it = parked.cbegin(); it != parked.cend(); ++it)
        ASSERT_EQ((*it)->statusOpacity(), float(DesignTokens::Colors::missingCardAlpha)) << qPrintable(it.key());
}

} // namespace
} // namespace zelvo
