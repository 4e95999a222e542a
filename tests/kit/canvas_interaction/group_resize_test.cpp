/*
 * Checks the arithmetic behind resizing a canvas group by its handles, from finding the handle
 * under the pointer to the layout shown during the drag. A press becomes a hit only when the scene
 * allows it; the drag then turns a start and a current point into a proposed frame, held back by
 * minimum sizes and by the members' own frame. For an auto-arranged group the preview replaces the
 * proposed height with what the reflowed members need and carries nested cards along.
 */
#include "kit/canvas_interaction/group_resize.h"

#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using ResizeHandleKind = GroupArrangement::ResizeHandle;

// Reach is measured per axis, not as a straight distance: (92, 258) is 8 off the corner (100, 250)
// both ways and still counts. In canvas points the reach is 8 / scale, and a scale of 0 yields no
// handle even exactly on a corner. In the last check TopLeft is 5 away and Top is 0 away, so
// handle order outranks closeness.
TEST(GroupResize, HandleToleranceTable)
{
    const QRectF frame(100, 100, 200, 150);
    struct Case
    {
        QPointF point;
        double scale;
        std::optional<ResizeHandleKind> expected;
    };
    const Case cases[] = {
        {{100, 100}, 1, ResizeHandleKind::TopLeft},
        {{200, 100}, 1, ResizeHandleKind::Top},
        {{300, 175}, 1, ResizeHandleKind::Right},
        {{200, 250}, 1, ResizeHandleKind::Bottom},
        {{92, 258}, 1, ResizeHandleKind::BottomLeft},  // 8 screen points counts
        {{108.1, 100}, 1, std::nullopt},                // a hair beyond
        {{116, 84}, 0.5, ResizeHandleKind::TopLeft},    // zoom 0.5: 16 canvas points
        {{105, 100}, 2, std::nullopt},                  // zoom 2: 4 canvas points
        {{104, 104}, 2, ResizeHandleKind::TopLeft},
        {{200, 175}, 1, std::nullopt},
        {{100, 100}, 0, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GroupResize::handleNear(frame, c.point, c.scale), c.expected)
            << c.point.x() << "," << c.point.y() << " at " << c.scale;
    // Two handles within reach at once: the earlier in handle order wins.
    EXPECT_EQ(GroupResize::handleNear({0, 0, 10, 10}, {5, 0}, 1), ResizeHandleKind::TopLeft);
}

// The frame equals the one shownFrame returns in the table below.
GroupRecord resizeRecord(const char *id)
{
    GroupRecord g;
    g.id = QString::fromLatin1(id);
    g.x = 100;
    g.y = 100;
    g.w = 200;
    g.h = 150;
    return g;
}

TEST(GroupResize, HandlesOnlyForTheSingleResizablePlainGroup)
{
    struct Case
    {
        const char *name;
        // Edits one thing in a scene that otherwise offers handles, so a failing case points at a
        // single condition.
        std::function<void(GroupResize::Scene &, QList<GroupRecord> &)> change;
        bool offers;
    };
    const Case cases[] = {
        {"the single selected plain group", [](GroupResize::Scene &, QList<GroupRecord> &) {}, true},
        {"without a delegate", [](GroupResize::Scene &s, QList<GroupRecord> &) { s.canEditGroupLayout = {}; }, true},
        {"two groups selected",
         [](GroupResize::Scene &s, QList<GroupRecord> &) { s.selectedGroupIds.insert(QStringLiteral("h")); }, false},
        {"a card selected too",
         [](GroupResize::Scene &s, QList<GroupRecord> &) { s.selectedCardIds.insert(QStringLiteral("c")); }, false},
        {"the delegate refuses",
         [](GroupResize::Scene &s, QList<GroupRecord> &) { s.canEditGroupLayout = [](const QString &) { return false; }; },
         false},
        {"a block", [](GroupResize::Scene &, QList<GroupRecord> &g) { g[0].kind = GroupRecord::Kind::Flow; }, false},
        {"collapsed", [](GroupResize::Scene &, QList<GroupRecord> &g) { g[0].collapsed = true; }, false},
        {"thumbnails",
         [](GroupResize::Scene &s, QList<GroupRecord> &) { s.drawnAsThumbnails = [](const QString &) { return true; }; },
         false},
        {"hidden layer",
         [](GroupResize::Scene &s, QList<GroupRecord> &) {
             s.shownFrame = [](const QString &) { return std::optional<QRectF>(); };
         },
         false},
        {"not in the snapshot", [](GroupResize::Scene &, QList<GroupRecord> &g) { g.clear(); }, false},
        {"no snapshot", [](GroupResize::Scene &s, QList<GroupRecord> &) { s.groups = nullptr; }, false},
    };
    for (const Case &c : cases) {
        QList<GroupRecord> groups = {resizeRecord("g")};
        GroupResize::Scene scene;
        scene.selectedGroupIds = {QStringLiteral("g")};
        scene.canEditGroupLayout = [](const QString &) { return true; };
        // The scene holds a pointer, so a case that edits or clears the list afterwards still
        // reaches it.
        scene.groups = &groups;
        scene.drawnAsThumbnails = [](const QString &) { return false; };
        scene.shownFrame = [](const QString &) { return std::optional<QRectF>(QRectF(100, 100, 200, 150)); };
        // Runs last because its edit has to replace the accepting defaults above; run earlier, it
        // would be overwritten.
        c.change(scene, groups);
        // The point is the bottom right corner of the shown frame: 100 + 200 and 100 + 150.
        const std::optional<GroupResize::Hit> hit = GroupResize::hit(scene, {300, 250});
        EXPECT_EQ(hit.has_value(), c.offers) << c.name;
        // An unwanted hit has already been reported by the check above, and an empty one must not
        // be dereferenced.
        if (hit && c.offers)
            EXPECT_EQ(*hit, (GroupResize::Hit{QStringLiteral("g"), ResizeHandleKind::BottomRight, {100, 100, 200, 150}}))
                << c.name;
    }
}

TEST(GroupResize, FramesWhileDragging)
{
    // This height is the whole top margin in the next check. The union runs from (100, 100) to
    // (250, 170); left, right and bottom move out to 88, 262 and 182, the top moves up by 43 to
    // 57, which gives 174 by 125.
    EXPECT_EQ(GroupResize::headerHeight(), 43);
    // The members' union grown by 12 on three sides and the header above.
    EXPECT_EQ(GroupResize::contentFrame({{100, 100, 50, 50}, {200, 120, 50, 50}}, false), QRectF(88, 57, 174, 125));
    // With true as the second argument there is no frame even though a member exists.
    EXPECT_EQ(GroupResize::contentFrame({{100, 100, 50, 50}}, true), std::nullopt);
    EXPECT_EQ(GroupResize::contentFrame({}, false), std::nullopt);

    // The edge opposite the handle stays put: with the right edge at 300 the minimum width of 162
    // puts x at 138, and with the bottom edge at 200 the minimum height of 146 puts y at 54. In
    // the members' check the pointer asks for 100 by 100, but the far corner of the content frame,
    // 20 + 250 = 270, stops it with no further margin.
    const QRectF baseline(0, 0, 300, 200);
    // The left handle dragged past the right edge stops at the minimum width; the top handle at the minimum height.
    EXPECT_EQ(GroupResize::proposedFrame(baseline, ResizeHandleKind::Left, {0, 100}, {500, 100}, std::nullopt),
              QRectF(138, 0, 162, 200));
    EXPECT_EQ(GroupResize::proposedFrame(baseline, ResizeHandleKind::Top, {150, 0}, {150, 500}, std::nullopt),
              QRectF(0, 54, 300, 146));
    // A group cannot be shrunk past its members.
    EXPECT_EQ(GroupResize::proposedFrame({0, 0, 300, 300}, ResizeHandleKind::BottomRight, {300, 300}, {100, 100},
                                         QRectF(20, 20, 250, 250)),
              QRectF(0, 0, 270, 270));
    // An unchanged frame gives nothing to report, which tells a drag that ends where it began from
    // a resize.
    EXPECT_EQ(GroupResize::reportedFrame(baseline, baseline), std::nullopt);
    EXPECT_EQ(GroupResize::reportedFrame(baseline, {0, 0, 301, 200}), QRectF(0, 0, 301, 200));
}

GroupArrangement::Item resizeCardItem(const char *id, QRectF frame)
{
    GroupArrangement::Item item;
    item.id = QString::fromLatin1(id);
    item.name = item.id;
    item.frame = frame;
    return item;
}

TEST(GroupResize, AutoArrangedGroupReflowsIntoTheNewWidth)
{
    GroupRecord group = resizeRecord("g");
    group.autoArrange = true;
    // All four start at the same origin, so their places can come only from list order and size.
    const QList<GroupArrangement::Item> members = {
        resizeCardItem("a", {0, 0, 162, 146}), resizeCardItem("b", {0, 0, 162, 146}),
        resizeCardItem("c", {0, 0, 162, 146}), resizeCardItem("d", {0, 0, 162, 146})};

    // Two columns: two rows of 146 with a gap of 20.
    const GroupResize::Preview wide = GroupResize::preview({100, 100, 368, 200}, &group, members, {}, {});
    // 368 is just enough for two columns: 12 + 162 + 20 + 162 + 12. The rows decide the height, so
    // the proposed 200 gives way to 367.
    EXPECT_EQ(wide.groupFrame, QRectF(100, 100, 368, 43 + 312 + 12));
    EXPECT_EQ(wide.cardPositions.value(QStringLiteral("b")), QPointF(100 + 12 + 182, 143));
    // Narrower: one column, the group grows.
    const GroupResize::Preview narrow = GroupResize::preview({100, 100, 300, 200}, &group, members, {}, {});
    // Padding leaves 276 of the 300 points and two columns need 344, so all four stack: 43 + 584 +
    // 60 + 12 = 699.
    EXPECT_EQ(narrow.groupFrame, QRectF(100, 100, 300, 43 + 4 * 146 + 3 * 20 + 12));
    EXPECT_EQ(narrow.cardPositions.value(QStringLiteral("d")), QPointF(112, 143 + 3 * 166));

    // A group that is not arranged only shows the proposed frame.
    group.autoArrange = false;
    EXPECT_EQ(GroupResize::preview({100, 100, 300, 200}, &group, members, {}, {}),
              (GroupResize::Preview{{100, 100, 300, 200}, {}, {}}));
}

// The child groups take different routes: grid brings a thumbnail layout under its id, with its
// size and its cards' frames, whereas the card of plain comes in as a record that names the group
// in groupId.
TEST(GroupResize, ChildGroupsMoveWithTheirCards)
{
    GroupRecord group = resizeRecord("g");
    group.autoArrange = true;
    GroupArrangement::Item grid = resizeCardItem("grid", {500, 500, 162, 146});
    grid.isGroup = true;
    GroupArrangement::Item plain = resizeCardItem("plain", {900, 900, 162, 146});
    plain.isGroup = true;
    GroupThumbnailLayout layout;
    layout.groupId = QStringLiteral("grid");
    // This 170 by 90, not the item's 162 by 146, is the size the previewed child frame keeps.
    layout.groupFrame = QRectF(500, 500, 170, 90);
    layout.cardFrames.insert(QStringLiteral("k"), QRectF(512, 540, 80, 80));
    CardRecord inPlain;
    inPlain.id = QStringLiteral("p");
    inPlain.groupId = QStringLiteral("plain");
    inPlain.x = 920;
    inPlain.y = 950;

    const GroupResize::Preview p = GroupResize::preview({0, 0, 186, 200}, &group, {grid, plain},
                                                        {{QStringLiteral("grid"), layout}}, {inPlain});
    // One column: the grid first at the content origin (12, 43), the plain group below it.
    const QPointF gridMove = QPointF(12, 43) - QPointF(500, 500);
    EXPECT_EQ(p.childFrames.value(QStringLiteral("grid")), QRectF(12, 43, 170, 90));
    // The card moves by the same (-488, -457) as its group, from (512, 540) to (24, 83), and so
    // keeps its place inside it.
    EXPECT_EQ(p.cardPositions.value(QStringLiteral("k")), QPointF(512, 540) + gridMove);
    const QRectF plainTarget = p.childFrames.value(QStringLiteral("plain"));
    EXPECT_EQ(plainTarget.size(), QSizeF(162, 146));
    // The card keeps its offset of (20, 50) from the group's corner. The target is read from the
    // preview, so this check does not depend on the row gap.
    EXPECT_EQ(p.cardPositions.value(QStringLiteral("p")), QPointF(920, 950) + (plainTarget.topLeft() - QPointF(900, 900)));
    // The group encloses both below its header.
    EXPECT_EQ(p.groupFrame.topLeft(), QPointF(0, 0));
    EXPECT_EQ(p.groupFrame.bottom(), plainTarget.bottom() + 12);
}

} // namespace
} // namespace zelvo
