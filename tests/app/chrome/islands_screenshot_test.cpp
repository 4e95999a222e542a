// Pictures of the control island (search open with hits, and collapsed) and of the zoom island over the canvas's
// colour, in light and dark. Kept under ZELVO_SCREENSHOT_DIR when it is set, else under the build folder; run under
// xvfb-run to see them as a real window draws them.

#include "app/chrome/control_island.h"
#include "app/chrome/zoom_island.h"
#include "app/window/island_shadow_backdrop.h"
#include "kit/canvas_model/canvas_viewport.h"
#include "kit/coordinator/navigation/navigation.h"
#include "kit/vocabulary/design_tokens.h"
#include "tests/app/chrome/chrome_space_fixture.h"
#include "tests/app/window/window_widget_support.h"

#include <QDir>
#include <QLineEdit>
#include <QPainter>

namespace zelvo {
namespace {

// The canvas's background behind the islands.
class IslandsBackdrop final : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), DesignTokens::Colors::canvasBackground().resolved());
    }
};

class IslandsScreenshotTest : public test::ChromeSpaceFixture
{
protected:
    QImage shoot(QWidget &widget, const QString &name)
    {
        test::settle();
        const QImage picture = widget.grab().toImage();
        const QByteArray dir = qgetenv("ZELVO_SCREENSHOT_DIR");
        if (dir.isEmpty()) {
            test::saveScreenshot(&widget, name);
        } else {
            QDir().mkpath(QString::fromLocal8Bit(dir));
            picture.save(QDir(QString::fromLocal8Bit(dir)).filePath(name + QStringLiteral(".png")));
        }
        return picture;
    }
};

TEST_F(IslandsScreenshotTest, ControlAndZoomIslandsInLightAndDark)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const test::ScopedAppearance appearance(dark);
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");

        IslandsBackdrop backdrop;
        backdrop.resize(900, 250);
        auto *searching = new ControlIsland(m_model, m_coordinator, &backdrop);
        auto *zoom = new ZoomIsland(m_coordinator, &backdrop);
        for (QWidget *island : {static_cast<QWidget *>(searching), static_cast<QWidget *>(zoom)})
            new IslandShadowBackdrop(island, ViewStyle::islandContainer());
        backdrop.show();

        // Collapsed, the outline open and every link shown.
        m_model->expanded = false;
        m_coordinator->navigation().clearSearch();
        m_coordinator->toggleOutline();
        test::settle();
        searching->adjustSize();
        searching->move(24, 24);
        CanvasViewport viewport;
        viewport.scale = 1.25;
        m_coordinator->viewLink().viewDidChangeViewport(viewport);
        test::settle();
        zoom->adjustSize();
        zoom->move(24, 250 - 24 - zoom->height());
        const QImage collapsed = shoot(backdrop, QStringLiteral("control_island_collapsed_") + look);
        EXPECT_FALSE(collapsed.isNull());

        // The search open over all spaces, two hits in this one.
        m_model->expanded = true;
        m_model->otherExpanded = true;
        m_coordinator->navigation().updateSearch(QStringLiteral("京都"));
        QStringList refs;
        for (const CardRecord &card : m_coordinator->publisher().snapshot().cards)
            refs.append(card.fileRefId);
        m_coordinator->navigation().revealSearchHits(refs.mid(0, 2));
        Q_EMIT m_model->changed();
        test::settle();
        searching->adjustSize();
        EXPECT_EQ(searching->searchField()->text(), QStringLiteral("京都"));
        const QImage open = shoot(backdrop, QStringLiteral("control_island_search_") + look);
        EXPECT_FALSE(open.isNull());
        m_coordinator->toggleOutline();
        m_coordinator->navigation().clearSearch();
        test::settle();
    }
}

} // namespace
} // namespace zelvo
