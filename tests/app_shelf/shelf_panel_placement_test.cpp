/*
 * Checks the shelf panel's geometry as pure calculation, then the saved anchor and the decisions
 * per window system. Rectangles have y growing upwards, so `y` is the bottom edge and fraction 0
 * is the bottom of the visible frame; ShelfScreenSpace converts from and to Qt's downward y. An
 * anchor (edge, height fraction, optional screen) goes through frame() to become a rectangle, and
 * snap() turns a dragged rectangle back into an anchor. The same anchor is encoded as JSON and
 * kept by the position store in Preferences. Most checks are tables whose SCOPED_TRACE names the
 * failing row.
 */
#include "app/shelf/shelf_panel_placement.h"
#include "app/shelf/shelf_panel_position_store.h"
#include "app/shelf/shelf_window_platform.h"

#include "kit/base/preferences.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zelvo {
namespace {

using Edge = ShelfPanelAnchor::Edge;

ShelfRect rect(double x, double y, double w, double h)
{
    return {x, y, w, h, false};
}

// Without a screen the optional stays empty, so an expected anchor built this way is unequal to
// one that carries a screen ID, even with the same edge and fraction.
ShelfPanelAnchor anchor(Edge edge, double fraction, std::optional<quint32> screen = std::nullopt)
{
    return {edge, fraction, screen};
}

// A visible frame that does not start at the origin, so that min/max mix-ups show.
const ShelfRect kVisible = rect(100, 50, 1440, 875);

// The x is 14 in from the chosen edge: 100 + 14 = 114 on the left, 100 + 1440 - 14 - 232 = 1294 on
// the right. The fraction places the panel's centre, and the result is then held inside the frame.
// At fraction 1 the centre would be at 925 and the bottom at 775, so it is lowered to 925 - 300 =
// 625. For a panel 1000 high the upper limit, 925 - 1000 = -75, lies below the lower one, 50, and
// the lower one must win.
TEST(ShelfPanelPlacement, FrameTable)
{
    struct Case
    {
        const char *name;
        ShelfPanelAnchor anchor;
        ShelfSize size;
        ShelfRect visible;
        ShelfRect expected;
    };
    const Case cases[] = {
        {"right centred", anchor(Edge::Right, 0.5), {232, 300}, kVisible, rect(1540 - 14 - 232, 50 + 437.5 - 150, 232, 300)},
        {"left centred", anchor(Edge::Left, 0.5), {232, 300}, kVisible, rect(114, 337.5, 232, 300)},
        {"fraction below 0 is the bottom", anchor(Edge::Right, -0.2), {232, 300}, kVisible, rect(1294, 50, 232, 300)},
        {"fraction 0 is the bottom", anchor(Edge::Right, 0), {232, 300}, kVisible, rect(1294, 50, 232, 300)},
        {"fraction above 1 is the top", anchor(Edge::Right, 1.7), {232, 300}, kVisible, rect(1294, 925 - 300, 232, 300)},
        {"fraction 1 is the top", anchor(Edge::Left, 1), {232, 300}, kVisible, rect(114, 625, 232, 300)},
        {"not a number is the bottom", anchor(Edge::Left, std::nan("")), {232, 300}, kVisible, rect(114, 50, 232, 300)},
        {"taller than the frame sits at its bottom", anchor(Edge::Right, 0.9), {232, 1000}, kVisible,
         rect(1294, 50, 232, 1000)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Compared exactly, which works because the expected coordinates, such as 337.5, have
        // exact binary values. New rows with other fractions may need a tolerance.
        EXPECT_EQ(ShelfPanelPlacement::frame(c.anchor, c.size, c.visible), c.expected);
    }
}

// The edge is chosen by comparing the dragged x with the middle of the two snap positions, (114 +
// 1294) / 2 = 704, and a tie goes left. The fraction is the height of the panel's centre within
// the frame: 400 + 150 = 550, so (550 - 50) / 875 is about 0.571. A centre outside the frame is
// clamped to 0 or 1. In the flat frame 0.3 / 0.5 would give 0.6; the expected 0.3 shows that the
// divisor does not go below 1.
TEST(ShelfPanelPlacement, SnapTable)
{
    struct Case
    {
        const char *name;
        ShelfRect dragged;
        ShelfRect visible;
        Edge edge;
        double fraction;
    };
    // Snap positions of a 232-wide panel in kVisible: left x 114, right x 1294; the middle is 704.
    const Case cases[] = {
        {"nearer the left", rect(300, 400, 232, 300), kVisible, Edge::Left, (550.0 - 50) / 875},
        {"nearer the right", rect(1000, 400, 232, 300), kVisible, Edge::Right, (550.0 - 50) / 875},
        {"exact middle goes left", rect(704, 400, 232, 300), kVisible, Edge::Left, (550.0 - 50) / 875},
        {"a hair right of the middle goes right", rect(704.001, 400, 232, 300), kVisible, Edge::Right,
         (550.0 - 50) / 875},
        {"dragged below the screen", rect(1300, -500, 232, 300), kVisible, Edge::Right, 0},
        {"dragged above the screen", rect(1300, 2000, 232, 300), kVisible, Edge::Right, 1},
        // On a frame 0.5 high the fraction is the plain offset of the centre, clamped.
        {"flat frame, offset 0.3", rect(0, -149.7, 232, 300), rect(0, 0, 1000, 0.5), Edge::Left, 0.3},
        {"flat frame, offset 4", rect(0, -146, 232, 300), rect(0, 0, 1000, 0.5), Edge::Left, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ShelfPanelPlacement::Snapped snapped = ShelfPanelPlacement::snap(c.dragged, c.visible);
        EXPECT_EQ(snapped.anchor.edge, c.edge);
        // A tolerance is needed here: -149.7 + 150 does not give exactly 0.3 in floating point.
        EXPECT_NEAR(snapped.anchor.verticalFraction, c.fraction, 1e-9);
        // snap() knows only rectangles, so the anchor it returns names no screen.
        EXPECT_FALSE(snapped.anchor.screenID);
        // The snapped frame has to be the one frame() gives for the snapped anchor, or the panel
        // would jump when it is next placed from that anchor.
        EXPECT_EQ(snapped.frame,
                  ShelfPanelPlacement::frame(snapped.anchor, {c.dragged.width, c.dragged.height}, c.visible));
    }
}

// A round trip in numbers: the centre is 333 + 200 = 533, the fraction (533 - 50) / 875 = 0.552,
// and placing it again gives 50 + 483 - 200 = 333. The x changes from 1200 to 1294, since 1200 is
// right of the middle, but the height on the screen must survive exactly.
TEST(ShelfPanelPlacement, SnapThenPlaceKeepsTheSnappedFrame)
{
    const ShelfPanelPlacement::Snapped snapped = ShelfPanelPlacement::snap(rect(1200, 333, 232, 400), kVisible);
    EXPECT_EQ(ShelfPanelPlacement::frame(snapped.anchor, {232, 400}, kVisible), snapped.frame);
    EXPECT_EQ(snapped.frame.y, 333);
}

TEST(ShelfPanelPlacement, DefaultFrame)
{
    EXPECT_EQ(ShelfPanelPlacement::defaultFrame({232, 144}, kVisible), rect(1294, 50 + 437.5 - 72, 232, 144));
    // Taller than the visible frame: the bottom is kept.
    EXPECT_EQ(ShelfPanelPlacement::defaultFrame({232, 1000}, kVisible), rect(1294, 50, 232, 1000));
    // Without an anchor the default equals the frame of a right anchor at one half.
    EXPECT_EQ(ShelfPanelPlacement::defaultFrame({232, 300}, kVisible),
              ShelfPanelPlacement::frame(anchor(Edge::Right, 0.5), {232, 300}, kVisible));
}

// The heights add up from 36, 52 for each file, 28 for each header and 8 around the rows, plus 40
// when the third argument is true. One file gives 36 + 52 + 8 = 96, seven give 408, and seven with
// a header would give 436 but stop at the cap of 420. An empty shelf does not follow the row sum:
// it is 144 high, or 36 + 40 = 76 with the third argument true.
TEST(ShelfPanelPlacement, PanelContentSizeTable)
{
    struct Case
    {
        int files;
        int headers;
        bool hint;
        double height;
    };
    const Case cases[] = {
        {0, 0, false, 144}, {0, 0, true, 76},        {1, 0, false, 96},   {2, 1, true, 76 + 104 + 28 + 8},
        {3, 0, false, 200}, {20, 0, false, 420},     {7, 0, false, 408}, {7, 1, false, 420},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.files << " files, " << c.headers << " headers, hint " << c.hint);
        EXPECT_EQ(ShelfPanelPlacement::panelContentSize(c.files, c.headers, c.hint), (ShelfSize{232, c.height}));
    }
}

// The zone is 24 by 120 and touches the screen edge, without the panel's gap of 14: on the right x
// is 1540 - 24 = 1516. It is centred on the anchor's fraction and clamped like the panel, so
// fraction 1 gives 925 - 120 = 805. A frame smaller than the zone cuts it down to its own width or
// height, and a frame without width gives the null rectangle rather than a zone of width 0.
TEST(ShelfCanvasDragTarget, HiddenZoneTable)
{
    struct Case
    {
        const char *name;
        std::optional<ShelfPanelAnchor> anchor;
        ShelfRect visible;
        ShelfRect expected;
    };
    const Case cases[] = {
        {"no anchor: right edge, centred", std::nullopt, kVisible, rect(1540 - 24, 50 + 437.5 - 60, 24, 120)},
        {"left anchor at the top", anchor(Edge::Left, 1), kVisible, rect(100, 925 - 120, 24, 120)},
        {"right anchor below the bottom", anchor(Edge::Right, -3), kVisible, rect(1516, 50, 24, 120)},
        {"narrow frame", std::nullopt, rect(0, 0, 20, 875), rect(0, 377.5, 20, 120)},
        {"low frame", anchor(Edge::Left, 0.5), rect(0, 0, 500, 80), rect(0, 0, 24, 80)},
        {"empty frame", std::nullopt, rect(0, 0, 0, 875), ShelfRect::nullRect()},
        {"null frame", anchor(Edge::Left, 0.5), ShelfRect::nullRect(), ShelfRect::nullRect()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShelfCanvasDragTarget::hiddenZone(c.anchor, c.visible), c.expected);
    }
}

TEST(ShelfScreenSpace, ConvertsFromQtOnceAndBack)
{
    // A 1920×1080 primary screen: Qt's (100, 30, 232, 300) is 30 below its top, so its bottom is 750 above the
    // screen's bottom.
    const ShelfScreenSpace space(1080);
    // The flip has to take the height into account, since `y` changes from the top edge to the
    // bottom one: 1080 - (30 + 300) = 750. The way back is the same sum, 1080 - 750 - 300 = 30.
    EXPECT_EQ(space.fromQt(QRectF(100, 30, 232, 300)), rect(100, 750, 232, 300));
    EXPECT_EQ(space.toQt(rect(100, 750, 232, 300)), QRectF(100, 30, 232, 300));
    EXPECT_EQ(space.pointFromQt({5, 0}), QPointF(5, 1080));
    // Null stays null in both directions. Flipped like other rectangles, an empty one would land
    // at y 1080 and look like a real position.
    EXPECT_TRUE(space.fromQt(QRectF()).isNull());
    EXPECT_TRUE(space.toQt(ShelfRect::nullRect()).isNull());
    // A panel at the top of the screen has its anchor fraction near 1, as in the placement space.
    const ShelfRect visible = space.fromQt(QRectF(0, 0, 1920, 1080));
    // Qt's y 0 becomes 1080 - 300 = 780, so the centre is at 930 and the fraction 930 / 1080,
    // about 0.861. Even flush with the top it stays below 1, because it measures the centre.
    const auto snapped = ShelfPanelPlacement::snap(space.fromQt(QRectF(1600, 0, 232, 300)), visible);
    EXPECT_EQ(snapped.anchor.edge, Edge::Right);
    EXPECT_NEAR(snapped.anchor.verticalFraction, (1080.0 - 150) / 1080, 1e-9);
}

// Decoding is all or nothing: a missing edge or fraction, an unknown edge, a wrong type or a
// screen ID outside 0 to 4294967295 rejects the whole anchor instead of dropping one field. Only
// the screen is optional, and an explicit null counts as absent. Key order does not matter.
TEST(ShelfPanelAnchor, DecodeTable)
{
    struct Case
    {
        const char *data;
        std::optional<ShelfPanelAnchor> expected;
    };
    const Case cases[] = {
        {R"({"edge":"left","verticalFraction":0.25,"screenID":7})", anchor(Edge::Left, 0.25, 7u)},
        {R"({"edge":"right","verticalFraction":1})", anchor(Edge::Right, 1)},
        {R"({"verticalFraction":0.3,"edge":"right","screenID":4294967295})", anchor(Edge::Right, 0.3, 4294967295u)},
        {R"({"edge":"right","verticalFraction":0.3,"screenID":null})", anchor(Edge::Right, 0.3)},
        {R"({"edge":"right"})", std::nullopt},
        {R"({"verticalFraction":0.5})", std::nullopt},
        {R"({"edge":"top","verticalFraction":0.5})", std::nullopt},
        {R"({"edge":"left","verticalFraction":"0.5"})", std::nullopt},
        {R"({"edge":"left","verticalFraction":0.5,"screenID":4294967296})", std::nullopt},
        {R"({"edge":"left","verticalFraction":0.5,"screenID":-1})", std::nullopt},
        {R"(["left",0.5])", std::nullopt},
        {"not json", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.data);
        EXPECT_EQ(ShelfPanelAnchor::decoded(QByteArray(c.data)), c.expected);
    }
}

// The bytes are compared, so key order is part of the expectation. An absent screen leaves its key
// out instead of writing null. JSON has no infinity or NaN, so such a fraction yields no bytes at
// all.
TEST(ShelfPanelAnchor, EncodesInOrderAndLeavesOutAMissingScreen)
{
    EXPECT_EQ(anchor(Edge::Left, 0.25, 7u).encoded(),
              QByteArray(R"({"edge":"left","verticalFraction":0.25,"screenID":7})"));
    EXPECT_EQ(anchor(Edge::Right, 0.5).encoded(), QByteArray(R"({"edge":"right","verticalFraction":0.5})"));
    EXPECT_FALSE(anchor(Edge::Right, std::numeric_limits<double>::infinity()).encoded());
    EXPECT_FALSE(anchor(Edge::Right, std::nan("")).encoded());
}

TEST(ShelfScreenIdentity, IsFnv1aOfNameAndSerial)
{
    // FNV-1a of the empty input is the offset basis; of "a" a published vector.
    EXPECT_EQ(ShelfScreenIdentity::screenID({}, {}), 0x050c5d1fu); // the basis after one NUL byte
    // The NUL byte between name and serial keeps these two apart; simply joined, both would hash
    // "abc".
    EXPECT_NE(ShelfScreenIdentity::screenID(QStringLiteral("ab"), QStringLiteral("c")),
              ShelfScreenIdentity::screenID(QStringLiteral("a"), QStringLiteral("bc")));
    // The ID is stored with the anchor, so the same name and serial must give the same number each
    // time.
    EXPECT_EQ(ShelfScreenIdentity::screenID(QStringLiteral("HDMI-1"), QStringLiteral("X1")),
              ShelfScreenIdentity::screenID(QStringLiteral("HDMI-1"), QStringLiteral("X1")));
}

// The members build on each other in declaration order: the directory, the preferences file in it,
// the store over those preferences. They are destroyed in reverse, so the directory goes last.
class ShelfPanelPositionStoreTest : public testing::Test
{
protected:
    test::TempDir dir;
    Preferences defaults{dir.filePath(QStringLiteral("prefs.conf"))};
    ShelfPanelPositionStore store{defaults};
};

TEST_F(ShelfPanelPositionStoreTest, SavesAndLoadsAcrossStores)
{
    EXPECT_FALSE(store.load());
    store.save(anchor(Edge::Left, 0.75, 42u));
    // The second Preferences reads the same path, so the value is synced out before it is opened.
    defaults.sync();
    Preferences reopened(dir.filePath(QStringLiteral("prefs.conf")));
    EXPECT_EQ(ShelfPanelPositionStore(reopened).load(), anchor(Edge::Left, 0.75, 42u));
    // Saving replaces the whole anchor: screen 42 from the first save must not linger in one saved
    // without a screen.
    store.save(anchor(Edge::Right, 0.1));
    EXPECT_EQ(store.load(), anchor(Edge::Right, 0.1));
}

// load() reports a value it cannot decode as no anchor and does not erase or rewrite it. The
// sample lacks its fraction, which is enough to reject it.
TEST_F(ShelfPanelPositionStoreTest, UndecodableValueLoadsAsNothingAndStays)
{
    const QString key = QString::fromLatin1(ShelfPanelPositionStore::anchorKey);
    defaults.setValue(key, QByteArray(R"({"edge":"left"})"));
    EXPECT_FALSE(store.load());
    EXPECT_EQ(defaults.value(key).toByteArray(), QByteArray(R"({"edge":"left"})"));
    // The panel then opens where it opens without an anchor.
    EXPECT_EQ(ShelfPanelPlacement::frame(store.load().value_or(ShelfPanelAnchor{}), {232, 144}, kVisible),
              ShelfPanelPlacement::defaultFrame({232, 144}, kVisible));
}

// A NaN fraction has no encoding, so save() must leave the stored anchor alone rather than clear
// it or write an empty value.
TEST_F(ShelfPanelPositionStoreTest, UnencodableAnchorKeepsTheOldValue)
{
    store.save(anchor(Edge::Left, 0.2));
    store.save(anchor(Edge::Right, std::nan("")));
    EXPECT_EQ(store.load(), anchor(Edge::Left, 0.2));
}

// Wayland gives a client no way to place its own top-level windows, so whatever depends on the
// panel's position is off there, while on xcb it is on. The second argument shows up in
// drawsShadowWindow: on xcb that flag follows it.
TEST(ShelfWindowPlatform, WaylandDecisions)
{
    const ShelfWindowPlatform wayland = ShelfWindowPlatform::forPlatform(QStringLiteral("wayland"), true);
    EXPECT_FALSE(wayland.placesPanel);
    EXPECT_FALSE(wayland.snapsPanel);
    EXPECT_FALSE(wayland.hasHiddenDropZone);
    EXPECT_FALSE(wayland.revealsForGlobalDrags);
    EXPECT_TRUE(wayland.previewIsTransient);
    EXPECT_TRUE(wayland.drawsShadowWindow);
    // The platform name has variants, and "wayland-egl" must lead to the same decisions as
    // "wayland".
    EXPECT_EQ(ShelfWindowPlatform::forPlatform(QStringLiteral("wayland-egl"), true), wayland);

    const ShelfWindowPlatform x11 = ShelfWindowPlatform::forPlatform(QStringLiteral("xcb"), false);
    EXPECT_TRUE(x11.placesPanel && x11.snapsPanel && x11.hasHiddenDropZone && x11.revealsForGlobalDrags);
    EXPECT_FALSE(x11.previewIsTransient);
    EXPECT_FALSE(x11.drawsShadowWindow);
    EXPECT_TRUE(ShelfWindowPlatform::forPlatform(QStringLiteral("xcb"), true).drawsShadowWindow);
}

} // namespace
} // namespace zelvo
