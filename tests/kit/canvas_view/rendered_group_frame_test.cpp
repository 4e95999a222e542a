/*
 * Checks how a group's on-screen frame follows from its stored record, its child groups and cards,
 * and the thumbnail layouts keyed by group id. The tests build bare records with a small helper
 * and compare the computed frame with exact rectangles, without a widget or a painter. Most of
 * them pass children and cards by hand; the last one passes a whole snapshot, where the children
 * have to be found through their parent ids, and expects the same numbers.
 */
#include "kit/canvas_view/rendered_group_frame.h"

#include "kit/canvas_model/canvas_snapshot.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

GroupRecord group(const QString &id, QRectF frame, std::optional<QString> parent = {})
{
    GroupRecord record;
    record.id = id;
    record.x = frame.x();
    record.y = frame.y();
    record.w = frame.width();
    record.h = frame.height();
    record.parentId = std::move(parent);
    return record;
}

TEST(RenderedGroupFrameTest, HeaderBandFollowsTheEmphasisedFont)
{
    // The wrapping rectangles below contain this height: a child at y 100 puts its parent's top at
    // 100 - 43 = 57, so a different band moves those expected values too.
    EXPECT_DOUBLE_EQ(RenderedGroupFrame::headerBand(), 43);
}

TEST(RenderedGroupFrameTest, StoredCollapsedAndWrappingFrames)
{
    const GroupRecord child = group("c", QRectF(100, 100, 200, 100), QStringLiteral("p"));
    struct Case
    {
        const char *name;
        GroupRecord group;
        // Points at `child` above, which has to outlive the table.
        QList<const GroupRecord *> children;
        QList<QRectF> cards;
        QRectF expected;
    };
    GroupRecord row = group("row", QRectF(5, 5, 400, 28));
    row.isCalendarRow = true;
    row.collapsed = true;
    GroupRecord plainCollapsed = group("pc", QRectF(10, 20, 500, 400));
    plainCollapsed.collapsed = true;
    GroupRecord flow = group("f", QRectF(0, 0, 600, 300));
    flow.kind = GroupRecord::Kind::Flow;
    flow.collapsed = true;
    GroupRecord manual = group("m", QRectF(0, 0, 10, 10));
    // 400 by 300 from the stored origin already holds the wrapped area, which ends at (312, 212).
    manual.manualWidth = 400;
    manual.manualHeight = 300;
    GroupRecord stowed = group("s", QRectF(700, 700, 10, 10));
    stowed.collapsed = true;
    stowed.stowAnchor = GroupRecord::StowAnchor{};
    // A copy that differs only in the anchor, so the anchor alone decides between the origins
    // (700, 700) and (88, 57).
    GroupRecord unstowed = stowed;
    unstowed.stowAnchor.reset();
    // Wrapping adds 12 at the left, right and bottom and 43 at the top. The child alone gives 200
    // + 24 = 224 by 100 + 43 + 12 = 155; with the card the union ends at (562, 446), hence 486 by
    // 401.
    const Case cases[] = {
        {"collapsed calendar row keeps its size", row, {}, {}, QRectF(5, 5, 400, 28)},
        {"plain group with cards only: stored frame", group("g", QRectF(1, 2, 300, 200)), {}, {QRectF(0, 0, 999, 999)},
         QRectF(1, 2, 300, 200)},
        {"collapsed plain group without children", plainCollapsed, {}, {}, QRectF(10, 20, 162, 146)},
        {"collapsed flow block", flow, {&child}, {}, QRectF(0, 0, 162, 146)},
        {"wraps its child under the header band", group("p", QRectF(0, 0, 10, 10)), {&child}, {},
         QRectF(88, 57, 224, 155)},
        {"wraps child and cards", group("p", QRectF(0, 0, 10, 10)), {&child}, {QRectF(400, 300, 162, 146)},
         QRectF(88, 57, 486, 401)},
        {"manual size asks for more", manual, {&child}, {}, QRectF(0, 0, 400, 300)},
        {"collapsed and stowed keeps its stored origin", stowed, {&child}, {}, QRectF(700, 700, 162, 146)},
        {"collapsed, not stowed, starts where it would wrap", unstowed, {&child}, {}, QRectF(88, 57, 162, 146)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RenderedGroupFrame::frame(c.group, c.children, c.cards, QHash<QString, QRectF>()), c.expected)
            << c.name;
}

TEST(RenderedGroupFrameTest, ThumbnailLayoutsDecideHostsAndStacks)
{
    const GroupRecord parent = group("p", QRectF(0, 0, 10, 10));
    GroupRecord child = group("c", QRectF(100, 100, 200, 100), QStringLiteral("p"));
    GroupThumbnailLayout host;
    host.groupFrame = QRectF(0, 0, 340, 200);
    // The tile is filed under the child's id inside the parent's layout, so the child's frame has
    // to be found in another group's entry.
    host.stackFrames.insert("c", QRectF(4, 40, 162, 146));
    const QHash<QString, GroupThumbnailLayout> layouts{{"p", host}};
    EXPECT_EQ(RenderedGroupFrame::frame(parent, {&child}, {}, layouts), QRectF(0, 0, 340, 200));
    // A stack tile takes its stack even while its own record is expanded.
    EXPECT_EQ(RenderedGroupFrame::frame(child, {}, {}, layouts), QRectF(4, 40, 162, 146));
    // A wrapping parent wraps its child's grid frame when the child is the host.
    GroupThumbnailLayout childHost;
    childHost.groupFrame = QRectF(100, 100, 100, 50);
    EXPECT_EQ(RenderedGroupFrame::frame(parent, {&child}, {}, {{"c", childHost}}), QRectF(88, 57, 124, 105));
}

TEST(RenderedGroupFrameTest, SnapshotFormAgreesWithTheParts)
{
    CanvasSnapshot snapshot;
    snapshot.groups = {group("p", QRectF(0, 0, 10, 10)), group("c", QRectF(100, 100, 200, 100), QStringLiteral("p"))};
    EXPECT_EQ(RenderedGroupFrame::frame(snapshot.groups[0], snapshot), QRectF(88, 57, 224, 155));
    EXPECT_EQ(RenderedGroupFrame::frame(snapshot.groups[1], snapshot), QRectF(100, 100, 200, 100));
}

} // namespace
} // namespace zelvo
