// The frameless main window's own chrome on a real top-level widget: the buttons' places through resizes and a
// content that starts lower, what they do, the first launch filling the screen's available area, the frame saved
// under "ZelvoMainWindow" and restored by the next window.

#include "app/chrome/window_chrome.h"
#include "kit/base/preferences.h"
#include "tests/app/window/window_widget_support.h"
#include "tests/support/temp_dir.h"

#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

class WindowChromeTest : public ::testing::Test
{
protected:
    WindowChromeTest() : m_prefs(m_dir.filePath(QStringLiteral("prefs.conf"))) {}

    void expectButtonsAt(WindowChromeConfigurator &chrome, int top)
    {
        const WindowChromeButton::Role roles[] = {WindowChromeButton::Role::close, WindowChromeButton::Role::minimize,
                                                  WindowChromeButton::Role::zoom};
        for (int i = 0; i < 3; ++i) {
            const QRect frame = chrome.button(roles[i])->geometry();
            EXPECT_EQ(frame.x(), 26 + 20 * i) << i;
            EXPECT_DOUBLE_EQ(QRectF(frame).center().y(), top + 36) << i;
        }
    }

    test::TempDir m_dir;
    Preferences m_prefs;
};

TEST_F(WindowChromeTest, TheWindowIsFramelessAndItsButtonsStayInPlaceThroughResizes)
{
    QWidget window;
    WindowChromeConfigurator chrome(&window, m_prefs);
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    window.resize(900, 600);
    window.show();
    test::settle();
    expectButtonsAt(chrome, 0);
    window.resize(1200, 700);
    test::settle();
    expectButtonsAt(chrome, 0);
    // A content that starts lower (below a menu bar) takes the buttons with it.
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 24, 0, 0);
    auto *content = new QWidget(&window);
    layout->addWidget(content);
    chrome.setContent(content);
    test::settle();
    expectButtonsAt(chrome, 24);
    // They stay above what is added later.
    auto *cover = new QWidget(&window);
    cover->setGeometry(0, 0, 200, 100);
    cover->show();
    test::settle();
    const QWidget *top = window.childAt(chrome.button(WindowChromeButton::Role::close)->geometry().center());
    EXPECT_EQ(top, chrome.button(WindowChromeButton::Role::close));
}

TEST_F(WindowChromeTest, TheButtonsCloseMinimiseAndZoom)
{
    QWidget window;
    WindowChromeConfigurator chrome(&window, m_prefs);
    window.resize(900, 600);
    window.show();
    test::settle();
    chrome.button(WindowChromeButton::Role::zoom)->click();
    test::settle();
    EXPECT_TRUE(window.isMaximized());
    chrome.button(WindowChromeButton::Role::zoom)->click();
    test::settle();
    EXPECT_FALSE(window.isMaximized());
    EXPECT_FALSE(chrome.button(WindowChromeButton::Role::close)->toolTip().isEmpty());
    chrome.button(WindowChromeButton::Role::close)->click();
    test::settle();
    EXPECT_FALSE(window.isVisible());
}

TEST_F(WindowChromeTest, TheFirstLaunchFillsTheAvailableAreaAndLaterLaunchesRestoreTheSavedFrame)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    {
        QWidget window;
        WindowChromeConfigurator chrome(&window, m_prefs);
        EXPECT_FALSE(m_prefs.contains(QStringLiteral("ZelvoMainWindow")));
        chrome.applyLaunchFrame();
        EXPECT_EQ(window.geometry(), available);
        window.show();
        test::settle();
        window.setGeometry(40, 50, 700, 500);
        test::settle();
        window.close();
        EXPECT_TRUE(m_prefs.contains(QStringLiteral("ZelvoMainWindow")));
    }
    QWidget next;
    WindowChromeConfigurator chrome(&next, m_prefs);
    chrome.applyLaunchFrame();
    EXPECT_EQ(next.size(), QSize(700, 500));
    // Once per window: a second call changes nothing.
    next.resize(800, 560);
    chrome.applyLaunchFrame();
    EXPECT_EQ(next.size(), QSize(800, 560));
}

TEST_F(WindowChromeTest, AnUnreadableSavedFrameCountsAsNone)
{
    m_prefs.setValue(QStringLiteral("ZelvoMainWindow"), QStringLiteral("not a frame"));
    QWidget window;
    WindowChromeConfigurator chrome(&window, m_prefs);
    chrome.applyLaunchFrame();
    EXPECT_EQ(window.geometry(), QGuiApplication::primaryScreen()->availableGeometry());
}

TEST_F(WindowChromeTest, FullScreenIsReportedOnceAndRemovesTheToolbarModel)
{
    QWidget window;
    WindowChromeConfigurator chrome(&window, m_prefs);
    window.resize(900, 600);
    window.show();
    test::settle();
    QSignalSpy changes(chrome.fullScreen(), &WindowFullScreenState::changed);
    window.showFullScreen();
    test::settle();
    EXPECT_EQ(changes.count(), 1);
    EXPECT_FALSE(chrome.fullScreen()->toolbarPresent());
    EXPECT_TRUE(chrome.fullScreen()->reconcilePending());
    window.showNormal();
    test::settle();
    EXPECT_EQ(changes.count(), 2);
    EXPECT_TRUE(chrome.fullScreen()->toolbarPresent());
    expectButtonsAt(chrome, 0);
}

} // namespace
} // namespace zelvo
