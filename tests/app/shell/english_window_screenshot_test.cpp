// Pictures of the main window with a space open and of its menus, in English, light and dark, kept in
// "screenshots/" beside the test executable (or ZELVO_SCREENSHOT_DIR); and the check that nothing the window or its
// menu bar shows in English is left in Chinese, but for the space's and its files' own names.

#include "app/shell/main_window.h"
#include "app/window/source_picker.h"
#include "kit/vocabulary/kit_localization.h"
#include "tests/app/shell/space_window_fixture.h"
#include "tests/app/window/visible_texts.h"
#include "tests/app/window/window_widget_support.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

class EnglishWindowScreenshotTest : public test::SpaceWindowFixture
{
protected:
    void SetUp() override
    {
        m_previous = KitLocalization::replaceUiLanguagesForTesting(QStringList{QStringLiteral("en")});
        openSpaceWindow(5);
    }
    /// A new window over the open space, made under the current appearance as the application makes its window.
    void reopenWindow()
    {
        m_window.reset();
        test::drainEvents();
        SourcePanelClient panels{.open = [](QWidget *, SourcePanelClient::Panel, SourcePanelClient::Answer) {}};
        m_window = std::make_unique<MainWindow>(nullptr, std::move(panels));
        m_window->resize(1400, 900);
        m_window->setModel(m_model);
        m_window->show();
        ASSERT_TRUE(test::spinUntil([this] { return host() && host()->canvasView() && cards().size() == 5; }));
        test::drainEvents();
    }
    void TearDown() override
    {
        SpaceWindowFixture::TearDown();
        KitLocalization::replaceUiLanguagesForTesting(m_previous);
    }

    std::optional<QStringList> m_previous;
};

TEST_F(EnglishWindowScreenshotTest, TheWindowAndItsMenusInLightAndDark)
{
    const QDir dir(test::screenshotFolder());
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const test::ScopedAppearance appearance(dark);
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        reopenWindow();
        test::settle();
        EXPECT_EQ(test::visibleHanTexts(m_window.get()), QStringList());
        EXPECT_TRUE(m_window->grab().save(dir.filePath(QStringLiteral("window_en_%1.png").arg(look))));
        int index = 0;
        for (QAction *action : m_window->menuBar()->actions()) {
            QMenu *menu = action->menu();
            if (!menu)
                continue;
            menu->popup(m_window->mapToGlobal(QPoint(20, 20)));
            test::settle();
            EXPECT_TRUE(menu->grab().save(
                dir.filePath(QStringLiteral("window_en_menu%1_%2.png").arg(index++).arg(look))));
            menu->hide();
            test::settle();
        }
        EXPECT_GT(index, 3);
    }
}

} // namespace
} // namespace zelvo
