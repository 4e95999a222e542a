// The island control surface, the icon button and the menu button with the menus they build.

#include "app/chrome/island_icon_button.h"
#include "app/chrome/island_menu_button.h"
#include "kit/vocabulary/design_tokens.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"

#include <QAccessible>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

#include <memory>

namespace zelvo {
namespace {

namespace Colors = DesignTokens::Colors;

// Checks the island controls at three levels: the surface value that turns active, hovering and
// disabled into colours and a frame size, the icon button that derives such a surface from its
// config and the pointer, and the menu button that builds a QMenu from a list of items. Tests that
// open menus first install a MenuRecorder, which swaps the static menu runner for one that notes
// the call and returns, so no popup blocks the test. That runner is shared by the menu buttons, so
// the recorder puts the former one back when it goes out of scope. Buttons that are clicked or
// present a menu sit in a window that is shown first.
TEST(IslandControlSurface, ColourAndFillFollowTheState)
{
    struct Case
    {
        bool active;
        bool hovering;
        bool disabled;
        QColor foreground;
        // nullopt means there is no fill at all, which does not compare equal to a transparent
        // colour.
        std::optional<QColor> fill;
    };
    const Appearance light = Appearance::Light;
    // Built from the token and the surface's own opacity constant, so the expected colour follows
    // a change to either.
    QColor fadedTertiary = Colors::textTertiary().light();
    fadedTertiary.setAlphaF(IslandControlSurface::disabledOpacity);
    const Case cases[] = {
        {false, false, false, Colors::textSecondary().light(), std::nullopt},
        {false, true, false, Colors::textSecondary().light(), Colors::regionFill().light()},
        {true, false, false, Colors::accent().light(), Colors::stateFill().light()},
        {true, true, false, Colors::accent().light(), Colors::stateFill().light()},
        // Disabled: no hover fill, but an on control keeps its state fill; the colour is faded tertiary either way.
        {false, true, true, fadedTertiary, std::nullopt},
        {true, true, true, fadedTertiary, Colors::stateFill().light()},
    };
    for (const Case &c : cases) {
        const IslandControlSurface surface{c.active, c.hovering, c.disabled, 0};
        EXPECT_EQ(surface.foreground(light), c.foreground) << c.active << c.hovering << c.disabled;
        EXPECT_EQ(surface.fill(light), c.fill) << c.active << c.hovering << c.disabled;
    }
}

// On the island's surface a control that refuses clicks (the zoom buttons at 25% and 400%) reads clearly lighter
// than one that takes them, in both appearances.
TEST(IslandControlSurface, ADisabledControlReadsAsOff)
{
    // Lays the colour over the tint and the tint over an opaque base, then weighs the channels
    // into one brightness from 0 to 1. The raw foregrounds cannot be compared directly, because
    // the disabled one is partly transparent and its look depends on what lies beneath.
    const auto onIsland = [](const QColor &color, Appearance appearance) {
        const QColor tint = Colors::islandTint().resolve(appearance);
        const QColor base = appearance == Appearance::Dark ? QColor(Qt::black) : QColor(Qt::white);
        const auto over = [](const QColor &top, const QColor &under) {
            // Plain source-over blending for an opaque lower colour: black at alpha 0.25 over
            // white gives 0 × 0.25 + 1 × 0.75 = 0.75. The result's own alpha is not computed, so
            // the inner call must have the opaque base beneath it.
            const qreal a = top.alphaF();
            return QColor::fromRgbF(top.redF() * a + under.redF() * (1 - a), top.greenF() * a + under.greenF() * (1 - a),
                                    top.blueF() * a + under.blueF() * (1 - a));
        };
        const QColor shown = over(color, over(tint, base));
        return 0.2126 * shown.redF() + 0.7152 * shown.greenF() + 0.0722 * shown.blueF();
    };
    for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
        const IslandControlSurface enabled{false, false, false, 0};
        const IslandControlSurface disabled{false, false, true, 0};
        // The absolute value accepts a difference in either direction, so the check proves a
        // distance and not which of the two is brighter.
        const qreal apart = std::abs(onIsland(disabled.foreground(appearance), appearance)
                                     - onIsland(enabled.foreground(appearance), appearance));
        EXPECT_GE(apart, 0.15) << (appearance == Appearance::Dark ? "dark" : "light");
    }
}

TEST(IslandControlSurface, FrameIsAtLeastTheMinimumSquare)
{
    EXPECT_EQ(IslandControlSurface{}.frameSize({14, 14}), QSizeF(28, 28));
    // The 4 is added on both sides of the width: 30 + 2 × 4 = 38, which is above the minimum. The
    // height of 14 falls short of it and is raised to 28.
    EXPECT_EQ((IslandControlSurface{false, false, false, 4}.frameSize({30, 14})), QSizeF(38, 28));
}

TEST(IslandIconButton, HelpTextIsTheReasonOnlyWhileDisabledWithOne)
{
    IslandIconButton button;
    // The fourth member disables the button, the fifth is the reason and the last is the badge
    // count. Here a reason is given but the button is enabled, so the plain help text wins.
    button.setConfig({QStringLiteral("link"), QStringLiteral("显示所有关联"), false, false, QStringLiteral("因为"), {}});
    EXPECT_EQ(button.toolTip(), QStringLiteral("显示所有关联"));
    button.setConfig({QStringLiteral("link"), QStringLiteral("显示所有关联"), false, true, QStringLiteral("因为"), {}});
    EXPECT_EQ(button.toolTip(), QStringLiteral("因为"));
    EXPECT_FALSE(button.isEnabled());
    // Disabled without a reason falls back to the help text, so the tooltip does not go blank.
    button.setConfig({QStringLiteral("link"), QStringLiteral("显示所有关联"), false, true, std::nullopt, {}});
    EXPECT_EQ(button.toolTip(), QStringLiteral("显示所有关联"));
    // Help text that is not ours never becomes markup.
    button.setConfig({QStringLiteral("link"), QStringLiteral("<b>x</b>"), false, false, std::nullopt, {}});
    // Qt renders a tooltip that looks like HTML as rich text, so the angle brackets must reach it
    // escaped.
    EXPECT_EQ(button.toolTip(), QStringLiteral("&lt;b&gt;x&lt;/b&gt;"));
}

TEST(IslandIconButton, SizeGrowsSidewaysWithABadgeOnly)
{
    IslandIconButton bare;
    bare.setConfig({QStringLiteral("link"), {}, false, false, {}, std::nullopt});
    EXPECT_EQ(bare.sizeHint(), QSize(28, 28));
    IslandIconButton zero;
    // A count of 0 is still a badge and takes up width; nullopt is what leaves it out. Testing the
    // count for truth instead of presence would break this.
    zero.setConfig({QStringLiteral("tray.and.arrow.down"), {}, false, false, {}, 0});
    EXPECT_GT(zero.sizeHint().width(), 28);
    EXPECT_EQ(zero.sizeHint().height(), 28);
    IslandIconButton many;
    many.setConfig({QStringLiteral("tray.and.arrow.down"), {}, false, false, {}, 12345});
    EXPECT_GT(many.sizeHint().width(), zero.sizeHint().width());
}

TEST(IslandIconButton, CornerClicksRunTheActionUnlessDisabled)
{
    QWidget window;
    int runs = 0;
    auto *button = new IslandIconButton({QStringLiteral("link"), QStringLiteral("h"), false, false, {}, {}},
                                        [&runs] { ++runs; }, &window);
    // No layout sizes the button, so it is done by hand. Without a badge it is 28 × 28, which puts
    // (1, 1) and (26, 26) near opposite corners, away from the icon.
    button->resize(button->sizeHint());
    window.show();
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(1, 1));
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(26, 26));
    EXPECT_EQ(runs, 2);
    button->setConfig({QStringLiteral("link"), QStringLiteral("h"), false, true, {}, {}});
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(14, 14));
    EXPECT_EQ(runs, 2);
}

TEST(IslandIconButton, HoverFillFollowsThePointerButNotWhileDisabled)
{
    IslandIconButton button;
    button.setConfig({QStringLiteral("link"), {}, false, false, {}, {}});
    EXPECT_FALSE(button.isHovering());
    // Sent by hand, so the test depends neither on the real cursor nor on the button being shown.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.isHovering());
    EXPECT_TRUE(button.surface().fill(Appearance::Light).has_value());
    button.setConfig({QStringLiteral("link"), {}, false, true, {}, {}});
    // The pointer is still over the button here; it is the disabled state that takes the fill
    // away.
    EXPECT_FALSE(button.surface().fill(Appearance::Light).has_value());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&button, &leave);
    // Leaving must be recorded while disabled too, or the hover fill would return on enabling with
    // the pointer long gone.
    EXPECT_FALSE(button.isHovering());
}

// Records the menus an island menu button shows instead of running them.
class MenuRecorder
{
public:
    MenuRecorder()
    {
        // setMenuRunner() returns the runner it replaces, which is kept for the destructor. The
        // lambda captures this, so the recorder must stay where it is for as long as it is
        // installed.
        m_previous = IslandMenuButton::setMenuRunner([this](QMenu &menu, const QPoint &position) {
            ++shown;
            lastPosition = position;
            // titles describes the latest menu only, while shown keeps counting over the
            // recorder's life.
            titles.clear();
            for (QAction *action : menu.actions())
                titles.append(action->text());
            // Runs before the runner returns, while the button still counts as presenting, so a
            // test can try to open another menu from inside the first.
            if (during)
                during(menu);
        });
    }
    // With nested recorders the inner one must go first, since each puts back the runner it found;
    // scoped locals give that order.
    ~MenuRecorder() { IslandMenuButton::setMenuRunner(std::move(m_previous)); }

    int shown = 0;
    QPoint lastPosition;
    QStringList titles;
    std::function<void(QMenu &)> during;

private:
    IslandMenuButton::MenuRunner m_previous;
};

TEST(IslandMenuButton, MenuOpensBelowTheButtonWithEntriesOfThatMoment)
{
    MenuRecorder recorder;
    QWidget window;
    int generation = 1;
    auto *button = new IslandMenuButton(QStringLiteral("ellipsis"), QStringLiteral("更多"), QStringLiteral("更多"),
                                        false, [&generation] {
                                            // Reads generation by reference when it is called, so
                                            // the title shows whether the entries were built for
                                            // this opening or kept from the last.
                                            return QList<IslandMenuItem>{{QStringLiteral("第 %1 次").arg(generation)}};
                                        },
                                        &window);
    // An offset from the window's corner, so a menu position taken in the wrong coordinates would
    // show up.
    button->move(10, 20);
    button->resize(button->sizeHint());
    window.show();
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(2, 2));
    ASSERT_EQ(recorder.shown, 1);
    EXPECT_EQ(recorder.lastPosition, button->mapToGlobal(QPoint(0, button->height())));
    EXPECT_EQ(recorder.titles, QStringList{QStringLiteral("第 1 次")});
    generation = 2;
    button->present();
    EXPECT_EQ(recorder.titles, QStringList{QStringLiteral("第 2 次")});
    // Once the runner has returned the flag must be down again, or later menus would be refused.
    EXPECT_FALSE(IslandMenuButton::isPresenting());
}

TEST(IslandMenuButton, RefusesWhileDisabledOffScreenOrAnotherMenuIsOpen)
{
    MenuRecorder recorder;
    QWidget window;
    // The fourth argument is the disabled state, false here and true for the second button. Both
    // have an empty item provider, yet the menu still reaches the runner once presenting is
    // allowed.
    auto *first = new IslandMenuButton(QStringLiteral("ellipsis"), {}, {}, false, {}, &window);
    auto *second = new IslandMenuButton(QStringLiteral("ellipsis"), {}, {}, true, {}, &window);
    // Not on screen yet: nothing to open the menu under.
    first->present();
    EXPECT_EQ(recorder.shown, 0);
    window.show();
    second->present();
    EXPECT_EQ(recorder.shown, 0);
    second->setDisabledState(false);
    // Called from inside the first button's menu. Both buttons must refuse, so the guard is shared
    // between them and not kept per button.
    recorder.during = [&](QMenu &) {
        EXPECT_TRUE(IslandMenuButton::isPresenting());
        first->present();
        second->present();
    };
    first->present();
    // The outer call accounts for the one; the two nested calls add nothing.
    EXPECT_EQ(recorder.shown, 1);
    recorder.during = {};
    second->present();
    EXPECT_EQ(recorder.shown, 2);
}

TEST(IslandMenuButton, MakeMenuKeepsEachEntryAsItSays)
{
    // The actions add 1, 10 and 100, so the total tells which of them ran.
    int runs = 0;
    const QList<IslandMenuItem> items{
        {QStringLiteral("A & B"), false, QStringLiteral("为什么"), {}, [&runs] { ++runs; }},
        {QStringLiteral("导出"), true, std::nullopt,
         {{QStringLiteral("导出全部"), true, std::nullopt, {}, [&runs] { runs += 10; }}},
         [&runs] { runs += 100; }},
        {QStringLiteral("无事"), true, std::nullopt, {}, {}},
    };
    const std::unique_ptr<QMenu> menu(IslandMenuButton::makeMenu(items));
    const QList<QAction *> actions = menu->actions();
    ASSERT_EQ(actions.size(), 3);
    // Qt reads a single & in an action's text as the mark of a shortcut letter, so a literal one
    // has to be doubled.
    EXPECT_EQ(actions[0]->text(), QStringLiteral("A && B"));
    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_EQ(actions[0]->toolTip(), QStringLiteral("为什么"));
    actions[0]->trigger(); // a disabled action does not trigger
    EXPECT_EQ(runs, 0);
    ASSERT_NE(actions[1]->menu(), nullptr);
    actions[1]->trigger();
    EXPECT_EQ(runs, 0); // the submenu entry's own action never runs
    actions[1]->menu()->actions().at(0)->trigger();
    EXPECT_EQ(runs, 10);
    // An entry without an action can be triggered without harm, and the total stays at 10.
    actions[2]->trigger();
    EXPECT_EQ(runs, 10);
    // An empty list gives a menu with no actions, not a null pointer.
    const std::unique_ptr<QMenu> empty(IslandMenuButton::makeMenu({}));
    EXPECT_TRUE(empty->actions().isEmpty());
}

TEST(IslandMenuButton, TheAccessibleShowMenuActionOpensOnlyAnEnabledButtonsMenu)
{
    MenuRecorder recorder;
    QWidget window;
    auto *button = new IslandMenuButton(QStringLiteral("ellipsis"), {}, QStringLiteral("更多"), true, {}, &window);
    window.show();
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
    ASSERT_TRUE(accessible);
    ASSERT_TRUE(accessible->actionInterface());
    // The action is listed even while the button is disabled, so the refusal has to happen when it
    // is carried out.
    EXPECT_TRUE(accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
    accessible->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    EXPECT_EQ(recorder.shown, 0);
    button->setDisabledState(false);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    EXPECT_EQ(recorder.shown, 1);
}

TEST(IslandMenuButton, AccessibleLabelNamesTheMenu)
{
    // Kept in a named variable because the Chinese texts last as long as the object does; a
    // temporary would be gone before the checks.
    auto texts = test::ScopedKitTexts::chinese();
    EXPECT_EQ(IslandMenuButton::accessibleLabel(QStringLiteral("更多")), QStringLiteral("更多菜单"));
    // With no title the label is the bare word for a menu, with nothing in front of it.
    EXPECT_EQ(IslandMenuButton::accessibleLabel(QString()), QStringLiteral("菜单"));
}

} // namespace
} // namespace zelvo
