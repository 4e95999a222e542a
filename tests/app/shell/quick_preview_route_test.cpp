// The quick preview opens from the canvas's Space key and from the View menu as it opens from the related files'
// eye: the same panel over the selected card's file, in the real window.

#include "app/preview/file_quick_preview.h"
#include "app/shell/app_menu_bar.h"
#include "app/shell/main_window.h"
#include "app/window/canvas_host_view.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "tests/app/shell/app_shell_test_support.h"
#include "tests/app/shell/fake_command_host.h"
#include "tests/app/shell/space_window_fixture.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

class QuickPreviewRouteTest : public test::SpaceWindowFixture
{
protected:
    void SetUp() override { openSpaceWindow(2); }

    ViewRequests &requests() const { return m_model->coordinator()->viewRequests(); }
    /// The file of the card, as the preview shows it.
    QUrl fileOf(const CardRecord &card) const
    {
        const CanvasSnapshot &snapshot = m_model->coordinator()->publisher().snapshot();
        return QUrl::fromLocalFile(snapshot.refsById.value(card.fileRefId).currentPath);
    }
    /// The quick preview panel while it shows.
    QWidget *panel() const
    {
        FileQuickPreview *binding = m_window->findChild<FileQuickPreview *>();
        QWidget *shown = binding ? binding->controller().panel() : nullptr;
        return shown && shown->isVisible() ? shown : nullptr;
    }
    /// Clicks the card on the canvas, as the user selects it.
    void clickCard(const CardRecord &card)
    {
        QTest::mouseClick(view().viewport(), Qt::LeftButton, Qt::NoModifier, cardPoint(card.id));
        test::drainEvents();
        ASSERT_EQ(m_model->coordinator()->selection().selectedCardIds(), QSet<QString>{card.id});
    }
    QAction *viewMenuItem(const QString &title)
    {
        m_window->menus()->refresh();
        for (QAction *menu : m_window->menuBar()->actions()) {
            if (!menu->menu() || menu->text().remove(u'&') != QStringLiteral("显示"))
                continue;
            for (QAction *item : menu->menu()->actions()) {
                if (item->text().remove(u'&').startsWith(title))
                    return item;
            }
        }
        return nullptr;
    }

    test::ScopedChineseTexts m_chinese;
};

// A tap of Space on the selected card opens its file in the quick preview; a second tap closes it.
TEST_F(QuickPreviewRouteTest, SpaceOnASelectedCardOpensTheQuickPreview)
{
    const CardRecord card = cards().first();
    clickCard(card);
    view().setFocus(Qt::OtherFocusReason);
    QTest::keyPress(view().viewport(), Qt::Key_Space);
    QTest::keyRelease(view().viewport(), Qt::Key_Space);
    test::drainEvents();
    ASSERT_EQ(requests().previewURL(), std::optional(fileOf(card)));
    EXPECT_TRUE(test::spinUntil([this] { return panel() != nullptr; }));

    QTest::keyPress(view().viewport(), Qt::Key_Space);
    QTest::keyRelease(view().viewport(), Qt::Key_Space);
    test::drainEvents();
    EXPECT_EQ(requests().previewURL(), std::nullopt);
}

// The View menu's entry does what Space does, for the selected card; without a selected card it is off.
TEST_F(QuickPreviewRouteTest, TheViewMenuEntryOpensTheQuickPreviewOfTheSelection)
{
    QAction *entry = viewMenuItem(QStringLiteral("快速预览"));
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->isEnabled());

    const CardRecord card = cards().last();
    clickCard(card);
    entry = viewMenuItem(QStringLiteral("快速预览"));
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->isEnabled());
    entry->trigger();
    test::drainEvents();
    ASSERT_EQ(requests().previewURL(), std::optional(fileOf(card)));
    EXPECT_TRUE(test::spinUntil([this] { return panel() != nullptr; }));
}

} // namespace
} // namespace zelvo
