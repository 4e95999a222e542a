/*
 * Checks what a group's layer shows for a given record: chip layout, texts, colours, collapsed
 * face, block chrome, resize handles, animations and thumbnail bookkeeping. The usual path is to
 * build a layer with a frame, apply a record with its card and pending counts, and read frames,
 * texts and hidden flags back; where two histories must look alike, both layers are rendered and
 * the images compared. Text widths come from a fixed measurer, so expected positions can be worked
 * out by hand. Time moves only when a test advances the manual clock, and colours resolve in the
 * light look unless a test sets a dark scope or host.
 */
#include "canvas_view_fixtures.h"

#include "kit/canvas_view/appearance_reentry.h"
#include "kit/canvas_view/flow_block_chrome_layer.h"
#include "kit/canvas_view/flow_collapsed_face_layer.h"
#include "kit/canvas_view/group_layer.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/kit_localization.h"

#include <QImage>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using namespace testing_canvas_view;
using Role = GroupLayer::ThumbnailRole;
namespace C = DesignTokens::Colors;

class GroupLayerTest : public ::testing::Test
{
protected:
    // The expected texts are Chinese literals, so the UI language is fixed for the test. The call
    // hands back the earlier setting, which has to be kept and put back in TearDown, or later
    // tests would run in this language too.
    void SetUp() override
    {
        m_languages = KitLocalization::replaceUiLanguagesForTesting(QStringList{QStringLiteral("zh-Hans")});
    }
    void TearDown() override { KitLocalization::replaceUiLanguagesForTesting(m_languages); }

    // Layers hold a pointer to this driver, so they must not outlive the fixture; as locals of the
    // test body they are gone before it.
    ManualDriver manual;
    // Kept as a member so that the light look holds for the whole test body. A test that needs
    // another look nests its own scope inside, and the light one applies again when that ends.
    AppearanceScope light{Appearance::Light};

    // Sets the frame only. No record has been applied yet, so a test must apply one before it
    // looks at texts or chip layout.
    std::unique_ptr<GroupLayer> layer(const QRectF &frame = QRectF(0, 0, 400, 300))
    {
        auto group = std::make_unique<GroupLayer>(QStringLiteral("G1"), &manual.driver, fixedMeasurer());
        group->setGroupFrame(frame);
        return group;
    }
    static GroupRecord record(const QString &name, GroupRecord::Kind kind = GroupRecord::Kind::Plain)
    {
        GroupRecord group;
        group.id = QStringLiteral("G1");
        group.name = name;
        group.kind = kind;
        return group;
    }
    // Leaves out the two block inputs, the lane layout and the lane counts. It also serves for
    // block records where a test has no interest in lanes, so the kind is taken from the record
    // and not from this helper.
    static void applyPlain(GroupLayer &layer, const GroupRecord &group, int cards = 3, int pending = 0,
                           Role role = Role::None)
    {
        layer.apply(group, cards, pending, std::nullopt, std::nullopt, role);
    }

private:
    std::optional<QStringList> m_languages;
};

// Built without the helper, so not even a frame is set. The accessors for block chrome and
// collapsed face must still answer, with empty lists, before any record has arrived.
TEST_F(GroupLayerTest, NewLayerStartsBlank)
{
    const auto group = std::make_unique<GroupLayer>(QStringLiteral("G1"), &manual.driver, fixedMeasurer());
    EXPECT_FALSE(group->isFlow());
    EXPECT_FALSE(group->blockDescriptor());
    EXPECT_EQ(group->appearanceHost, nullptr);
    EXPECT_TRUE(group->collapsedThumbnailRefIds().isEmpty());
    EXPECT_EQ(group->collapsedThumbnailGeneration(), 0);
    for (const bool pending : group->collapsedThumbnailPending())
        EXPECT_FALSE(pending);
    EXPECT_FALSE(group->resizable());
    EXPECT_FALSE(group->selectedForResize());
    EXPECT_FALSE(group->dragging());
    EXPECT_FALSE(group->hovered());
    EXPECT_FALSE(group->highlighted());
    EXPECT_FALSE(group->isCollapsed());
    EXPECT_EQ(group->thumbnailRole(), Role::None);
    EXPECT_FALSE(group->groupColor());
    EXPECT_FALSE(group->hasDest());
    EXPECT_FALSE(group->hasTag());
    EXPECT_EQ(group->pendingMoveCount(), 0);
    EXPECT_EQ(group->currentAction(), GroupRecord::Action::Move);
    EXPECT_TRUE(group->flowChrome().lanes().empty());
    EXPECT_TRUE(group->flowCollapsedFace().columns().empty());
    EXPECT_FALSE(group->calendarRowTitle());
    EXPECT_DOUBLE_EQ(group->cornerRadius(), 16);
    EXPECT_EQ(group->backgroundColor(), C::regionFill().light());
}

TEST_F(GroupLayerTest, ChipShortensTitleAndDropsANarrowDestination)
{
    // Every character is 6 wide. W 162: room 138, title at most 97.2.
    struct Case
    {
        double width;
        QString name;
        QString dest;
        GroupRecord::Action action;
        double titleWidth;
        bool destShown;
        bool badgeShown;
    };
    // The first row's bracket adds up to 147.2, which is 9.2 more than the room of 138, so the
    // title gives way from 97.2 to 88. With the title "abc" the same sum is 68 and leaves 70 for a
    // destination; with ten characters it is 110 and leaves 28, and the destination is dropped. "→
    // x" is three characters, 18 wide and under the minimum of 24, so it is dropped even at width
    // 400. At width 120 the room is 96, which again leaves only 28, and the badge goes as well.
    const Case cases[] = {
        {162, QString(30, QLatin1Char('x')), QString(), GroupRecord::Action::Move, 97.2 - (9 + 97.2 + 6 + 6 + 6 + 23 - 138), false, false},
        {162, QStringLiteral("abc"), QStringLiteral("/d/longfoldername"), GroupRecord::Action::Move, 18, true, false},
        {162, QStringLiteral("abcdefghij"), QStringLiteral("/d/longfoldername"), GroupRecord::Action::Move, 60, false, false},
        {400, QStringLiteral("abc"), QStringLiteral("/d/photos"), GroupRecord::Action::CleanupSuggest, 18, true, true},
        {400, QStringLiteral("abc"), QStringLiteral("/d/x"), GroupRecord::Action::Move, 18, false, false},
        {120, QStringLiteral("abc"), QStringLiteral("/d/photos"), GroupRecord::Action::CleanupSuggest, 18, false, false},
    };
    for (const Case &c : cases) {
        const auto group = layer(QRectF(0, 0, c.width, 300));
        GroupRecord rec = record(c.name);
        rec.action = c.action;
        if (!c.dest.isEmpty())
            rec.suggestedDest = c.dest;
        applyPlain(*group, rec, 3);
        EXPECT_NEAR(group->titleLayer().frame.width(), c.titleWidth, 1e-9) << c.name.toStdString();
        EXPECT_EQ(!group->destLayer().hidden, c.destShown) << c.name.toStdString() << " " << c.width;
        EXPECT_EQ(!group->cleanupBadge().hidden, c.badgeShown) << c.name.toStdString() << " " << c.width;
        // The chip starts 12 from the left and must end 12 before the right edge, which is where
        // the room of 162 - 24 = 138 comes from. The small tolerance absorbs rounding in the
        // summed widths.
        EXPECT_LE(group->labelChip().frame.right(), c.width - 12 + 1e-9) << "the chip stays inside";
        EXPECT_EQ(group->labelChip().frame.top(), 10);
        EXPECT_EQ(group->labelChip().frame.height(), 25);
        if (c.destShown)
            EXPECT_GE(group->destLayer().frame.width(), 24);
    }
}

// Only an expanded plain group spells out its display style and automatic arrangement. The
// collapsed group and the calendar row both have autoArrange set and still show the bare number,
// so it is their form, not a missing setting, that shortens the text.
TEST_F(GroupLayerTest, CountTexts)
{
    GroupRecord plain = record(QStringLiteral("g"));
    plain.displayStyle = GroupRecord::DisplayStyle::Thumbnails;
    plain.autoArrange = true;
    EXPECT_EQ(GroupLayer::countText(12, plain), QStringLiteral("12 · 缩略图 · 自动排列"));
    plain.collapsed = true;
    EXPECT_EQ(GroupLayer::countText(12, plain), QStringLiteral("12"));
    EXPECT_EQ(GroupLayer::countText(4, record(QStringLiteral("b"), GroupRecord::Kind::Flow)), QStringLiteral("4"));
    GroupRecord row = record(QStringLiteral("r"));
    row.isCalendarRow = true;
    row.autoArrange = true;
    EXPECT_EQ(GroupLayer::countText(3, row), QStringLiteral("3"));
}

TEST_F(GroupLayerTest, DestinationTextAndColour)
{
    struct Case
    {
        GroupRecord::Action action;
        int pending;
        const char *text;
        bool warn;
    };
    // Keep wins over both the destination and the pending count. Only a Move with something
    // pending gets the warning colour; the cleanup row carries the same kind of pending text and
    // stays in the secondary colour.
    const Case cases[] = {
        {GroupRecord::Action::Move, 0, "→ 归档", false},
        {GroupRecord::Action::Move, 2, "→ 归档 · 2 待移动", true},
        {GroupRecord::Action::Keep, 2, "不移动", false},
        // One rule everywhere: a cleanup suggestion is never coloured as a pending move.
        {GroupRecord::Action::CleanupSuggest, 3, "→ 归档 · 3 待移动", false},
    };
    for (const Case &c : cases) {
        const auto group = layer(QRectF(0, 0, 600, 300));
        GroupRecord rec = record(QStringLiteral("g"));
        rec.action = c.action;
        // The trailing slash must not produce an empty name: the text shows the last folder, 归档.
        // The layer is 600 wide so that the destination is not dropped for lack of room.
        rec.suggestedDest = QStringLiteral("/home/u/归档/");
        applyPlain(*group, rec, 3, c.pending);
        EXPECT_EQ(group->destLayer().text, QString::fromUtf8(c.text));
        const QColor expected = c.warn ? C::warn().light() : C::textSecondary().light();
        EXPECT_EQ(group->destLayer().textColor, expected);
        // Collapsing the same layer moves the text into the status badge, which has to follow the
        // same colour rule as the chip.
        rec.collapsed = true;
        applyPlain(*group, rec, 3, c.pending);
        EXPECT_EQ(group->collapsedStatusBadge().textColor, expected);
        {
            // No record is applied inside this scope: refreshAppearance alone must resolve the
            // colours again, and it must remember whether the warning colour was chosen.
            AppearanceScope dark(Appearance::Dark);
            group->refreshAppearance();
            EXPECT_EQ(group->destLayer().textColor, c.warn ? C::warn().dark() : C::textSecondary().dark());
        }
    }
}

TEST_F(GroupLayerTest, CollapsedStatusBadgeAndHitRects)
{
    const auto group = layer(QRectF(0, 0, 162, 146));
    GroupRecord rec = record(QStringLiteral("g"));
    rec.collapsed = true;
    rec.suggestedDest = QStringLiteral("/d/Photos");
    applyPlain(*group, rec);
    EXPECT_EQ(group->collapsedStatusBadge().text, QStringLiteral("→ Photos"));
    EXPECT_FALSE(group->collapsedStatusBadge().hidden);
    EXPECT_TRUE(group->titleHitRect().isNull());
    EXPECT_EQ(group->destinationHitRect(), group->collapsedStatusBadge().frame);
    // The chevron's target covers the full height of the name bar: the bar starts at 108 in a face
    // that itself starts at 8, giving 116, and runs 30 down to the bottom edge at 146.
    EXPECT_EQ(group->disclosureHitRect(), QRectF(132, 116, 22, 30));

    // Without a destination a cleanup suggestion still fills the badge, but there is no folder
    // behind it, so the badge is no target for a click. A plain Move without a destination has
    // nothing to say, and its badge is hidden.
    rec.suggestedDest.reset();
    rec.action = GroupRecord::Action::CleanupSuggest;
    applyPlain(*group, rec);
    EXPECT_EQ(group->collapsedStatusBadge().text, QStringLiteral("可清理"));
    EXPECT_TRUE(group->destinationHitRect().isNull());

    rec.action = GroupRecord::Action::Move;
    applyPlain(*group, rec);
    EXPECT_TRUE(group->collapsedStatusBadge().hidden);
    EXPECT_TRUE(group->destinationHitRect().isNull());

    applyPlain(*group, rec, 3, 0, Role::ThumbnailStack);
    EXPECT_TRUE(group->disclosureHitRect().isNull()) << "a thumbnail stack has no chevron";

    rec.collapsed = false;
    rec.suggestedDest = QStringLiteral("/d/Photos");
    rec.action = GroupRecord::Action::CleanupSuggest;
    const auto wide = layer(QRectF(0, 0, 600, 300));
    applyPlain(*wide, rec);
    EXPECT_FALSE(wide->destLayer().hidden);
    EXPECT_TRUE(wide->destinationHitRect().isNull()) << "never for a cleanup suggestion";
    EXPECT_EQ(wide->titleHitRect(), wide->labelChip().frame);
    // The disclosure's frame is relative to the chip, whose corner lies at (12, 10), while hit
    // rects are in the layer's own coordinates; hence the shift.
    EXPECT_EQ(wide->disclosureHitRect(), wide->disclosure().frame.translated(12, 10));
}

// The top 8 of the 146 are left for the two sheets peeking out behind, so the face is 138 high and
// its name bar, measured within the face, starts at 138 - 30 = 108. The sheets are inset by 12 and
// 6 on each side. The last thumbnail ends at x = 150, 12 from the right edge, and at y = 100, 8
// above the bar.
TEST_F(GroupLayerTest, CollapsedChromeGeometryOfAPlainGroup)
{
    const auto group = layer(QRectF(0, 0, 162, 146));
    GroupRecord rec = record(QStringLiteral("g"));
    rec.collapsed = true;
    applyPlain(*group, rec, 12);
    EXPECT_EQ(group->collapsedFaceLayer().frame, QRectF(0, 8, 162, 138));
    EXPECT_EQ(group->collapsedNameBarLayer().frame, QRectF(0, 108, 162, 30));
    EXPECT_EQ(group->collapsedStackPeekLayers()[0].frame, QRectF(12, 0, 138, 60));
    EXPECT_EQ(group->collapsedStackPeekLayers()[1].frame, QRectF(6, 4, 150, 60));
    EXPECT_EQ(group->collapsedThumbnailSlots()[3].frame, QRectF(83, 56, 67, 44));
    // Count "12" is 12 wide, at least 20.
    EXPECT_EQ(group->collapsedCountLayer().frame, QRectF(112, 122.5, 20, 17));
    // Title and count sit on the middle of the name bar, 8 + 108 + 15 = 131 in the layer, which
    // for a height of 17 gives a top of 122.5. The title ends at 106, 6 before the count at 112,
    // and the count ends at 132, where the chevron's target begins.
    EXPECT_EQ(group->collapsedTitleLayer().frame, QRectF(9, 122.5, 97, 17));
    EXPECT_DOUBLE_EQ(group->cornerRadius(), 0);
    EXPECT_TRUE(group->labelChip().hidden);
    EXPECT_FALSE(group->collapsedChromeLayer().hidden);
}

TEST_F(GroupLayerTest, CollapsedCalendarBlockPassesAtMostSevenLanes)
{
    const auto group = layer(QRectF(0, 0, 162, 146));
    GroupRecord rec = record(QStringLiteral("日历"), GroupRecord::Kind::Calendar);
    rec.collapsed = true;
    // Ten lane counts go in and the first seven are kept in order; the rest are cut off, not added
    // up.
    group->apply(rec, 9, 0, std::nullopt, QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, Role::None);
    EXPECT_EQ(group->flowCollapsedFace().laneCounts(), (QList<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(group->flowCollapsedFace().calendarMode());
    EXPECT_FALSE(group->flowCollapsedFace().isHidden());
    EXPECT_TRUE(group->collapsedStackPeekLayers()[0].hidden);
    EXPECT_EQ(group->collapsedFaceLayer().frame, QRectF(0, 0, 162, 146)) << "blocks have no peek edge";
    EXPECT_FALSE(group->collapsedKindIcon().hidden);

    // The same layer now turns from a calendar block into a flow block. Two lanes are configured
    // and three columns appear: the first column is not one of the configured lanes, so lane a is
    // column 1 and lane b column 2. The colour "bad" cannot be parsed and falls back to the
    // tertiary text colour.
    GroupRecord flow = record(QStringLiteral("流程"), GroupRecord::Kind::Flow);
    flow.collapsed = true;
    flow.blockConfig = BlockConfig({{QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("#00FF00"), {}},
                                    {QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("bad"), {}}});
    group->apply(flow, 3, 0, std::nullopt, QList<int>{1, 1, 1}, Role::None);
    ASSERT_EQ(group->flowCollapsedFace().columns().size(), 3u);
    EXPECT_EQ(group->flowCollapsedFace().columns()[1].dot.background, QColor(0, 255, 0));
    EXPECT_EQ(group->flowCollapsedFace().columns()[2].dot.background, C::textTertiary().light());
}

// A block's chrome is made when a block first needs it: a plain group that becomes a flow block draws as one that was a
// flow block from the start, and one that becomes plain again as a group that never was one.
TEST_F(GroupLayerTest, APlainGroupThatBecomesABlockDrawsAsABlockFromTheStart)
{
    // The image is 40 larger each way than the 600 x 300 group, so marks drawn just past its right
    // or bottom edge are compared too.
    const auto render = [](const GroupLayer &group) { return renderedLayer(group, QSize(640, 340)); };
    GroupRecord plain = record(QStringLiteral("流程"));
    plain.x = 100;
    plain.y = 100;
    GroupRecord flow = plain;
    flow.kind = GroupRecord::Kind::Flow;
    flow.blockConfig = BlockConfig({{QStringLiteral("a"), QStringLiteral("A"), std::nullopt, std::nullopt}});
    FlowBlockLayout::Result result;
    // Lane frames are in canvas coordinates, like the record's x and y, not relative to the group.
    // The second lane starts where the first ends, 112 + 186 = 298.
    result.laneFrames = {QRectF(112, 150, 186, 220), QRectF(298, 150, 186, 220)};
    result.laneCounts = {0, 2};

    const auto fromStart = layer(QRectF(100, 100, 600, 300));
    fromStart->apply(flow, 2, 0, result, std::nullopt, Role::None);
    const auto neverBlock = layer(QRectF(100, 100, 600, 300));
    applyPlain(*neverBlock, plain, 2);

    const auto group = layer(QRectF(100, 100, 600, 300));
    applyPlain(*group, plain, 2);
    EXPECT_TRUE(render(*group) == render(*neverBlock));
    group->apply(flow, 2, 0, result, std::nullopt, Role::None);
    EXPECT_TRUE(render(*group) == render(*fromStart));
    // Guards the comparisons around it: if a block and a plain group rendered alike, the
    // equalities would hold without proving anything.
    EXPECT_FALSE(render(*group) == render(*neverBlock));
    applyPlain(*group, plain, 2);
    EXPECT_TRUE(render(*group) == render(*neverBlock));
}

TEST_F(GroupLayerTest, ExpandedFlowBlockShowsItsChromeAndKindChip)
{
    const auto group = layer(QRectF(100, 100, 600, 300));
    GroupRecord rec = record(QStringLiteral("流程"), GroupRecord::Kind::Flow);
    rec.x = 100;
    rec.y = 100;
    rec.blockConfig = BlockConfig({{QStringLiteral("a"), QStringLiteral("A"), std::nullopt, std::nullopt}});
    FlowBlockLayout::Result result;
    result.laneFrames = {QRectF(112, 150, 186, 220), QRectF(298, 150, 186, 220)};
    result.laneCounts = {0, 2};
    group->apply(rec, 2, 0, result, std::nullopt, Role::None);
    EXPECT_FALSE(group->flowChrome().isHidden());
    EXPECT_EQ(group->flowChrome().lanes().size(), 2u);
    // The chrome fills the group in the group's own coordinates, although group and lanes were
    // given at (100, 100) on the canvas.
    EXPECT_EQ(group->flowChrome().frame(), QRectF(0, 0, 600, 300));
    EXPECT_FALSE(group->flowKindIconTile().hidden);
    // The title starts at 33 to make way for the kind icon's tile in front of it.
    EXPECT_DOUBLE_EQ(group->titleLayer().frame.left(), 33);
    EXPECT_TRUE(group->flowKindIcon().image);
    EXPECT_FALSE(group->resizable());
    group->setHighlightedLane(1);
    EXPECT_EQ(group->flowChrome().highlightedLane(), 1);

    // The lane layout is still passed in, so it is the missing configuration alone that hides the
    // chrome. The highlighted lane has to be cleared with it, or it would come back with the next
    // lanes shown.
    rec.blockConfig.reset();
    group->apply(rec, 2, 0, result, std::nullopt, Role::None);
    EXPECT_TRUE(group->flowChrome().isHidden()) << "no configuration, no lanes";
    EXPECT_FALSE(group->flowChrome().highlightedLane());
}

// A calendar row is a single line with margins of 4: the icon spans 4 to 18, and after a gap of 4
// the title runs from 22 to 122 in a width of 126. Name and count share one text, and selection
// shows as a border on the title, never as resize handles.
TEST_F(GroupLayerTest, CalendarRowForm)
{
    const auto group = layer(QRectF(0, 0, 126, 28));
    GroupRecord rec = record(QStringLiteral("周报"));
    rec.isCalendarRow = true;
    applyPlain(*group, rec, 3);
    ASSERT_TRUE(group->calendarRowTitle());
    EXPECT_EQ(group->calendarRowTitle()->text, QStringLiteral("周报 · 3"));
    EXPECT_EQ(group->calendarRowTitle()->frame, QRectF(22, 4, 100, 20));
    EXPECT_EQ(group->calendarRowIcon()->frame, QRectF(4, 4, 14, 14));
    EXPECT_TRUE(group->calendarRowIcon()->image);
    EXPECT_TRUE(group->collapsedChromeLayer().hidden);
    group->setSelected(true);
    EXPECT_DOUBLE_EQ(group->calendarRowTitle()->borderWidth, 1.5);
    EXPECT_TRUE(group->resizeHandlesHidden());
}

TEST_F(GroupLayerTest, ResizeHandlesOnlyForASelectedResizablePlainGroup)
{
    struct Case
    {
        GroupRecord::Kind kind;
        bool collapsed;
        Role role;
        bool selected;
        bool shown;
    };
    // The first row meets every condition; each later row breaks one of them, by selection, kind,
    // collapsed state or thumbnail role, and that alone must hide the handles.
    const Case cases[] = {
        {GroupRecord::Kind::Plain, false, Role::None, true, true},
        {GroupRecord::Kind::Plain, false, Role::None, false, false},
        {GroupRecord::Kind::Flow, false, Role::None, true, false},
        {GroupRecord::Kind::Plain, true, Role::None, true, false},
        {GroupRecord::Kind::Plain, false, Role::ThumbnailGrid, true, false},
    };
    for (const Case &c : cases) {
        const auto group = layer(QRectF(0, 0, 200, 100));
        GroupRecord rec = record(QStringLiteral("g"), c.kind);
        rec.collapsed = c.collapsed;
        applyPlain(*group, rec, 1, 0, c.role);
        group->setSelected(c.selected);
        EXPECT_EQ(!group->resizeHandlesHidden(), c.shown);
    }
    const auto group = layer(QRectF(0, 0, 200, 100));
    applyPlain(*group, record(QStringLiteral("g")));
    group->setSelected(true);
    ASSERT_EQ(group->resizeHandleRects().size(), 8);
    // Handles are 8 x 8 and centred on points of the outline, so they reach 4 outside the group:
    // index 0 sits on the corner (0, 0) and index 4 on the opposite corner (200, 100).
    EXPECT_EQ(group->resizeHandleRects()[0], QRectF(-4, -4, 8, 8));
    EXPECT_EQ(group->resizeHandleRects()[4], QRectF(196, 96, 8, 8));
}

// The states are stacked one upon another on a single layer, so the order of the calls matters.
// The group's own colour is the base, hover takes over the border, and the highlight takes over
// the background while hover remains set.
TEST_F(GroupLayerTest, VisualStatePriorities)
{
    const auto group = layer();
    GroupRecord rec = record(QStringLiteral("g"));
    rec.color = QStringLiteral("#3366FF");
    applyPlain(*group, rec);
    QColor tint(0x33, 0x66, 0xFF);
    EXPECT_EQ(group->borderColor(), tint);
    EXPECT_DOUBLE_EQ(group->borderWidth(), 0);
    // The border check above needs the opaque colour and the background check below the same
    // colour at 20 %, so the alpha may only change between them.
    tint.setAlphaF(0.2f);
    EXPECT_EQ(group->backgroundColor(), tint);
    group->setHovered(true);
    EXPECT_EQ(group->borderColor(), C::accent().light());
    EXPECT_DOUBLE_EQ(group->borderWidth(), 1.5);
    group->setHighlighted(true, true);
    EXPECT_EQ(group->backgroundColor(), C::regionHoverFill().light());
    group->setHighlighted(false, false);
    EXPECT_TRUE(group->hasAnimation(QStringLiteral("backgroundColor"))) << "the highlight animates";
    group->setDragging(true, false);
    EXPECT_DOUBLE_EQ(group->shadowOpacity(), DesignTokens::Shadows::lifted.opacity(Appearance::Light));
    EXPECT_FALSE(group->hasAnimation(QStringLiteral("groupLift"))) << "only collapsed groups lift";
}

// Reduced motion takes away the scaling but not the shadow, so a dragged group still looks picked
// up. The shadow belongs to the face, which is why the group's own shadow opacity is 0 in both
// runs.
TEST_F(GroupLayerTest, CollapsedGroupLiftsUnlessMotionIsReduced)
{
    for (const bool reduce : {false, true}) {
        const auto group = layer(QRectF(0, 0, 162, 146));
        GroupRecord rec = record(QStringLiteral("g"));
        rec.collapsed = true;
        applyPlain(*group, rec);
        group->setDragging(true, reduce);
        EXPECT_EQ(group->hasAnimation(QStringLiteral("groupLift")), !reduce);
        EXPECT_EQ(group->shadowOffset(), QPointF(0, 10)) << "the face gets the lifted shadow either way";
        EXPECT_DOUBLE_EQ(group->shadowOpacity(), 0) << "a collapsed group's own shadow stays off";
        if (!reduce) {
            manual.clock->advance(1);
            manual.driver.tick();
            const QTransform lifted = group->presentationTransform();
            // (81, 73) is the middle of 162 x 146 and must stay put; scaling by 1.025 about the
            // origin would have moved x to 83.025. The model transform stays the identity because
            // the lift lives in the animation alone, and letting go removes it with no time
            // passing.
            EXPECT_NEAR(lifted.map(QPointF(81, 73)).x(), 81, 1e-9) << "scaled about the centre";
            EXPECT_NEAR(lifted.m11(), 1.025, 1e-12);
            EXPECT_TRUE(group->transform().isIdentity());
            group->setDragging(false, reduce);
            EXPECT_TRUE(group->presentationTransform().isIdentity());
        }
    }
}

TEST_F(GroupLayerTest, CollapseTransitionAddsAndCancelsBothFades)
{
    const auto group = layer();
    applyPlain(*group, record(QStringLiteral("g")));
    group->animateCollapseTransition();
    EXPECT_TRUE(group->hasAnimation(QStringLiteral("collapseEnvelopeFade")));
    // The clock moves without a tick, so the fade is worked out for the current time when it is
    // asked for. Reading the value needs the fade to be running, since the optional is taken
    // without a check.
    manual.clock->advance(0.15);
    const double fade = *group->presentationScalar(QStringLiteral("collapseChromeFade"));
    EXPECT_GT(fade, 0.5) << "ease-out runs ahead";
    EXPECT_LT(fade, 1);
    // One call has to end the fades of both the envelope and the chrome: the check is that no
    // animation at all is left.
    group->cancelCollapseTransition();
    EXPECT_FALSE(group->hasAnimations());
}

TEST_F(GroupLayerTest, CollapsedThumbnailAssignment)
{
    const auto group = layer(QRectF(0, 0, 162, 146));
    QList<FileRefRecord> refs;
    for (int i = 0; i < 5; ++i)
        refs.append(fileRef(QStringLiteral("R%1").arg(i), QStringLiteral("/p/%1.png").arg(i), FileType::Image));
    auto [generation, requests] = group->prepareCollapsedThumbnails(refs, {});
    EXPECT_EQ(generation, 1);
    ASSERT_EQ(requests.size(), 4) << "only the first four";
    EXPECT_EQ(requests[3].ref.id, QStringLiteral("R3"));
    EXPECT_EQ(requests[0].size, QSizeF(67, 44));

    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::green);
    // Slot 3 gets no image on purpose: it stays pending, and the steps below depend on that.
    for (int i = 0; i < 3; ++i)
        group->applyCollapsedThumbnail(image, i, 1, QStringLiteral("R%1").arg(i));
    EXPECT_TRUE(group->collapsedThumbnailPlaceholderHidden(0));

    // Slot 3 is still waiting, yet nothing is asked for again: its first request carries
    // generation 1, which is still current, so that delivery will be accepted.
    auto again = group->prepareCollapsedThumbnails(refs, {});
    EXPECT_EQ(again.first, 1) << "an unchanged assignment keeps its generation";
    EXPECT_TRUE(again.second.isEmpty());

    // Invalidating R1 raises the generation, which makes every delivery still under way out of
    // date. Slot 3 must therefore be requested again together with slot 1, while slots 0 and 2
    // keep their images.
    auto invalidated = group->prepareCollapsedThumbnails(refs, {QStringLiteral("R1")});
    EXPECT_EQ(invalidated.first, 2);
    ASSERT_EQ(invalidated.second.size(), 2) << "the invalidated slot and the one still pending";
    EXPECT_EQ(invalidated.second[0].slot, 1);
    EXPECT_EQ(invalidated.second[1].slot, 3);

    group->applyCollapsedThumbnail(image, 1, 1, QStringLiteral("R1"));
    EXPECT_TRUE(group->collapsedThumbnailPending()[1]) << "a delivery of an older generation is dropped";
    group->applyCollapsedThumbnail(image, 1, 2, QStringLiteral("R9"));
    EXPECT_TRUE(group->collapsedThumbnailPending()[1]) << "and one for another file";
    // A delivery without an image counts as an answer: the slot stops waiting, but its placeholder
    // is not hidden.
    group->applyCollapsedThumbnail(std::nullopt, 3, 2, QStringLiteral("R3"));
    EXPECT_FALSE(group->collapsedThumbnailPending()[3]);
    EXPECT_FALSE(group->collapsedThumbnailPlaceholderHidden(3)) << "no image: the placeholder stays";

    // R0 already has its image in slot 0, so nothing is requested, and slots without a file are
    // hidden.
    auto fewer = group->prepareCollapsedThumbnails(refs.mid(0, 1), {});
    EXPECT_TRUE(fewer.second.isEmpty());
    EXPECT_TRUE(group->collapsedThumbnailSlots()[2].hidden);
}

class DarkHost : public AppearanceHost
{
public:
    std::optional<Appearance> effectiveAppearance() const override { return Appearance::Dark; }
};

TEST_F(GroupLayerTest, ColoursResolveInTheHostsLook)
{
    // The layer is given the host's address, so the host is declared first and outlives it. It
    // must win over the light scope the fixture holds.
    DarkHost host;
    const auto group = layer();
    group->appearanceHost = &host;
    applyPlain(*group, record(QStringLiteral("g")));
    EXPECT_EQ(group->backgroundColor(), C::regionFill().dark());
}

// A group's collapsed face is made the first time it collapses (or shows member thumbnails). What it draws then is
// what a face kept from the start draws, whatever the group went through while expanded: a block's kind and its
// icon, a destination, hover and highlight, a new frame, a refreshed look, a host's look.
TEST_F(GroupLayerTest, AFaceMadeOnCollapsingDrawsAsOneKeptFromTheStart)
{
    struct Case
    {
        const char *name;
        GroupRecord::Kind kind;
        bool withDestination;
        Role role;
        bool darkHost;
    };
    const Case cases[] = {
        {"plain group with a destination", GroupRecord::Kind::Plain, true, Role::None, false},
        {"flow block", GroupRecord::Kind::Flow, false, Role::None, false},
        {"stacked thumbnails", GroupRecord::Kind::Plain, false, Role::ThumbnailStack, false},
        {"in a dark host", GroupRecord::Kind::Plain, true, Role::None, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DarkHost host;
        const auto late = layer();
        const auto early = layer();
        (void)early->collapsedChromeLayer(); // asking for a part makes the face at once
        EXPECT_TRUE(early->hasCollapsedFace());
        GroupRecord group = record(QStringLiteral("Photos"), c.kind);
        group.color = QStringLiteral("#FF8800");
        if (c.withDestination)
            group.suggestedDest = QStringLiteral("/archive/Photos");
        // Both layers go through the same calls in the same order, so the only difference between
        // them is when the face was made. Whatever is set here while expanded has to be remembered
        // by the late layer and handed to its face later.
        for (GroupLayer *each : {late.get(), early.get()}) {
            if (c.darkHost)
                each->appearanceHost = &host;
            applyPlain(*each, group, 7, 2, c.role);
            each->setHovered(true);
            each->setHighlighted(true, true);
            each->setGroupFrame(QRectF(0, 0, 420, 320));
            // As the canvas refreshes its layers: in the look it is drawn in.
            std::optional<AppearanceScope> look;
            if (c.darkHost)
                look.emplace(Appearance::Dark);
            each->refreshAppearance();
        }
        EXPECT_FALSE(late->hasCollapsedFace()) << "an expanded group makes no face";
        const QImage expandedLate = renderedLayer(*late, QSize(460, 360));
        EXPECT_EQ(expandedLate, renderedLayer(*early, QSize(460, 360))) << "a face not shown draws nothing";

        // Hover, highlight, frame and look are not set again after this. The late face can only
        // get them from what its group kept.
        group.collapsed = true;
        for (GroupLayer *each : {late.get(), early.get()})
            applyPlain(*each, group, 7, 2, c.role);
        EXPECT_TRUE(late->hasCollapsedFace());
        EXPECT_EQ(renderedLayer(*late, QSize(460, 360)), renderedLayer(*early, QSize(460, 360)));
        // Equal pictures do not show that the hidden parts and click targets agree, so these are
        // compared one by one.
        EXPECT_EQ(late->disclosureHitRect(), early->disclosureHitRect());
        EXPECT_EQ(late->destinationHitRect(), early->destinationHitRect());
        EXPECT_EQ(late->collapsedKindIcon().image.has_value(), early->collapsedKindIcon().image.has_value());
        EXPECT_EQ(late->collapsedStatusBadge().text, early->collapsedStatusBadge().text);
        EXPECT_EQ(late->collapsedHighlightOverlay().hidden, early->collapsedHighlightOverlay().hidden);
    }
}

TEST_F(GroupLayerTest, ZeroAndHugeSizesDoNotBreakTheLayout)
{
    // The name is 500 characters and the destination over 300, with a cleanup badge besides, so
    // all parts of the chip compete for room. At width 0 or -5 the room, width - 24, would be
    // negative; the bound is held at 0, and widths must not fall below it. At 1e7 doubles are
    // about 2e-9 apart, so the tolerance is wider than in the chip test.
    for (const QRectF &frame : {QRectF(0, 0, 0, 0), QRectF(0, 0, 1e7, 1e7), QRectF(0, 0, -5, 10)}) {
        const auto group = layer(frame);
        GroupRecord rec = record(QString(500, QChar(u'名')));
        rec.suggestedDest = QStringLiteral("/x/") + QString(300, QLatin1Char('d'));
        rec.action = GroupRecord::Action::CleanupSuggest;
        applyPlain(*group, rec);
        EXPECT_GE(group->titleLayer().frame.width(), 0);
        EXPECT_LE(group->labelChip().frame.width(), qMax(0.0, group->boundsSize().width() - 24) + 1e-6);
        rec.collapsed = true;
        applyPlain(*group, rec);
        EXPECT_GE(group->collapsedTitleLayer().frame.width(), 0);
    }
}

} // namespace
} // namespace zelvo
