// Pictures of the identity island and the rail with its flyout open, light and dark, over the canvas colour. Kept
// under ZELVO_SCREENSHOT_DIR when it is set, else under screenshots/ beside the test executable.

#include "app/chrome/identity_island.h"
#include "app/chrome/workspace_flyout.h"
#include "app/chrome/workspace_flyout_presence.h"
#include "app/chrome/workspace_rail_island.h"
#include "app/shell/app_model_identity.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/appearance.h"
#include "kit/store/session_store.h"
#include "tests/app/window/space_model_fixture.h"
#include "tests/app/window/window_widget_support.h"

#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

/// The canvas colour behind the islands.
class RailScreenshotBackdrop final : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), DesignTokens::Colors::canvasBackground().resolve(appearanceForPalette(palette())));
    }
};

class RailScreenshotTest : public test::SpaceModelFixture, public ::testing::WithParamInterface<bool>
{
};

TEST_P(RailScreenshotTest, CapsuleAndRailWithTheFlyoutOpen)
{
    const bool dark = GetParam();
    test::ScopedAppearance appearance(dark);
    const QString open = space(QStringLiteral("京都旅行 · 照片"), 4);
    const QString second = space(QStringLiteral("Design Review"), 2);
    space(QStringLiteral("报税 2024"), 1);
    space(QStringLiteral("music"), 1);
    archivedSpace(QStringLiteral("旧项目"));
    SessionStore(m_db).setDescription(second, QStringLiteral("每周五的设计评审材料"));
    makeModel();
    m_model->openWorkspace(open);
    ASSERT_TRUE(test::settleUntil([&] { return openId() == open; }));
    AppWorkspaceChromeModel chrome(m_model, {});

    RailScreenshotBackdrop host;
    host.resize(560, 460);
    IdentityIsland identity(chrome, &host);
    identity.move(14, 14);
    identity.resize(identity.sizeHint());
    WorkspaceRailIsland rail(chrome, &host);
    rail.presence()->setDelays(0, 0);
    rail.setGeometry(14, 74, rail.sizeHint().width(), 372);
    host.show();
    rail.presence()->pointerEntered();
    ASSERT_TRUE(test::settleUntil([&] { return rail.flyout() != nullptr; }));
    test::settle();

    const QString name = dark ? QStringLiteral("rail_capsule_flyout_dark") : QStringLiteral("rail_capsule_flyout_light");
    const QImage picture = host.grab().toImage();
    const QByteArray dir = qgetenv("ZELVO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        EXPECT_TRUE(test::saveScreenshot(&host, name));
    else
        EXPECT_TRUE(QDir().mkpath(QString::fromLocal8Bit(dir))
                    && picture.save(QDir(QString::fromLocal8Bit(dir)).filePath(name + QStringLiteral(".png"))));
    // The open space's rail item is drawn on the accent.
    WorkspaceRailItem *first = rail.items().front();
    const QPoint centre = first->mapTo(&host, QPoint(6, 10));
    EXPECT_EQ(QColor(picture.pixel(centre)).rgb(),
              DesignTokens::Colors::accent().resolve(dark ? Appearance::Dark : Appearance::Light).rgb());
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, RailScreenshotTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? std::string("dark") : std::string("light"); });

} // namespace
} // namespace zelvo
