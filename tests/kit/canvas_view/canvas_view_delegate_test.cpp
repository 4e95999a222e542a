/*
 * Checks what a canvas delegate answers when a subclass supplies little more than the required
 * operations, and the JSON that drops are turned into. The tests call the delegate directly and
 * pass the fixture's view as an argument; the view is not wired to it. Calls that fall through to
 * the recording delegate end up as strings in one list, which the tests compare whole, so an extra
 * or missing call fails as well.
 */
#include "kit/canvas_view/canvas_view_delegate.h"

#include "kit/canvas_view/canvas_drop_arguments.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/thumbnail_cache.h"

#include <gtest/gtest.h>

#include <QMimeData>

#include <nlohmann/json.hpp>

namespace zelvo {
namespace {

// Implements only the operations without a fallback and records what reaches them.
class RecordingDelegate final : public CanvasViewDelegate
{
public:
    using CanvasViewDelegate::didChangeSelection;

    // Overriding this overload hides the base class's others by name; the using declaration above
    // keeps the variant with groups callable on this type.
    void didChangeSelection(CanvasView &, const QSet<QString> &cardIds) override
    {
        calls.append(QStringLiteral("selection %1").arg(cardIds.size()));
    }
    void didChangeViewport(CanvasView &, const CanvasViewport &) override {}
    bool canSetGroupDisplayStyle(CanvasView &, const QString &) override { return true; }
    void didDropFiles(CanvasView &, const QList<QUrl> &files, QPointF point) override
    {
        // Only x is recorded: a drop of two files at (7, 2) gives "files 2 at 7".
        calls.append(QStringLiteral("files %1 at %2").arg(files.size()).arg(point.x()));
    }
    void didDoubleClickGroupTitle(CanvasView &, const QString &) override {}

    QStringList calls;
};

class CanvasViewDelegateTest : public ::testing::Test
{
protected:
    CanvasView view{std::make_shared<ThumbnailCache>()};
    RecordingDelegate delegate;
};

// Drops reach the space as the arguments of its commands: every move and group change, in list order.
TEST_F(CanvasViewDelegateTest, CardMovesWithGroupChangesKeepTheirListOrder)
{
    // The group changes name b before a, the reverse of the moves, so sorting them or aligning
    // them with the moves would fail the test.
    const nlohmann::json arguments = canvas_drop_arguments::cardMoves(
        {{"a", 1, 2, 3}, {"b", 4, 5, 6}}, {{"b", QStringLiteral("g")}, {"a", std::nullopt}},
        CanvasZIslandRaiseRequest{{"g"}, {}});
    // JSON arrays compare in order, object keys in any order, and numbers by value, so 1 and 1.0
    // count as equal here.
    EXPECT_EQ(arguments["moves"], nlohmann::json::parse(R"([{"cardId": "a", "x": 1.0, "y": 2.0, "zOrder": 3},
                                                              {"cardId": "b", "x": 4.0, "y": 5.0, "zOrder": 6}])"));
    // Leaving a group is sent as an explicit null; the key is not left out.
    EXPECT_EQ(arguments["groupChanges"],
              nlohmann::json::parse(R"([{"cardId": "b", "group": "g"}, {"cardId": "a", "group": null}])"));
    // Once a raise is requested both lists are present, even the empty one.
    EXPECT_EQ(arguments["raise"], nlohmann::json::parse(R"({"groupIds": ["g"], "cardIds": []})"));
    // Without a raise request nothing is raised.
    EXPECT_FALSE(canvas_drop_arguments::cardMoves({{"a", 1, 2, 3}}).contains("raise"));
}

TEST_F(CanvasViewDelegateTest, SelectionDropCarriesGroupsThenCardsAndTheirMembershipChanges)
{
    CanvasSelectionDrop drop;
    drop.groupFrames = {{"g1", QRectF(10, 0, 5, 5)}, {"g2", QRectF(20, 0, 5, 5)}};
    drop.cardMoves = {{"c", 0, 0, 1}};
    drop.cardGroupChanges = {{"c", QStringLiteral("g1")}};
    drop.groupParentChanges = {{"g2", std::nullopt}};
    const nlohmann::json arguments = canvas_drop_arguments::selectionDrop(drop);
    // A frame becomes x, y, width, height: QRectF(10, 0, 5, 5) turns into [10, 0, 5, 5].
    EXPECT_EQ(arguments["groups"], nlohmann::json::parse(R"([{"group": "g1", "frame": [10.0, 0.0, 5.0, 5.0]},
                                                               {"group": "g2", "frame": [20.0, 0.0, 5.0, 5.0]}])"));
    EXPECT_EQ(arguments["moves"], nlohmann::json::parse(R"([{"cardId": "c", "x": 0.0, "y": 0.0, "zOrder": 1}])"));
    EXPECT_EQ(arguments["groupChanges"], nlohmann::json::parse(R"([{"cardId": "c", "group": "g1"}])"));
    // An empty optional parent also becomes null, which moves g2 to the top level.
    EXPECT_EQ(arguments["parentChanges"], nlohmann::json::parse(R"([{"group": "g2", "parent": null}])"));

    // Without card moves the group move carries none.
    const nlohmann::json moved = canvas_drop_arguments::groupMoves({{"g1", QRectF(1, 0, 5, 5)}}, {}, {});
    EXPECT_EQ(moved["groups"], nlohmann::json::parse(R"([{"group": "g1", "frame": [1.0, 0.0, 5.0, 5.0]}])"));
    // The object is const, so operator[] cannot add a missing key: "moves" has to exist and hold
    // an empty list.
    EXPECT_TRUE(moved["moves"].empty());
}

TEST_F(CanvasViewDelegateTest, SelectionWithGroupsReachesTheCardOnlyOperation)
{
    // Two cards and one group arrive as "selection 2": the base class passes on the card set and
    // leaves the group out.
    delegate.didChangeSelection(view, {"a", "b"}, {"g"});
    EXPECT_EQ(delegate.calls, (QStringList{"selection 2"}));
}

TEST_F(CanvasViewDelegateTest, DropsHandOnOnlyLocalFiles)
{
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    // With no URLs in the data the drop is declined, and the file operation is not called at all.
    EXPECT_FALSE(delegate.didDropExternalPasteboard(view, text, QPointF(1, 2)));
    EXPECT_TRUE(delegate.calls.isEmpty());

    QMimeData files;
    // Of three URLs the remote one is filtered out and the two local ones go on in a single call.
    files.setUrls({QUrl::fromLocalFile("/tmp/a.txt"), QUrl("https://example.com/b"), QUrl::fromLocalFile("/tmp/c")});
    EXPECT_TRUE(delegate.didDropExternalPasteboard(view, files, QPointF(7, 2)));
    EXPECT_EQ(delegate.calls, QStringList{"files 2 at 7"});
}

TEST_F(CanvasViewDelegateTest, SilentControllerRefusesEditsAsInAnArchivedSpace)
{
    EXPECT_TRUE(delegate.menuContext(view).isArchived);
    EXPECT_TRUE(delegate.menuContext(view).hasRelocationCandidates);
    EXPECT_FALSE(delegate.allowsOrderChanges(view));
    // Refused although this delegate's canSetGroupDisplayStyle returns true; the archived state
    // from the default menu context decides.
    EXPECT_FALSE(delegate.canEditGroupLayout(view, "g"));
    EXPECT_FALSE(delegate.undoCanvasMutation(view));
    EXPECT_TRUE(delegate.shelfDropZone(view, QPointF()).isNull());
}

// A controller that reports a live space may edit layouts without implementing the layout question itself.
class LiveSpaceDelegate final : public CanvasViewDelegate
{
public:
    CanvasMenuContext menuContext(CanvasView &) override
    {
        // Only the archived flag differs from a default context, so the changed answer can be
        // traced to it.
        CanvasMenuContext context;
        context.isArchived = false;
        return context;
    }
    bool canSetGroupDisplayStyle(CanvasView &, const QString &) override { return true; }
    void didChangeSelection(CanvasView &, const QSet<QString> &) override {}
    void didDropFiles(CanvasView &, const QList<QUrl> &, QPointF) override {}
    void didDoubleClickGroupTitle(CanvasView &, const QString &) override {}
    void didChangeViewport(CanvasView &, const CanvasViewport &) override {}
};

TEST_F(CanvasViewDelegateTest, LayoutEditsFollowTheMenuContext)
{
    LiveSpaceDelegate live;
    EXPECT_TRUE(live.canEditGroupLayout(view, "g"));
}

TEST_F(CanvasViewDelegateTest, CollapseToggleIsRefusedOnlyForLockedBlockChildren)
{
    // No snapshot has been applied yet, so the id is unknown to the view, and an unknown group may
    // be toggled.
    EXPECT_TRUE(delegate.canToggleGroupCollapse(view, "any"));
    CanvasSnapshot snapshot;
    GroupRecord block;
    block.id = "b";
    // The parent's Flow kind is what sets this case up: c is a collapsed child of b, so toggling c
    // is refused, while b, having no parent, stays free.
    block.kind = GroupRecord::Kind::Flow;
    GroupRecord child;
    child.id = "c";
    child.parentId = QStringLiteral("b");
    child.collapsed = true;
    snapshot.groups = {block, child};
    // The delegate looks the groups up through the view, so the snapshot must be applied before
    // asking.
    view.apply(snapshot, {}, {}, false);
    EXPECT_FALSE(delegate.canToggleGroupCollapse(view, "c"));
    EXPECT_TRUE(delegate.canToggleGroupCollapse(view, "b"));
}

} // namespace
} // namespace zelvo
