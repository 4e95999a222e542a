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

// Drives the main window's chrome on real top-level widgets, and its geometry helpers on plain
// rectangles. Widget tests build a window, attach a configurator to it, act and then call settle()
// before looking at the result. The preferences file in a temporary folder carries state from one
// window to the next: closing a window or calling saveFrame() writes its frame, and
// applyLaunchFrame() on a later window reads it back. Each test gets its own file, so each one
// starts with no saved frame.
class WindowChromeTest : public ::testing::Test
{
protected:
    WindowChromeTest() : m_prefs(m_dir.filePath(QStringLiteral("prefs.conf"))) {}

    // `top` is where the content starts inside the window. The buttons' centres are expected 36
    // below it, so a content at 24 puts them at 60.
    void expectButtonsAt(WindowChromeConfigurator &chrome, int top)
    {
        const WindowChromeButton::Role roles[] = {WindowChromeButton::Role::close, WindowChromeButton::Role::minimize,
                                                  WindowChromeButton::Role::zoom};
        for (int i = 0; i < 3; ++i) {
            const QRect frame = chrome.button(roles[i])->geometry();
            // Left edges 26, 46 and 66, in the order of the roles above.
            EXPECT_EQ(frame.x(), 26 + 20 * i) << i;
            // The centre is taken in floating point because QRect::center() rounds: a button 12
            // high at y 30 would give 35 there, and 36 here.
            EXPECT_DOUBLE_EQ(QRectF(frame).center().y(), top + 36) << i;
        }
    }

    // Must stay declared before the preferences, whose path is built from this folder in the
    // constructor.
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
    // Until this call the chrome has not been told which widget is the content, so the layout's
    // margin of 24 alone is not what the test relies on.
    chrome.setContent(content);
    test::settle();
    expectButtonsAt(chrome, 24);
    // They stay above what is added later.
    auto *cover = new QWidget(&window);
    // Reaches over the places of the buttons, and as the newest child it would be stacked above
    // them if the chrome did not keep them on top. It has to be shown too, since childAt() skips
    // hidden widgets.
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
    // The same button toggles: a second click brings the window back from maximized.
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
        // Building the configurator writes nothing, so the launch below really is a first one.
        EXPECT_FALSE(m_prefs.contains(QStringLiteral("ZelvoMainWindow")));
        chrome.applyLaunchFrame();
        EXPECT_EQ(window.geometry(), available);
        window.show();
        test::settle();
        // A frame unlike the available area, so that restoring it can be told from filling the
        // screen again.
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
    // Restoring again would bring back 700 by 500 and lose the resize above.
    chrome.applyLaunchFrame();
    EXPECT_EQ(next.size(), QSize(800, 560));
}

TEST(WindowChromeGeometryTest, ASavedFrameGoesInsideTheAvailableAreaOfTheScreenItWasOn)
{
    const QRect laptop(0, 0, 1440, 900);
    // The laptop screen with 28 taken at the top, which leaves 900 - 28 = 872.
    const QRect underPanel(0, 28, 1440, 872);
    const QRect monitor(1440, 0, 1920, 1080);
    struct
    {
        const char *name;
        QRect frame;
        QList<QRect> screens;
        // Index into `screens`, used when the frame lies on none of them. With an empty list it
        // points at nothing, and the frame has to come back untouched.
        qsizetype primary;
        QRect expected;
    } const cases[] = {
        {"pushed down by a title bar's room: moved up, not shrunk", {0, 20, 1440, 900}, {laptop}, 0, laptop},
        {"inside already", {100, 100, 800, 600}, {laptop}, 0, {100, 100, 800, 600}},
        {"past the right edge: moved in", {1000, 100, 800, 600}, {laptop}, 0, {640, 100, 800, 600}},
        {"past the bottom: moved up", {100, 500, 800, 600}, {laptop}, 0, {100, 300, 800, 600}},
        {"larger than the screen: shrunk to it", {-50, -30, 2000, 1200}, {laptop}, 0, laptop},
        {"below a panel: kept out of it", {0, 0, 1440, 900}, {underPanel}, 0, underPanel},
        {"taller only: keeps its width and place", {200, 0, 900, 1000}, {underPanel}, 0, {200, 28, 900, 872}},
        {"on the second screen", {1500, 100, 1200, 900}, {laptop, monitor}, 0, {1500, 100, 1200, 900}},
        {"mostly on the second screen: moved onto it", {1400, 50, 1000, 700}, {laptop, monitor}, 0,
         {1440, 50, 1000, 700}},
        {"mostly on the first screen: moved onto it", {900, 50, 1000, 700}, {laptop, monitor}, 0, {440, 50, 1000, 700}},
        {"its screen is gone: onto the primary one", {1500, 100, 800, 600}, {laptop}, 0, {640, 100, 800, 600}},
        {"its screen is gone: onto the primary one, listed second", {4000, 100, 800, 600}, {laptop, monitor}, 1,
         {2560, 100, 800, 600}},
        {"no screens: unchanged", {4000, 100, 800, 600}, {}, 0, {4000, 100, 800, 600}},
    };
    // The screen with the larger share of the frame wins, then size and place are fitted to it. A
    // frame from 1400 to 2400 has 40 on the laptop and 960 on the monitor, so it moves to x 1440.
    // One from 900 to 1900 has 540 on the laptop and 460 on the monitor, so it moves to 1440 -
    // 1000 = 440.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowChromeGeometry::fitFrame(c.frame, c.screens, c.primary), c.expected);
    }
}

TEST(WindowChromeGeometryTest, TheSavedFrameIsReadBackFromTheWindowsOwnRecord)
{
    // The negative x comes back as it was: reading the record does not fit the frame to a screen.
    for (const QRect &frame : {QRect(40, 50, 700, 500), QRect(-20, 0, 300, 200)}) {
        QWidget window;
        window.setWindowFlag(Qt::FramelessWindowHint, true);
        window.setGeometry(frame);
        const std::optional<WindowChromeGeometry::SavedFrame> read = WindowChromeGeometry::savedFrame(window.saveGeometry());
        ASSERT_TRUE(read);
        EXPECT_EQ(read->frame, frame);
        EXPECT_FALSE(read->maximized);
        EXPECT_FALSE(read->fullScreen);
    }
    EXPECT_FALSE(WindowChromeGeometry::savedFrame(QByteArray()));
    EXPECT_FALSE(WindowChromeGeometry::savedFrame(QByteArray("not a frame")));
    // Six raw bytes are too few for a frame, and the answer must be none rather than a partly read
    // one.
    EXPECT_FALSE(WindowChromeGeometry::savedFrame(QByteArray::fromHex("01d9d0cb0003")));
}

TEST_F(WindowChromeTest, AFrameThatFilledTheScreenIsRestoredFillingItAgain)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // As the first launch leaves it, and as a frame reaching past the bottom of the screen.
    for (const QRect &saved : {available, available.translated(0, 40)}) {
        SCOPED_TRACE(testing::Message() << saved.y());
        {
            QWidget window;
            WindowChromeConfigurator chrome(&window, m_prefs);
            chrome.applyLaunchFrame();
            // Replaces whatever the launch restored: in the second round the preferences still
            // hold the frame of the first.
            window.setGeometry(saved);
            chrome.saveFrame();
        }
        QWidget next;
        WindowChromeConfigurator chrome(&next, m_prefs);
        chrome.applyLaunchFrame();
        EXPECT_EQ(next.geometry(), available);
        next.show();
        test::settle();
        // Compared again once shown, because showing a window can still move or resize it.
        EXPECT_EQ(next.geometry(), available);
    }
}

TEST_F(WindowChromeTest, AnUnreadableSavedFrameCountsAsNone)
{
    // A value that is present but cannot be read must lead to the same full area as a first
    // launch.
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
    // Created after the window has settled, so changes caused by showing it are not counted.
    QSignalSpy changes(chrome.fullScreen(), &WindowFullScreenState::changed);
    window.showFullScreen();
    test::settle();
    EXPECT_EQ(changes.count(), 1);
    EXPECT_FALSE(chrome.fullScreen()->toolbarPresent());
    EXPECT_TRUE(chrome.fullScreen()->reconcilePending());
    window.showNormal();
    test::settle();
    // One more for leaving, which makes two in all.
    EXPECT_EQ(changes.count(), 2);
    EXPECT_TRUE(chrome.fullScreen()->toolbarPresent());
    expectButtonsAt(chrome, 0);
}

} // namespace
} // namespace zelvo
