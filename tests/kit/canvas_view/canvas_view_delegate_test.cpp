#include "kit/canvas_view/canvas_view_delegate.h"

#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/thumbnail_cache.h"

#include <gtest/gtest.h>

#include <QMimeData>

namespace zelvo {
namespace {

// Implements only the operations without a fallback and records what reaches them.
class RecordingDelegate final : public CanvasViewDelegate
{
public:
    using CanvasViewDelegate::didChangeSelection;
    using CanvasViewDelegate::didMoveCards;

    void didMoveCards(CanvasView &, const QList<CardMove> &moves) override
    {
        QStringList ids;
        for (const CardMove &move : moves)
            ids.append(move.cardId);
        calls.append(QStringLiteral("cards ") + ids.join(','));
    }
    void didChangeSelection(CanvasView &, const QSet<QString> &cardIds) override
    {
        calls.append(QStringLiteral("selection %1").arg(cardIds.size()));
    }
    void didMoveCardToGroup(CanvasView &, const QString &cardId, const std::optional<QString> &groupId) override
    {
        calls.append(QStringLiteral("card %1 -> %2").arg(cardId, groupId.value_or(QStringLiteral("none"))));
    }
    void didMoveGroup(CanvasView &, const QString &groupId, const QRectF &frame) override
    {
        calls.append(QStringLiteral("group %1 at %2").arg(groupId).arg(frame.x()));
    }
    void didChangeViewport(CanvasView &, const CanvasViewport &) override {}
    bool canSetGroupDisplayStyle(CanvasView &, const QString &) override { return true; }
    void didDropFiles(CanvasView &, const QList<QUrl> &files, QPointF point) override
    {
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

TEST_F(CanvasViewDelegateTest, CardMovesWithGroupChangesFallBackInListOrder)
{
    delegate.didMoveCards(view, {{"a", 1, 2, 3}, {"b", 4, 5, 6}}, {{"b", QStringLiteral("g")}, {"a", std::nullopt}},
                          CanvasZIslandRaiseRequest{{"g"}, {}});
    EXPECT_EQ(delegate.calls, (QStringList{"cards a,b", "card b -> g", "card a -> none"}));
}

TEST_F(CanvasViewDelegateTest, SelectionDropMovesGroupsThenCardsAndDropsMembershipChanges)
{
    CanvasSelectionDrop drop;
    drop.groupFrames = {{"g1", QRectF(10, 0, 5, 5)}, {"g2", QRectF(20, 0, 5, 5)}};
    drop.cardMoves = {{"c", 0, 0, 1}};
    drop.cardGroupChanges = {{"c", QStringLiteral("g1")}};
    delegate.didDropSelection(view, drop);
    EXPECT_EQ(delegate.calls, (QStringList{"group g1 at 10", "group g2 at 20", "cards c"}));

    // Without card moves the card operation is not called at all.
    delegate.calls.clear();
    delegate.didMoveGroups(view, {{"g1", QRectF(1, 0, 5, 5)}}, {});
    EXPECT_EQ(delegate.calls, (QStringList{"group g1 at 1"}));
}

TEST_F(CanvasViewDelegateTest, SelectionWithGroupsReachesTheCardOnlyOperation)
{
    delegate.didChangeSelection(view, {"a", "b"}, {"g"});
    EXPECT_EQ(delegate.calls, (QStringList{"selection 2"}));
}

TEST_F(CanvasViewDelegateTest, DropsHandOnOnlyLocalFiles)
{
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    EXPECT_FALSE(delegate.didDropExternalPasteboard(view, text, QPointF(1, 2)));
    EXPECT_TRUE(delegate.calls.isEmpty());

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/tmp/a.txt"), QUrl("https://example.com/b"), QUrl::fromLocalFile("/tmp/c")});
    EXPECT_TRUE(delegate.didDropExternalPasteboard(view, files, QPointF(7, 2)));
    EXPECT_EQ(delegate.calls, QStringList{"files 2 at 7"});
}

TEST_F(CanvasViewDelegateTest, SilentControllerRefusesEditsAsInAnArchivedSpace)
{
    EXPECT_TRUE(delegate.menuContext(view).isArchived);
    EXPECT_TRUE(delegate.menuContext(view).hasRelocationCandidates);
    EXPECT_FALSE(delegate.allowsOrderChanges(view));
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
        CanvasMenuContext context;
        context.isArchived = false;
        return context;
    }
    bool canSetGroupDisplayStyle(CanvasView &, const QString &) override { return true; }
    void didMoveCards(CanvasView &, const QList<CardMove> &) override {}
    void didChangeSelection(CanvasView &, const QSet<QString> &) override {}
    void didDropFiles(CanvasView &, const QList<QUrl> &, QPointF) override {}
    void didMoveCardToGroup(CanvasView &, const QString &, const std::optional<QString> &) override {}
    void didMoveGroup(CanvasView &, const QString &, const QRectF &) override {}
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
    EXPECT_TRUE(delegate.canToggleGroupCollapse(view, "any"));
    CanvasSnapshot snapshot;
    GroupRecord block;
    block.id = "b";
    block.kind = GroupRecord::Kind::Flow;
    GroupRecord child;
    child.id = "c";
    child.parentId = QStringLiteral("b");
    child.collapsed = true;
    snapshot.groups = {block, child};
    view.apply(snapshot, {}, {}, false);
    EXPECT_FALSE(delegate.canToggleGroupCollapse(view, "c"));
    EXPECT_TRUE(delegate.canToggleGroupCollapse(view, "b"));
}

} // namespace
} // namespace zelvo
