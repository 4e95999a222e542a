// The notice card: its paddings, its detail limit, its tones and its buttons.

#include "app/window/canvas_notice.h"
#include "app/window/island_close_button.h"
#include "kit/vocabulary/design_tokens.h"
#include "tests/app/window/window_widget_support.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <utility>

namespace zelvo {
namespace {

// Builds notices straight from aggregate values, with no session or window around them, and checks
// their margins, painted colours, shown text and buttons. The helper supplies an enabled action
// that has only a title and a callback, while the tests spell out the richer actions themselves.
// Geometry comes first in these tests: a notice gets its size and is shown before it is clicked,
// grabbed or asked for its shortened detail. Callbacks count into locals declared ahead of the
// notice, so the counters outlive the widget that refers to them.
CanvasNotice::Action action(const QString &title, std::function<void()> perform = {})
{
    // The order is title, help, disabled flag, help shown while disabled, identifier, callback.
    // The three optionals stay unset, which the tooltip and object name checks below depend on.
    return {title, std::nullopt, false, std::nullopt, std::nullopt, std::move(perform)};
}

TEST(CanvasNotice, PaddingsFollowTheCloseButton)
{
    // The last two values are the close callback and its label. Leaving the callback empty is what
    // gives a notice without a close button.
    CanvasNotice plain({QStringLiteral("已撤销"), std::nullopt, CanvasNotice::DetailTone::Secondary, false, {}, {}, {}});
    EXPECT_EQ(plain.layout()->contentsMargins(), QMargins(12, 6, 12, 6));
    EXPECT_GE(plain.sizeHint().height(), 34);
    EXPECT_FALSE(plain.closeButton());
    EXPECT_TRUE(plain.actionButtons().isEmpty());

    int closes = 0;
    CanvasNotice closable({QStringLiteral("已撤销"), std::nullopt, CanvasNotice::DetailTone::Secondary, false, {},
                           [&closes] { ++closes; }, QStringLiteral("关闭")});
    // QMargins runs left, top, right, bottom, so only the right padding changes, from 12 to 6,
    // when the button is there.
    EXPECT_EQ(closable.layout()->contentsMargins(), QMargins(12, 6, 6, 6));
    ASSERT_TRUE(closable.closeButton());
    EXPECT_EQ(closable.closeButton()->accessibleName(), QStringLiteral("关闭"));
    EXPECT_EQ(closable.closeButton()->toolTip(), QStringLiteral("关闭"));
    closable.resize(closable.sizeHint());
    closable.show();
    // Without a position the click lands in the widget's centre.
    QTest::mouseClick(closable.closeButton(), Qt::LeftButton);
    EXPECT_EQ(closes, 1);
    // The corner of the 22-point square lies outside the round hit area.
    QTest::mouseClick(closable.closeButton(), Qt::LeftButton, {}, QPoint(1, 1));
    // With the centre at (11, 11), the point (1, 1) is about 14.1 away, while a circle inscribed
    // in the square reaches only 11.
    EXPECT_EQ(closes, 1);
}

TEST(CanvasNotice, TheIslandFollowsAChangeOfAppearance)
{
    // The island's picture is kept between paints: a notice that stays up while the look changes shows the new one.
    namespace C = DesignTokens::Colors;
    const auto expected = [](Appearance appearance) {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        // The fill replaces the pixel, and the tint is then blended over it, so the order of these
        // two steps decides the colour.
        image.fill(C::panelBackground().resolve(appearance));
        QPainter painter(&image);
        painter.fillRect(image.rect(), C::islandTint().resolve(appearance));
        painter.end();
        return image.pixelColor(0, 0);
    };
    // The optional lets the look be swapped while the notice lives: the light scope ends before
    // the dark one begins.
    std::optional<test::ScopedAppearance> look(std::in_place, false);
    CanvasNotice notice({QStringLiteral("已撤销"), std::nullopt, CanvasNotice::DetailTone::Secondary, false, {}, {}, {}});
    // At this size the point sampled below is at half height and 60 from the right edge, clear of
    // the rounded end.
    notice.resize(320, 34);
    notice.show();
    // Right of the short message, inside the capsule.
    const QPoint inside(260, 17);
    const QColor light = notice.grab().toImage().pixelColor(inside);
    look.reset();
    look.emplace(true);
    // The test runs no events between the change and this grab, so the paint itself has to notice
    // that the kept picture is out of date.
    const QColor dark = notice.grab().toImage().pixelColor(inside);
    // If both looks gave the same colour, a stale picture would pass the comparison below as well.
    EXPECT_NE(light, dark);
    for (const auto &[shown, appearance] : {std::pair{light, Appearance::Light}, std::pair{dark, Appearance::Dark}}) {
        const QColor want = expected(appearance);
        // One step per channel leaves room for rounding in the blend.
        EXPECT_LE(std::abs(shown.red() - want.red()), 1) << shown.name().toStdString();
        EXPECT_LE(std::abs(shown.green() - want.green()), 1) << shown.name().toStdString();
        EXPECT_LE(std::abs(shown.blue() - want.blue()), 1) << shown.name().toStdString();
    }
}

TEST(CanvasNotice, DetailShowsTwoLinesAtMostAndOnlyItTakesTheWarnColour)
{
    // Seventeen characters repeated twelve times make 204, far more than two lines hold at a width
    // of 320.
    const QString longDetail = QStringLiteral("撤销未完成——忽略仍生效，可重试。").repeated(12);
    CanvasNotice notice({QStringLiteral("已忽略 2 个文件夹"), longDetail, CanvasNotice::DetailTone::Warn, false, {}, {}, {}});
    // Where the detail breaks and is cut depends on the width, so the width is fixed before the
    // text is read.
    notice.setFixedWidth(320);
    notice.show();
    test::settle();
    const QStringList lines = notice.shownDetail().split(u'\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.at(1).endsWith(QStringLiteral("…")));
    EXPECT_EQ(notice.messageLabel()->text(), QStringLiteral("已忽略 2 个文件夹"));
    EXPECT_EQ(notice.messageLabel()->palette().color(QPalette::WindowText),
              DesignTokens::Colors::textPrimary().resolved());

    CanvasNotice shortDetail({QStringLiteral("m"), QStringLiteral("短"), CanvasNotice::DetailTone::Secondary, false, {}, {}, {}});
    shortDetail.setFixedWidth(320);
    shortDetail.show();
    test::settle();
    EXPECT_EQ(shortDetail.shownDetail(), QStringLiteral("短"));
}

TEST(CanvasNotice, ActionsAreButtonsByPositionWithTheirTooltips)
{
    int first = 0;
    int second = 0;
    // Both helps are set here, and the one for the disabled state must win.
    CanvasNotice::Action disabledWithHelp{QStringLiteral("撤销"), QStringLiteral("撤销这次移动"), true,
                                          QStringLiteral("先完成或关闭当前移动结果，再撤销"), std::nullopt, {}};
    // With no explanation for the disabled state, the tooltip falls back to the ordinary help.
    CanvasNotice::Action disabledWithoutHelp{QStringLiteral("重试"), QStringLiteral("重试还原失败项"), true,
                                             std::nullopt, QStringLiteral("notice.retry"), {}};
    CanvasNotice notice({QStringLiteral("m"), std::nullopt, CanvasNotice::DetailTone::Secondary, true,
                         {action(QStringLiteral("查看"), [&first] { ++first; }),
                          action(QStringLiteral("查看"), [&second] { ++second; }), disabledWithHelp,
                          disabledWithoutHelp},
                         {}, {}});
    notice.resize(notice.sizeHint());
    notice.show();
    const auto buttons = notice.actionButtons();
    ASSERT_EQ(buttons.size(), 4);
    // The first two actions share a title, so only the position can tell which callback has to
    // run.
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(buttons[0]->toolTip(), QString()) << "enabled action without help";
    EXPECT_EQ(buttons[0]->objectName(), QString()) << "no identifier, not an empty one";
    EXPECT_FALSE(buttons[2]->isEnabled());
    EXPECT_EQ(buttons[2]->toolTip(), QStringLiteral("先完成或关闭当前移动结果，再撤销"));
    EXPECT_EQ(buttons[3]->toolTip(), QStringLiteral("重试还原失败项"));
    EXPECT_EQ(buttons[3]->objectName(), QStringLiteral("notice.retry"));
}

} // namespace
} // namespace zelvo
