// The width of the scene actions and the section's row of controls.

#include "app/chrome/control_island_scene_layout.h"
#include "app/chrome/island_icon_button.h"
#include "app/chrome/island_menu_button.h"
#include "app/chrome/scene_action_section.h"
#include "app/chrome/scene_primary_button.h"
#include "kit/canvas_interaction/canvas_action_menu.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/vocabulary/design_tokens.h"
#include "tests/app/chrome/chrome_space_fixture.h"

#include <QMenu>

namespace zelvo {
namespace {

using Slot = ControlIslandSceneLayout::Slot;

// Every character 7 wide, every symbol 14: widths that do not depend on the installed fonts.
ControlIslandSceneLayout::Measurer fixedMeasurer()
{
    // The first function measures text and the second symbols. QString::size() counts UTF-16 code
    // units, so "abcd" is 28 wide whatever font is passed.
    return {[](const QString &text, const QFont &) { return 7.0 * text.size(); },
            [](const QString &, const QFont &) { return 14.0; }};
}

// Passes lists of scenes to sectionWidth() with the fixed measurer. The result is the width of the
// widest scene, but not less than 200, so a short or empty scene does not shrink the section.
TEST(ControlIslandSceneLayout, SceneWidthsFromTheirSlots)
{
    // `scenes` is a list of scenes and each scene a list of slots: `{}` is no scene at all, `{{}}`
    // one scene without slots.
    struct Case
    {
        const char *name;
        QList<ControlIslandSceneLayout::Scene> scenes;
        qreal width;
    };
    // Slots in a scene add up with a gap of 4 between neighbours. Primary and icons make 70 + 28 +
    // 28 + 2 * 4 = 134, and the gap of the primary's own icon and text is the third one; that
    // stays under 200. In the last case the first scene is 252 wide and the second 259 + 4 + 33 =
    // 296, so 296 is expected.
    const Case cases[] = {
        {"no scenes", {}, 200},
        {"an empty scene", {{}}, 200},
        // 14 + 12 + 4 + 4 * 7 + 12 = 70; icons 28; three gaps of 4.
        {"primary and icons", {{Slot::primary("wand.and.stars", "abcd"), Slot::iconOnly("a"), Slot::iconOnly("b")}},
         200},
        {"wide primary", {{Slot::primary("x", QString(30, u'a')), Slot::iconOnly("a")}}, 14 + 12 + 4 + 210 + 12 + 4 + 28},
        // A badge of one digit is 14 + 4 + 7 + 8 = 33; of five digits 61.
        {"badges", {{Slot::badged("t", 1)}, {Slot::badged("t", 12345), Slot::iconOnly("a")}}, 200},
        {"widest wins",
         {{Slot::primary("x", QString(30, u'a'))}, {Slot::primary("x", QString(31, u'a')), Slot::badged("t", 9)}},
         14 + 12 + 4 + 217 + 12 + 4 + 33},
    };
    // Comparing qreal values exactly works here because every term is a whole number; a measurer
    // with fractional widths would need a tolerance.
    for (const Case &c : cases)
        EXPECT_EQ(ControlIslandSceneLayout::sectionWidth(c.scenes, fixedMeasurer()), c.width) << c.name;
}

// Compares the representative scenes for zero and for three loose cards. The count decides whether
// a slot carries a badge, not how many slots the first scene has.
TEST(ControlIslandSceneLayout, RelocationIsBadgedOnlyOnACanvasWithLooseCards)
{
    // Flattens the scenes and keeps the badged slots, so the checks below do not depend on which
    // scene holds one.
    const auto badgedSlots = [](const QList<ControlIslandSceneLayout::Scene> &scenes) {
        QList<Slot> found;
        for (const auto &scene : scenes)
            for (const Slot &slot : scene)
                if (slot.kind == Slot::Kind::Badged)
                    found.append(slot);
        return found;
    };
    const QList<ControlIslandSceneLayout::Scene> none = ControlIslandSceneLayout::representativeScenes(0);
    ASSERT_EQ(none.size(), 4);
    EXPECT_TRUE(badgedSlots(none).isEmpty());
    const QList<ControlIslandSceneLayout::Scene> three = ControlIslandSceneLayout::representativeScenes(3);
    // Stops the test on a wrong size, because first() must not be called on an empty list.
    ASSERT_EQ(badgedSlots(three).size(), 1);
    EXPECT_EQ(badgedSlots(three).first().count, 3);
    EXPECT_EQ(badgedSlots(three).first().icon, QStringLiteral("tray.and.arrow.down"));
    // The slot is present in both cases and merely lacks the badge at zero, so the two first
    // scenes are equally long.
    EXPECT_EQ(three.first().size(), none.first().size());
}

// The cache holds one pair, the loose card count and the width computed for it. The test asks with
// different targets and then changes the snapshot to see when the pair is replaced.
TEST(ControlIslandSceneLayout, TheCacheFollowsTheLooseCardCountOnly)
{
    // The cache is static and outlives a test, so a pair left by an earlier one has to go first.
    ControlIslandSceneLayout::resetCache();
    CanvasSnapshot snapshot;
    for (int i = 0; i < 2; ++i) {
        CardRecord card;
        card.id = QStringLiteral("c%1").arg(i);
        snapshot.cards.append(card);
    }
    // A card with a group is not loose: the snapshot now holds three cards, but the count taken
    // from it must be 2.
    CardRecord grouped;
    grouped.id = QStringLiteral("g1");
    grouped.groupId = QStringLiteral("group");
    snapshot.cards.append(grouped);

    // The third argument is the loose card count that a canvas target carries itself; it matches
    // the two ungrouped cards above.
    const qreal onCanvas = ControlIslandSceneLayout::sectionWidth(CanvasMenuTarget::canvas(1, false, 2, 3), snapshot);
    ASSERT_EQ(ControlIslandSceneLayout::cached(), std::optional(std::pair(2, onCanvas)));
    // No measurer is passed, so real fonts decide the width and only the lower bound can be
    // stated.
    EXPECT_GE(onCanvas, 200);
    // A card target counts the snapshot's loose cards: still 2, so the width is the cached one.
    const CanvasMenuTarget card = CanvasMenuTarget::singleCard(QStringLiteral("c0"), true, true, false, true);
    EXPECT_EQ(ControlIslandSceneLayout::sectionWidth(card, snapshot), onCanvas);
    CardRecord third;
    third.id = QStringLiteral("c2");
    snapshot.cards.append(third);
    // The target is the same as before and only the snapshot has grown. The key is compared, not
    // the width, because a badge of 3 may be just as wide as one of 2.
    ControlIslandSceneLayout::sectionWidth(card, snapshot);
    EXPECT_EQ(ControlIslandSceneLayout::cached()->first, 3);
}

// A width of 14 means the body font's size rounds up to 13. An unknown symbol gets the same width,
// so the result does not depend on the symbol being found.
TEST(ControlIslandSceneLayout, SymbolWidthIsTheFontSizeRoundedUpPlusOne)
{
    EXPECT_EQ(ControlIslandSceneLayout::symbolWidth(QStringLiteral("link"), DesignTokens::Fonts::body()), 14);
    EXPECT_EQ(ControlIslandSceneLayout::symbolWidth(QStringLiteral("no.such.symbol"), DesignTokens::Fonts::body()), 14);
}

class SceneActionSectionTest : public test::ChromeSpaceFixture
{
protected:
    // The kind's name doubles as the title, which lets a test tell the title from the text of the
    // placement. Passing std::nullopt for `island` makes a descriptor without a placement.
    static CanvasActionDescriptor descriptor(CanvasActionKind kind, std::optional<IslandPlacement> island,
                                             bool enabled = true)
    {
        CanvasActionDescriptor d;
        d.kind = kind;
        d.title = canvasActionKindName(kind);
        d.enabled = enabled;
        d.island = std::move(island);
        return d;
    }
    // Finds a control by its object name in the current row. The result is null when the name is
    // absent or the control is of another class, so a non-null check also proves the type. Call
    // setScene() first, since the row is dereferenced.
    template<typename T>
    T *control(SceneActionSection &section, CanvasActionKind kind)
    {
        return section.row()->findChild<T *>(QStringLiteral("controlIsland.scene.") + canvasActionKindName(kind));
    }
};

// Two different cards are the same kind of scene, so the row widget survives the change; going
// from a card to a group puts a new row in its place.
TEST_F(SceneActionSectionTest, SameKindKeepsTheRowAnotherKindReplacesIt)
{
    SceneActionSection section;
    const CanvasMenuTarget first = CanvasMenuTarget::singleCard(QStringLiteral("a"), true, true, false, true);
    const CanvasMenuTarget second = CanvasMenuTarget::singleCard(QStringLiteral("b"), true, true, false, true);
    const QList<CanvasActionDescriptor> actions{
        descriptor(CanvasActionKind::Compare, IslandPlacement::light(0, QStringLiteral("rectangle.on.rectangle")))};
    section.setScene(first, actions, 240, m_coordinator);
    // Kept only to compare addresses; it must not be dereferenced once the scene has changed kind.
    QWidget *row = section.row();
    ASSERT_TRUE(row);
    EXPECT_EQ(section.sizeHint().width(), 240);
    section.setScene(second, actions, 240, m_coordinator);
    EXPECT_EQ(section.row(), row);
    section.setScene(CanvasMenuTarget::group(QStringLiteral("g"), 1, std::nullopt, GroupRecord::Action::Move, {}),
                     actions, 240, m_coordinator);
    EXPECT_NE(section.row(), row);
    EXPECT_EQ(section.kind(), SceneActionSection::SceneKind::Group);
    // Reduced motion shortens the fade from 150 to 100 milliseconds and does not remove it.
    // Switching back shows that the setting can be undone.
    section.setReduceMotion(true);
    EXPECT_EQ(section.fadeMilliseconds(), 100);
    section.setReduceMotion(false);
    EXPECT_EQ(section.fadeMilliseconds(), 150);
}

TEST_F(SceneActionSectionTest, EmptySceneIsStillTheFullWidth)
{
    SceneActionSection section;
    section.setScene(CanvasMenuTarget::spatialSelection(), {}, 200, m_coordinator);
    EXPECT_EQ(section.sizeHint(), QSize(200, 28));
}

TEST_F(SceneActionSectionTest, ControlsFollowTheDescriptors)
{
    SceneActionSection section;
    // Two descriptors have a light placement yet become different controls, a menu button and an
    // icon button, so the kind matters as well as the placement.
    const QList<CanvasActionDescriptor> actions{
        descriptor(CanvasActionKind::Organize, IslandPlacement::primary(0, QStringLiteral("wand.and.stars"),
                                                                        QStringLiteral("整理"))),
        descriptor(CanvasActionKind::PartitionSelection, IslandPlacement::light(1, QStringLiteral("square.grid.2x2"))),
        descriptor(CanvasActionKind::Relocate, IslandPlacement::light(2, QStringLiteral("tray.and.arrow.down"))),
        descriptor(CanvasActionKind::Compare, std::nullopt, false),
    };
    section.setScene(CanvasMenuTarget::canvas(1, false, 5, 7), actions, 200, m_coordinator);
    auto *primary = control<ScenePrimaryButton>(section, CanvasActionKind::Organize);
    ASSERT_TRUE(primary);
    EXPECT_EQ(primary->text(), QStringLiteral("整理"));
    // The visible text comes from the placement, the accessible name from the descriptor's title.
    EXPECT_EQ(primary->accessibleName(), canvasActionKindName(CanvasActionKind::Organize));
    ASSERT_TRUE(control<IslandMenuButton>(section, CanvasActionKind::PartitionSelection));
    auto *relocate = control<IslandIconButton>(section, CanvasActionKind::Relocate);
    ASSERT_TRUE(relocate);
    // The badge is the loose card count, 5, and not the 7 passed after it.
    EXPECT_EQ(relocate->config().badge, std::optional<qint64>(5));
    // A descriptor without a placement still gets a control, with the "ellipsis" symbol in place
    // of an icon of its own.
    auto *bare = control<IslandIconButton>(section, CanvasActionKind::Compare);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->config().systemImage, QStringLiteral("ellipsis"));
    EXPECT_FALSE(bare->isEnabled());
    EXPECT_EQ(bare->sizeHint(), QSize(28, 28));

    // No badge off the whole canvas, nor with no loose cards.
    section.setScene(CanvasMenuTarget::canvas(1, false, 0, 7), actions, 200, m_coordinator);
    EXPECT_EQ(control<IslandIconButton>(section, CanvasActionKind::Relocate)->config().badge, std::nullopt);
}

TEST_F(SceneActionSectionTest, RuleMenusListTheThreeDimensionsAndADisabledOneOpensNothing)
{
    QStringList titles;
    int shown = 0;
    // Takes the place of opening the menu, so the test can read the entries without a popup
    // waiting for input. The earlier runner is returned and kept for the end.
    const IslandMenuButton::MenuRunner previous = IslandMenuButton::setMenuRunner([&](QMenu &menu, const QPoint &) {
        ++shown;
        titles.clear();
        for (QAction *action : menu.actions()) {
            titles.append(action->text());
            EXPECT_TRUE(action->isEnabled());
        }
    });
    QWidget window;
    auto *section = new SceneActionSection(&window);
    section->setScene(CanvasMenuTarget::group(QStringLiteral("g"), 2, std::nullopt, GroupRecord::Action::Move, {}),
                      {descriptor(CanvasActionKind::SubdividePartition,
                                  IslandPlacement::light(1, QStringLiteral("square.split.2x2")))},
                      200, m_coordinator);
    window.show();
    auto *button = control<IslandMenuButton>(*section, CanvasActionKind::SubdividePartition);
    ASSERT_TRUE(button);
    button->present();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(titles, (QStringList{QStringLiteral("按类型"), QStringLiteral("按扩展名"), QStringLiteral("按修改日期")}));
    section->setScene(CanvasMenuTarget::group(QStringLiteral("g"), 2, std::nullopt, GroupRecord::Action::Move, {}),
                      {descriptor(CanvasActionKind::SubdividePartition,
                                  IslandPlacement::light(1, QStringLiteral("square.split.2x2")), false)},
                      200, m_coordinator);
    // The button is looked up again after setScene(). Presenting a disabled one must not reach the
    // runner, so the count stays at 1.
    control<IslandMenuButton>(*section, CanvasActionKind::SubdividePartition)->present();
    EXPECT_EQ(shown, 1);
    // The runner refers to local variables of this test and must not outlive them.
    IslandMenuButton::setMenuRunner(previous);
}

} // namespace
} // namespace zelvo
