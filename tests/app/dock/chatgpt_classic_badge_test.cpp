// The badge on stand-in icons of the dock's two sizes, light and dark, against reviewed images in golden/
// (ZELVO_UPDATE_GOLDEN=1 rewrites them); and the badge lets a click through to the icon beneath.

#include "app/dock/chatgpt_classic_badge.h"

#include "tests/app/window/window_widget_support.h"
#include "tests/support/golden_image.h"
#include "tests/support/source_folder.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

/// A plain rounded square standing in for an application's icon; counts the presses it gets.
class BadgeTestIcon final : public QWidget
{
public:
    explicit BadgeTestIcon(int side)
    {
        setFixedSize(side, side);
        badge = new ChatGPTClassicBadge(this);
        badge->move(side - ChatGPTClassicBadge::side, side - ChatGPTClassicBadge::side);
    }
    ChatGPTClassicBadge *badge = nullptr;
    int presses = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x6B, 0x8E, 0x23));
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 10, 10);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        ++presses;
        event->accept();
    }
};

TEST(ChatGPTClassicBadgeTest, LooksAsReviewedOnBothIconSizesLightAndDark)
{
    for (const bool dark : {false, true}) {
        const ScopedAppearance appearance(dark);
        for (const int side : {44, 56}) {
            BadgeTestIcon icon(side);
            icon.ensurePolished();
            EXPECT_EQ(icon.badge->size(), QSize(16, 16));
            QImage picture = icon.grab().toImage();
            picture.setDevicePixelRatio(1);
            const QString name = QStringLiteral("chatgpt_classic_badge_%1_%2.png")
                                     .arg(side)
                                     .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"));
            EXPECT_TRUE(matchesGoldenImage(picture, sourceFilePath(QStringLiteral("tests/app/dock/golden/") + name)))
                << name.toStdString();
        }
    }
}

TEST(ChatGPTClassicBadgeTest, AClickOnTheBadgeReachesTheIconAndNothingIsAnnounced)
{
    BadgeTestIcon icon(44);
    icon.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&icon));
    EXPECT_TRUE(icon.badge->accessibleName().isEmpty());
    EXPECT_EQ(icon.badge->focusPolicy(), Qt::NoFocus);
    // Through the window, as the platform delivers it, so that the widget under the point is looked up.
    const QPoint onBadge = icon.badge->geometry().center();
    EXPECT_EQ(icon.childAt(onBadge), nullptr);
    QTest::mouseClick(icon.windowHandle(), Qt::LeftButton, {}, onBadge);
    EXPECT_EQ(icon.presses, 1);
}

} // namespace
} // namespace zelvo::test
