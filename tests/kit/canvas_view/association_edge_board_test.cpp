#include "canvas_selection_recorder.h"
#include "hit_test_scene.h"

#include "kit/canvas_model/canvas_record_changes.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_view/association_edge_board.h"
#include "kit/canvas_view/canvas_selection.h"

#include <QCoreApplication>
#include <QMap>
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

namespace zelvo {
namespace {

using testing_canvas_view::HitScene;

/// Cards a, b, c, d in a row (one file each: ra … rd), all loose cards of their own islands; associations a–b
/// ("ab", labelled) and b–c ("bc"); a relation cluster over rc and rd.
struct BoardFixture : ::testing::Test
{
    HitScene scene;
    CanvasSelection selection{scene.state, nullptr};
    std::shared_ptr<QList<std::function<void()>>> held = std::make_shared<QList<std::function<void()>>>();
    AssociationEdgeBoard board{scene.state, selection};
    CanvasSnapshot snapshot;

    /// The board's indexes by file and the link counts it told the card layers are those a board made anew from
    /// `snapshot` has and tells.
    void expectIndexesOfAFreshBoard()
    {
        CanvasSelection freshSelection{scene.state, nullptr};
        AssociationEdgeBoard fresh{scene.state, freshSelection};
        fresh.clusterScheduler = board.clusterScheduler;
        fresh.viewport = board.viewport;
        // The fresh board tells every layer; what the followed one told must already be that.
        QHash<QString, int> told;
        for (auto it = scene.state.cardLayers.cbegin(); it != scene.state.cardLayers.cend(); ++it)
            told.insert(it.key(), it.value()->associationCount());
        fresh.applyAssociations(snapshot);
        EXPECT_EQ(board.assocCardIdsByRefId(), fresh.assocCardIdsByRefId());
        EXPECT_EQ(board.assocRefIdByCardId(), fresh.assocRefIdByCardId());
        EXPECT_EQ(board.multiPlacementPresent(), fresh.multiPlacementPresent());
        for (auto it = scene.state.cardLayers.cbegin(); it != scene.state.cardLayers.cend(); ++it)
            EXPECT_EQ(told.value(it.key()), it.value()->associationCount()) << it.key().toStdString();
    }

    BoardFixture()
    {
        board.clusterScheduler = [held = held](std::function<void()> work) { held->append(std::move(work)); };
        board.viewport = [] { return AssertedClusterEdgeLayer::Viewport{QRectF(-100, -100, 2000, 1000), 1, 2}; };
        selection.refreshAssociationEdges = [this] { board.refreshAssociationEdges(); };
        int index = 0;
        for (const QString id : {"a", "b", "c", "d"}) {
            scene.card(id, QRectF(300 * index, 0, 100, 100), 10 * index + 2, index);
            addCard(id, "r" + id, 0);
            ++index;
        }
        snapshot.associations = {association("ab", "ra", "rb", "label"), association("bc", "rb", "rc")};
        RelationGroupWithMembers cluster;
        cluster.group.id = "cl";
        for (const QString ref : {"rc", "rd"}) {
            RelationMemberRecord member;
            member.refId = ref;
            cluster.members.append(member);
        }
        snapshot.relationGroups = {cluster};
        scene.state.snapshot = &snapshot;
    }
    // Drains held back keep their renderers alive; dropping them ends the cycle.
    ~BoardFixture() override { held->clear(); }
    void addCard(const QString &id, const QString &ref, qint64 zOrder)
    {
        CardRecord card;
        card.id = id;
        card.fileRefId = ref;
        card.zOrder = zOrder;
        snapshot.cards.append(card);
        snapshot.refsById.insert(ref, testing_canvas_view::fileRef(ref, "/f/" + ref));
    }
    static AssociationRecord association(const QString &id, const QString &from, const QString &to,
                                         std::optional<QString> label = std::nullopt)
    {
        AssociationRecord record;
        record.id = id;
        record.fromRefId = from;
        record.toRefId = to;
        record.label = label;
        return record;
    }
    QStringList shownEdges() const
    {
        QStringList shown;
        for (const QString id : {"ab", "bc"}) {
            if (board.edgeLayer(id) && !board.edgeLayer(id)->isHidden())
                shown.append(id);
        }
        return shown;
    }
    void hover(const std::optional<QString> &card)
    {
        selection.hoveredCardId = card;
        board.refreshAssociationEdges();
    }
};

TEST_F(BoardFixture, FocusDecidesWhichEdgesShowAndWhoIsAPeer)
{
    board.applyAssociations(snapshot);
    EXPECT_TRUE(shownEdges().isEmpty()) << "nothing focused, show-all off";
    EXPECT_EQ(scene.state.cardLayer("a")->associationCount(), 1);
    EXPECT_EQ(scene.state.cardLayer("b")->associationCount(), 2);

    hover(QString("b"));
    EXPECT_EQ(shownEdges(), QStringList({"ab", "bc"}));
    EXPECT_EQ(board.peerHighlightedCardIds(), QSet<QString>({"a", "c"})) << "the far ends, not the hovered file";
    hover(std::nullopt);
    EXPECT_TRUE(shownEdges().isEmpty());
    EXPECT_TRUE(board.peerHighlightedCardIds().isEmpty());

    board.setAssociationSelection(QString("bc"));
    EXPECT_EQ(shownEdges(), QStringList({"bc"})) << "a selected association shows without focus";
    const int refreshes = board.refreshCount();
    board.setAssociationSelection(QString("bc"));
    board.setShowAllAssociations(false);
    EXPECT_EQ(board.refreshCount(), refreshes) << "setting the current value refreshes nothing";

    board.setShowAllAssociations(true);
    scene.state.cardLayer("a")->setHidden(true); // inside a collapsed group
    board.refreshAssociationEdges();
    EXPECT_EQ(shownEdges(), QStringList({"bc"}));
}

// Indexes by file made ahead are taken up only for the very cards of the snapshot (a list shared with its own); an
// offer made for other cards, or left from before the last snapshot, gives way to indexing the snapshot's cards.
TEST_F(BoardFixture, IndexesByFileMadeAheadServeOnlyTheCardsTheyWereMadeFrom)
{
    // Made from cards whose first one shows another file: taken up, the board says so.
    QList<CardRecord> other = snapshot.cards;
    other.detach();
    other[0].fileRefId = "rb";
    const CanvasCardsByFile otherIndex = CanvasCardsByFile::of(other);
    const struct
    {
        const char *name;
        bool sharedWithSnapshot;
        bool offeredBeforeAnEarlierSnapshot;
        const char *refOfA;
    } cases[] = {
        {"made from these cards", true, false, "rb"},
        {"made from other cards", false, false, "ra"},
        {"left from before the last snapshot", true, true, "ra"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AssociationEdgeBoard fresh{scene.state, selection};
        fresh.clusterScheduler = board.clusterScheduler;
        fresh.viewport = board.viewport;
        fresh.offerCardsByFile({c.sharedWithSnapshot ? snapshot.cards : other, otherIndex});
        if (c.offeredBeforeAnEarlierSnapshot) {
            CanvasSnapshot earlier = snapshot;
            earlier.cards.detach();
            fresh.applyAssociations(earlier);
        }
        fresh.applyAssociations(snapshot);
        EXPECT_EQ(fresh.assocRefIdByCardId().value("a"), QString::fromLatin1(c.refOfA));
        EXPECT_EQ(fresh.assocCardIdsByRefId().contains("ra"), std::string_view(c.refOfA) == "ra");
    }
}

TEST_F(BoardFixture, PreviewOutlinesFilesAndShowsClusters)
{
    board.applyAssociations(snapshot);
    board.setRelatedFilesPreview({"ra", "nowhere"}, {"cl", "gone"});
    EXPECT_TRUE(shownEdges().isEmpty()) << "a previewed file shows none of its edges";
    EXPECT_EQ(board.peerHighlightedCardIds(), QSet<QString>({"a"}));
    ASSERT_TRUE(board.assertedClusterBuilds().contains("cl"));
    EXPECT_TRUE(board.assertedClusterBuilds()["cl"].visible);
    EXPECT_FALSE(board.assertedEdgeStates()["cl:rc:rd"]->isHidden);
    const int refreshes = board.refreshCount();
    board.setRelatedFilesPreview({"ra"}, {"cl"});
    EXPECT_EQ(board.refreshCount(), refreshes) << "the reduced preview did not change";

    // Hidden, then shown again unchanged: the same layer objects come back.
    const auto layer = board.assertedClusterBuilds()["cl"].layers.begin()->second;
    board.setRelatedFilesPreview({}, {});
    EXPECT_FALSE(board.assertedClusterBuilds()["cl"].visible);
    EXPECT_TRUE(board.assertedEdgeStates()["cl:rc:rd"]->isHidden);
    board.setRelatedFilesPreview({}, {"cl"});
    EXPECT_EQ(board.assertedClusterBuilds()["cl"].layers.begin()->second, layer);
    EXPECT_FALSE(board.assertedEdgeStates()["cl:rc:rd"]->isHidden);
}

TEST_F(BoardFixture, ADragStepReroutesOnlyTheMovedFilesEdges)
{
    board.applyAssociations(snapshot);
    board.setShowAllAssociations(true);
    board.updateAssociationGeometry({"a"});
    EXPECT_EQ(board.lastReroutedEdgeIds(), QStringList({"ab"}));
    board.updateAssociationGeometry({"b"});
    EXPECT_EQ(board.lastReroutedEdgeIds(), QStringList({"ab", "bc"}));
    board.updateAssociationGeometry({"d", "unknown"});
    EXPECT_TRUE(board.lastReroutedEdgeIds().isEmpty());

    // A visible cluster touched by the drag moves its edge into the vector paths.
    hover(QString("c"));
    board.updateAssociationGeometry({"d"});
    const auto &build = board.assertedClusterBuilds()["cl"];
    EXPECT_EQ(build.dynamicEdgeIds, QSet<QString>({"cl:rc:rd"}));
    EXPECT_FALSE(build.clean);
    EXPECT_EQ(build.layers.begin()->second->dynamicSegmentCount(), 1);
}

TEST_F(BoardFixture, EdgeHitsLabelsOcclusionAndOrder)
{
    board.applyAssociations(snapshot);
    board.setShowAllAssociations(true);
    const AssociationEdgeLayer &ab = *board.edgeLayer("ab");
    ASSERT_TRUE(ab.labelFrame());
    EXPECT_EQ(board.associationEdgeId(ab.labelFrame()->center()), QString("ab"));
    EXPECT_EQ(board.associationEdgeId(QPointF(150, 500)), std::nullopt);

    // A card above the edge covers it; a transparent one or a hidden group does not.
    CardLayer &cover = scene.card("cover", QRectF(QPointF(), QSizeF(60, 60)), 30, 9);
    cover.setPosition(ab.labelFrame()->center() - QPointF(30, 30));
    scene.state.spatialIndex.frames.insert("cover", cover.modelFrame());
    scene.state.spatialIndex.insert("cover", cover.modelFrame());
    EXPECT_EQ(board.associationEdgeId(ab.labelFrame()->center()), std::nullopt);
    cover.setOpacity(0);
    EXPECT_EQ(board.associationEdgeId(ab.labelFrame()->center()), QString("ab"));
    scene.group("hidden", QRectF(0, 0, 1000, 1000), 50).setHidden(true);
    EXPECT_EQ(board.associationEdgeId(ab.labelFrame()->center()), QString("ab"));

    board.setShowAllAssociations(false);
    EXPECT_EQ(board.associationEdgeId(ab.labelFrame()->center()), std::nullopt) << "a hidden edge is never hit";
}

TEST_F(BoardFixture, CardsOfAFileOrderedByZOrderThenIdDescending)
{
    snapshot.cards.clear();
    addCard("a", "rf", 5);
    addCard("b", "rf", 9);
    addCard("c", "rf", 9);
    board.applyAssociations(snapshot);
    EXPECT_EQ(board.assocCardIdsByRefId().value("rf"), QStringList({"c", "b", "a"}));
    EXPECT_TRUE(board.multiPlacementPresent());
}

TEST_F(BoardFixture, IndexesFollowingEachSnapshotEqualThoseMadeAnew)
{
    const auto cardAt = [&](const QString &id) -> CardRecord & {
        return *std::find_if(snapshot.cards.begin(), snapshot.cards.end(),
                             [&](const CardRecord &c) { return c.id == id; });
    };
    const auto expectAsAnew = [&](const char *step) {
        SCOPED_TRACE(step);
        board.applyAssociations(snapshot);
        expectIndexesOfAFreshBoard();
    };
    expectAsAnew("first snapshot");
    cardAt("a").zOrder = 7;
    expectAsAnew("a card raised");
    cardAt("c").fileRefId = "ra";
    expectAsAnew("a card now on another file, which two cards share");
    cardAt("c").zOrder = 7;
    expectAsAnew("raised to the same order as the other card of its file: the ids decide");
    addCard("e", "ra", 3);
    addCard("f", "rb", 0);
    expectAsAnew("cards added at the end onto shown files");
    snapshot.cards.removeLast();
    cardAt("c").fileRefId = "rc";
    expectAsAnew("the last card gone, a file shared no more");
    std::swap(snapshot.cards[0], snapshot.cards[1]);
    expectAsAnew("cards in another order");
    snapshot.cards.removeFirst();
    cardAt("a").zOrder = -2;
    expectAsAnew("a card gone from the front");
}

// Snapshots that name their changes against the one shown have only the named cards looked at: the indexes by file
// must still be those a board made anew from the snapshot has, whether the changes come from the snapshot just
// applied or from an older one (then every card is compared).
TEST_F(BoardFixture, IndexesFollowingNamedChangesEqualThoseMadeAnew)
{
    CanvasSnapshot shown;
    const auto cardAt = [&](const QString &id) -> CardRecord & {
        return *std::find_if(snapshot.cards.begin(), snapshot.cards.end(),
                             [&](const CardRecord &c) { return c.id == id; });
    };
    const auto expectAsAnew = [&](const char *step, const CanvasSnapshot *basis) {
        SCOPED_TRACE(step);
        CanvasSnapshot named = snapshot;
        // Read again: nothing shared with the shown cards.
        named.cards = QList<CardRecord>(snapshot.cards.cbegin(), snapshot.cards.cend());
        named.recordChanges = CanvasRecordChanges::between(basis ? *basis : shown, named);
        // Named against the snapshot shown, the step is known to take the path that looks at the named cards only.
        if (!basis && shown.serial != 0)
            ASSERT_TRUE(named.recordChanges && named.recordChanges->describes(named, shown.serial));
        named.serial = nextCanvasSnapshotSerial();
        board.applyAssociations(named);
        shown = named;
        expectIndexesOfAFreshBoard();
    };
    expectAsAnew("first snapshot", nullptr);
    cardAt("b").x += 40;
    expectAsAnew("a card moved: file and stacking kept", nullptr);
    cardAt("a").zOrder = 9;
    expectAsAnew("a card raised", nullptr);
    cardAt("d").fileRefId = "rb";
    expectAsAnew("a card now on a linked file, which two cards share", nullptr);
    cardAt("d").zOrder = 9;
    cardAt("a").zOrder = 0;
    expectAsAnew("two cards restacked at once", nullptr);
    const CanvasSnapshot older = shown;
    cardAt("c").zOrder = 4;
    expectAsAnew("a card raised after the older snapshot", nullptr);
    cardAt("c").fileRefId = "ra";
    expectAsAnew("changes named against an older snapshot", &older);
    addCard("e", "ra", 1);
    expectAsAnew("a card added at the end", nullptr);
    snapshot.cards.removeFirst();
    expectAsAnew("a card gone from the front", nullptr);
}

// New layers come with new cards (files merged in): the cards of linked files are told their count, the others
// nothing; the dimmed links follow the statuses of the snapshot's references, also when that table is a new one.
TEST_F(BoardFixture, NewLayersOfLinkedFilesAreToldTheirCountAndLinksDimByTheSnapshotsStatuses)
{
    board.applyAssociations(snapshot);
    EXPECT_FALSE(board.isAssociationDimmed("ra", "rb"));
    scene.card("e", QRectF(1200, 0, 100, 100), 50, 4);
    scene.card("f", QRectF(1500, 0, 100, 100), 60, 5);
    addCard("e", "rb", 0);
    addCard("f", "rf", 0);
    FileRefRecord gone = snapshot.refsById.value("ra");
    gone.status = FileRefRecord::Status::Missing;
    snapshot.refsById.insert("ra", gone);

    board.applyAssociations(snapshot);
    EXPECT_EQ(scene.state.cardLayer("e")->associationCount(), 2);
    EXPECT_EQ(scene.state.cardLayer("f")->associationCount(), 0);
    EXPECT_EQ(scene.state.cardLayer("b")->associationCount(), 2);
    EXPECT_EQ(scene.state.cardLayer("a")->associationCount(), 1);
    EXPECT_TRUE(board.isAssociationDimmed("ra", "rb"));
    EXPECT_FALSE(board.isAssociationDimmed("rb", "rc"));

    // The link a–b gone: the cards of both files are told they hold fewer, the new one as the old.
    snapshot.associations.removeFirst();
    board.applyAssociations(snapshot);
    EXPECT_EQ(scene.state.cardLayer("a")->associationCount(), 0);
    EXPECT_EQ(scene.state.cardLayer("b")->associationCount(), 1);
    EXPECT_EQ(scene.state.cardLayer("e")->associationCount(), 1);
}

// Layers of cards indexed already come between snapshots (a large space's layers are built a slice at a time): they
// are told the counts in force as they come, and every later snapshot leaves each layer told what a board given that
// snapshot anew tells it.
TEST_F(BoardFixture, LayersComingBetweenSnapshotsAreToldTheirCountsAsABoardMadeAnewTellsThem)
{
    CardLayer *a = scene.state.cardLayers.take("a");
    CardLayer *b = scene.state.cardLayers.take("b");
    board.applyAssociations(snapshot);
    const bool countsKept = board.releaseCountedLayers(scene.state.cardLayers);
    scene.state.cardLayers.insert("a", a);
    scene.state.cardLayers.insert("b", b);
    board.noteCardLayersChanged(countsKept, {"a", "b"});
    EXPECT_EQ(a->associationCount(), 1);
    EXPECT_EQ(b->associationCount(), 2);

    const auto expectAsAnew = [&](const char *step) {
        SCOPED_TRACE(step);
        board.applyAssociations(snapshot);
        QHash<QString, int> told;
        for (auto it = scene.state.cardLayers.cbegin(); it != scene.state.cardLayers.cend(); ++it)
            told.insert(it.key(), it.value()->associationCount());
        CanvasSelection freshSelection{scene.state, nullptr};
        AssociationEdgeBoard fresh{scene.state, freshSelection};
        fresh.clusterScheduler = board.clusterScheduler;
        fresh.viewport = board.viewport;
        fresh.applyAssociations(snapshot);
        for (auto it = scene.state.cardLayers.cbegin(); it != scene.state.cardLayers.cend(); ++it)
            EXPECT_EQ(told.value(it.key()), it.value()->associationCount()) << it.key().toStdString();
    };
    snapshot.associations.removeFirst();
    expectAsAnew("a link gone: both files count fewer");
    const bool keptAgain = board.releaseCountedLayers(scene.state.cardLayers);
    CardLayer *c = scene.state.cardLayers.take("c");
    board.noteCardLayersChanged(keptAgain, {"c"});
    scene.state.cardLayers.insert("c", c);
    board.noteCardLayersChanged(board.releaseCountedLayers(scene.state.cardLayers), {"c"});
    snapshot.cards[0].fileRefId = "rb";
    expectAsAnew("a layer gone and built again, then a card on another file");
    scene.card("e", QRectF(1200, 0, 100, 100), 42, 4);
    board.noteCardLayersChanged(board.releaseCountedLayers(scene.state.cardLayers), {"e"});
    addCard("e", "rc", 0);
    expectAsAnew("a layer built before its card was indexed");
}

TEST_F(BoardFixture, RelationClustersFollowingEachSnapshotEqualThoseMadeAnew)
{
    // Each step edits the snapshot or the scene, then the followed board, which redoes only the groups the change
    // touched, must hold what a board given the snapshot anew works out in full.
    const auto member = [](const QString &ref) {
        RelationMemberRecord record;
        record.refId = ref;
        return record;
    };
    const auto groupAt = [&](const QString &id) -> RelationGroupWithMembers & {
        return *std::find_if(snapshot.relationGroups.begin(), snapshot.relationGroups.end(),
                             [&](const RelationGroupWithMembers &g) { return g.group.id == id; });
    };
    const auto cardAt = [&](const QString &id) -> CardRecord & {
        return *std::find_if(snapshot.cards.begin(), snapshot.cards.end(),
                             [&](const CardRecord &c) { return c.id == id; });
    };
    const auto states = [](const AssociationEdgeBoard &b) {
        QMap<QString, std::pair<bool, bool>> out;
        for (auto it = b.assertedEdgeStates().cbegin(); it != b.assertedEdgeStates().cend(); ++it)
            out.insert(it.key(), {(*it)->isHidden, (*it)->dimmed});
        return out;
    };
    // Builds of hidden clusters are kept for their next showing: only the shown ones must agree.
    const auto visibleBuilds = [](const AssociationEdgeBoard &b) {
        QMap<QString, QSet<QString>> out;
        for (auto it = b.assertedClusterBuilds().cbegin(); it != b.assertedClusterBuilds().cend(); ++it) {
            if (it->visible)
                out.insert(it.key(), it->visibleEdgeIds);
        }
        return out;
    };
    const auto expectAsAnew = [&](const char *step) {
        SCOPED_TRACE(step);
        board.applyAssociations(snapshot);
        CanvasSelection freshSelection{scene.state, nullptr};
        freshSelection.hoveredCardId = selection.hoveredCardId;
        AssociationEdgeBoard fresh{scene.state, freshSelection};
        fresh.clusterScheduler = board.clusterScheduler;
        fresh.viewport = board.viewport;
        fresh.applyAssociations(snapshot);
        EXPECT_EQ(board.assertedEdgesOrdered(), fresh.assertedEdgesOrdered());
        EXPECT_EQ(board.assertedEdgesByGroup(), fresh.assertedEdgesByGroup());
        EXPECT_EQ(board.assertedGroupIdsByRefId(), fresh.assertedGroupIdsByRefId());
        EXPECT_EQ(board.assertedMemberRefIdsByGroup(), fresh.assertedMemberRefIdsByGroup());
        EXPECT_EQ(board.clusterPeerCardIdsByGroup(), fresh.clusterPeerCardIdsByGroup());
        EXPECT_EQ(states(board), states(fresh));
        EXPECT_EQ(visibleBuilds(board), visibleBuilds(fresh));
        EXPECT_EQ(board.peerHighlightedCardIds(), fresh.peerHighlightedCardIds());
    };
    expectAsAnew("first snapshot");
    selection.hoveredCardId = "c";
    expectAsAnew("a member hovered: its cluster shows");
    RelationGroupWithMembers second;
    second.group.id = "g2";
    second.group.naturalKey = "a";
    second.members = {member("ra"), member("rb"), member("rc")};
    snapshot.relationGroups.append(second);
    expectAsAnew("a group added, drawn first by its key");
    groupAt("cl").members.append(member("ra"));
    expectAsAnew("a member added to a group");
    scene.state.cardLayers.value("d")->setHidden(true);
    expectAsAnew("a member's only card hidden, the cards unchanged");
    cardAt("b").fileRefId = "rd";
    expectAsAnew("a card now on another member's file");
    selection.hoveredCardId.reset();
    expectAsAnew("hover gone: every cluster hidden");
    scene.state.cardLayers.value("d")->setHidden(false);
    groupAt("g2").group.naturalKey = "z";
    expectAsAnew("a card shown again, a group drawn last by its new key");
    groupAt("cl").group.status = RelationGroupRecord::Status::Dismissed;
    expectAsAnew("a group no longer drawn");
    groupAt("cl").group.status = RelationGroupRecord::Status::Confirmed;
    selection.hoveredCardId = "a";
    expectAsAnew("drawn again, confirmed");
    snapshot.relationGroups.removeFirst();
    expectAsAnew("a group gone");
}

TEST_F(BoardFixture, RelationGroupsASnapshotKeepsFollowEveryCardThatComesGoesShowsOrHides)
{
    // Snapshots read to follow the last one name their changes, as a worker names them: a group they keep, none of
    // whose member files' cards changed, is not worked out again. Every step must still leave what a board given
    // the snapshot anew works out in full.
    const auto member = [](const QString &ref) {
        RelationMemberRecord record;
        record.refId = ref;
        return record;
    };
    RelationGroupWithMembers second;
    second.group.id = "g2";
    second.group.status = RelationGroupRecord::Status::Confirmed;
    second.members = {member("ra"), member("rb")};
    snapshot.relationGroups.append(second);
    selection.hoveredCardId = "c";
    CanvasSnapshot published;
    const auto expectAsAnew = [&](const char *step) {
        SCOPED_TRACE(step);
        CanvasSnapshot named = snapshot;
        // Read again: nothing shared with the published lists.
        named.relationGroups = QList<RelationGroupWithMembers>(snapshot.relationGroups.cbegin(),
                                                               snapshot.relationGroups.cend());
        named.recordChanges = CanvasRecordChanges::between(published, named);
        named.serial = nextCanvasSnapshotSerial();
        board.applyAssociations(named);
        published = named;
        CanvasSelection freshSelection{scene.state, nullptr};
        freshSelection.hoveredCardId = selection.hoveredCardId;
        AssociationEdgeBoard fresh{scene.state, freshSelection};
        fresh.clusterScheduler = board.clusterScheduler;
        fresh.viewport = board.viewport;
        fresh.applyAssociations(snapshot);
        EXPECT_EQ(board.assertedEdgesOrdered(), fresh.assertedEdgesOrdered());
        EXPECT_EQ(board.assertedEdgesByGroup(), fresh.assertedEdgesByGroup());
        EXPECT_EQ(board.assertedGroupIdsByRefId(), fresh.assertedGroupIdsByRefId());
        EXPECT_EQ(board.assertedMemberRefIdsByGroup(), fresh.assertedMemberRefIdsByGroup());
        EXPECT_EQ(board.clusterPeerCardIdsByGroup(), fresh.clusterPeerCardIdsByGroup());
        EXPECT_EQ(board.peerHighlightedCardIds(), fresh.peerHighlightedCardIds());
    };
    expectAsAnew("first snapshot");
    expectAsAnew("read again, nothing changed");
    scene.state.cardLayers.value("d")->setHidden(true);
    expectAsAnew("a member's only card hidden");
    scene.state.cardLayers.value("d")->setHidden(false);
    expectAsAnew("and shown again");
    // A layer goes while its card stays (it waits to be built again), as the controller tells the board.
    const bool countsKept = board.releaseCountedLayers(scene.state.cardLayers);
    scene.state.cardLayers.remove("c");
    board.noteCardLayersChanged(countsKept, {"c"});
    expectAsAnew("a member's layer gone, its card kept");
    scene.state.cardLayers.insert("c", scene.cards[2].get());
    board.noteCardLayersChanged(false, {"c"});
    expectAsAnew("and built again");
    scene.card("e", QRectF(1200, 0, 100, 100), 42, 4);
    addCard("e", "rd", 0);
    expectAsAnew("a card of a member file comes");
    snapshot.cards.removeIf([](const CardRecord &card) { return card.id == "a"; });
    expectAsAnew("a card of the other group's member goes");
    snapshot.relationGroups[1].members.append(member("rc"));
    expectAsAnew("a member added to a kept group");
    // More files whose layers came or went than the drawn groups have member files (as after a large space's layers
    // were built a slice at a time), a member's among them.
    for (int i = 0; i < 6; ++i) {
        const QString id = QStringLiteral("n%1").arg(i);
        scene.card(id, QRectF(1500 + 200 * i, 0, 100, 100), 50 + i, 5 + i);
        addCard(id, "rn" + QString::number(i), 0);
    }
    expectAsAnew("cards of files no group holds come");
    const bool keptBeforeBuild = board.releaseCountedLayers(scene.state.cardLayers);
    QHash<QString, CardLayer *> built;
    for (const QString id : {"n0", "n1", "n2", "n3", "n4", "n5", "c"})
        built.insert(id, scene.state.cardLayers.take(id));
    board.noteCardLayersChanged(keptBeforeBuild, QSet<QString>(built.keyBegin(), built.keyEnd()));
    expectAsAnew("their layers and a member's gone");
    scene.state.cardLayers.insert(built);
    board.noteCardLayersChanged(board.releaseCountedLayers(scene.state.cardLayers),
                                QSet<QString>(built.keyBegin(), built.keyEnd()));
    expectAsAnew("and built again");
    scene.state.cardLayers.remove("b");
    board.noteCardLayersRemade();
    expectAsAnew("the layers looked up anew, one of them gone");
}

} // namespace
} // namespace zelvo
