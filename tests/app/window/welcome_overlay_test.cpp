// The first-run welcome over the session window: shown while the model says it is unseen, its buttons reaching the
// model, the card's fixed width with wrapped pillars, and its pictures in light and dark.

#include "app/window/session_window.h"
#include "app/window/welcome_overlay.h"
#include "tests/app/window/session_window_screenshot_fixture.h"

#include <QLabel>
#include <QPushButton>

namespace zelvo::test {
namespace {

// Tests the welcome card through a session window over this in-memory model, and once alone over
// coloured backdrops. The window shows the overlay while seen is false; either button calls its
// method here, which logs the call and sets seen, and the window then deletes the overlay. Setting
// a field directly tells the window nothing, so a test that does so calls refresh() and then
// settles before it checks.
class WelcomeWindowModel final : public SessionWindowModel
{
public:
    std::shared_ptr<SessionCoordinator> coordinator() const override { return open; }
    std::optional<QString> editingWorkspaceID() const override { return {}; }
    void setEditingWorkspaceID(const std::optional<QString> &) override {}
    std::shared_ptr<ThumbnailCache> thumbnailCache() const override { return thumbnails; }
    void newWorkspace(const QString &) override {}
    bool welcomeSeen() const override { return seen; }
    void startOnboarding() override
    {
        calls.append(QStringLiteral("start"));
        seen = true;
    }
    void skipOnboarding() override
    {
        calls.append(QStringLiteral("skip"));
        seen = true;
    }

    std::shared_ptr<SessionCoordinator> open;
    std::shared_ptr<ThumbnailCache> thumbnails;
    // False by default, so a new window opens with the welcome over it.
    bool seen = false;
    QStringList calls;
};

using WelcomeOverlayTest = SessionWindowScreenshotFixture;

TEST_F(WelcomeOverlayTest, ShownWhileUnseenAndEachButtonReachesTheModel)
{
    WelcomeWindowModel model;
    model.thumbnails = thumbnails;
    SessionWindow window(model);
    window.resize(1000, 700);
    window.show();
    settle();

    // One window serves both rounds, which also shows that the overlay can come back after it was
    // removed.
    for (const char *button : {WelcomeOverlay::startIdentifier, WelcomeOverlay::skipIdentifier}) {
        SCOPED_TRACE(button);
        model.seen = false;
        // Emptied each round, so the size check below counts only the present button's calls.
        model.calls.clear();
        window.refresh();
        settle();
        // Turns null when the overlay is destroyed, which lets the check after the click tell
        // deletion from hiding.
        QPointer<WelcomeOverlay> overlay = window.welcomeOverlay();
        ASSERT_NE(overlay, nullptr);
        EXPECT_TRUE(overlay->isVisible());
        EXPECT_EQ(overlay->geometry(), window.rect());
        auto *push = overlay->findChild<QPushButton *>(QString::fromLatin1(button));
        ASSERT_NE(push, nullptr);
        push->click();
        settle();
        EXPECT_EQ(model.calls.size(), 1);
        EXPECT_EQ(overlay, nullptr); // gone once the model says seen
        EXPECT_EQ(window.welcomeOverlay(), nullptr);
    }
    // The "start" entry was cleared when the second round began, so only "skip" is left.
    EXPECT_EQ(model.calls, QStringList{QStringLiteral("skip")});
}

TEST_F(WelcomeOverlayTest, TheCardKeepsItsWidthAndHoldsItsWrappedTextsAtEverySize)
{
    WelcomeWindowModel model;
    model.thumbnails = thumbnails;
    SessionWindow window(model);
    // The same window shrinks and then grows, so a card width that followed the window would fail
    // at one of the sizes.
    for (const QSize size : {QSize(1280, 800), QSize(900, 600), QSize(1600, 1000)}) {
        SCOPED_TRACE(size.width());
        window.resize(size);
        window.show();
        settle();
        WelcomeOverlay *overlay = window.welcomeOverlay();
        ASSERT_NE(overlay, nullptr);
        QWidget *card = overlay->card();
        EXPECT_EQ(card->width(), WelcomeOverlay::cardWidth);
        // One pixel is allowed for whole-number centres: a card 600 wide in a 900 window spans 150
        // to 749, and its centre comes out as 449, not 450.
        EXPECT_NEAR(card->geometry().center().x(), size.width() / 2, 1);
        EXPECT_NEAR(card->geometry().center().y(), size.height() / 2, 1);
        const QList<QLabel *> labels = card->findChildren<QLabel *>();
        // At least 11 labels, so the loop below cannot pass by running over an empty list.
        EXPECT_GE(labels.size(), 2 + 3 * 3);
        for (QLabel *label : labels) {
            // Texts are plain; the symbols are pictures.
            if (!label->text().isEmpty())
                EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
            // Labels may be nested, so each corner is mapped into the card before the comparison.
            const QRect inCard(label->mapTo(card, QPoint(0, 0)), label->size());
            EXPECT_TRUE(card->rect().contains(inCard)) << label->text().toStdString();
        }
        // The longest detail wraps onto more than one line inside its pillar.
        QLabel *longest = nullptr;
        // Only a strictly longer text replaces the current pick, so the first of equals is kept.
        // Without a label of that name the pointer stays null and the assertion after the loop
        // stops the test.
        for (QLabel *label : labels)
            if (label->objectName() == QLatin1String("sessionWindow.welcome.pillarDetail")
                && (!longest || label->text().size() > longest->text().size()))
                longest = label;
        ASSERT_NE(longest, nullptr);
        EXPECT_TRUE(longest->wordWrap());
    }
}

TEST_F(WelcomeOverlayTest, WhatIsBehindTheCardDoesNotShowThrough)
{
    // The same card over two backdrops: inside it both pictures are alike.
    std::vector<QImage> shots;
    // Keeps the rectangle from the last round, which serves both pictures because the two hosts
    // have the same size.
    QRect card;
    // Green and magenta differ by 255 in each colour channel, so even a card that let a tenth
    // through would differ by about 25.
    for (const QColor backdrop : {QColor(Qt::green), QColor(Qt::magenta)}) {
        QWidget host;
        QPalette palette;
        palette.setColor(QPalette::Window, backdrop);
        host.setPalette(palette);
        host.setAutoFillBackground(true);
        host.resize(1000, 760);
        auto *overlay = new WelcomeOverlay([] {}, [] {}, &host);
        overlay->setGeometry(host.rect());
        host.show();
        settle();
        // The card's geometry is relative to the overlay; adding the overlay's position gives host
        // coordinates, which the grabbed picture uses.
        card = overlay->card()->geometry().translated(overlay->pos());
        shots.push_back(host.grab().toImage());
    }
    // Points just inside the left edge, the upper right corner and the bottom edge. With the
    // card's left at 200, the first is at x = 212.
    for (const QPoint point : {QPoint(card.left() + 12, card.center().y()), QPoint(card.right() - 12, card.top() + 12),
                               QPoint(card.center().x(), card.bottom() - 8)}) {
        SCOPED_TRACE(testing::Message() << point.x() << "," << point.y());
        // Exact equality without a tolerance, as the backdrop must have no influence at all.
        EXPECT_EQ(shots[0].pixelColor(point), shots[1].pixelColor(point));
    }
}

TEST_F(WelcomeOverlayTest, PicturesInLightAndDarkOverAnOpenSpace)
{
    const QString space = screenshotSpace();
    WelcomeWindowModel model;
    model.thumbnails = thumbnails;
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const ScopedAppearance appearance(dark);
        // The stored space is made once, but opened anew after the appearance is set, for each
        // picture.
        model.open = open(space);
        SessionWindow window(model);
        window.resize(1280, 800);
        window.show();
        const QImage picture = shoot(window, QStringLiteral("welcome_overlay_") + (dark ? "dark" : "light"));
        ASSERT_NE(window.welcomeOverlay(), nullptr);
        EXPECT_FALSE(picture.isNull());
        // The model lets go of the space and the window is refreshed while it still exists, before
        // the next round opens the same space again.
        model.open.reset();
        window.refresh();
    }
}

} // namespace
} // namespace zelvo::test
