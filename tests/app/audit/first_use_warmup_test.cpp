#include "app/widgets/first_use_warmup.h"

#include "app/widgets/panel_widgets.h"
#include "kit/vocabulary/appearance.h"
#include "kit/vocabulary/design_tokens.h"

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QImage>
#include <QPalette>
#include <QSignalSpy>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace zelvo {
namespace {

// The warm-up runs once per process, on the event loop's turns: one step per timer turn, so that input and paints go
// between its steps; it leaves no widget behind, and a second start does nothing.
TEST(FirstUseWarmupTest, RunsOneStepPerTurnOnceAndLeavesNoWidgetBehind)
{
    ASSERT_FALSE(FirstUseWarmup::isFinished());
    const qsizetype widgetsBefore = QApplication::allWidgets().size();
    const size_t stepCount = FirstUseWarmup::steps().size();
    ASSERT_GT(stepCount, size_t(2));

    FirstUseWarmup::start();
    ASSERT_NE(FirstUseWarmup::instance(), nullptr);
    FirstUseWarmup *const warmup = FirstUseWarmup::instance();
    QSignalSpy finished(warmup, &FirstUseWarmup::finished);
    FirstUseWarmup::start(); // already running: the same warm-up goes on
    EXPECT_EQ(FirstUseWarmup::instance(), warmup);
    EXPECT_FALSE(FirstUseWarmup::isFinished()) << "nothing runs before the event loop turns";

    // Count the loop's turns until it ends: every step is a turn of its own.
    int turns = 0;
    QElapsedTimer waited;
    waited.start();
    while (!FirstUseWarmup::isFinished() && waited.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!FirstUseWarmup::isFinished())
            ++turns;
    }
    ASSERT_TRUE(FirstUseWarmup::isFinished());
    EXPECT_EQ(finished.count(), 1);
    EXPECT_GE(turns, int(stepCount) - 1);
    EXPECT_EQ(QApplication::allWidgets().size(), widgetsBefore);

    // Started again once finished, nothing runs.
    FirstUseWarmup::start();
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 1);
}

/// A small panel face: a label of Latin and Han text and symbols the warm-up draws ahead, painted into an image.
QImage firstUseWarmupFace()
{
    QWidget face;
    face.setAttribute(Qt::WA_DontShowOnScreen);
    auto *row = new QHBoxLayout(&face);
    row->addWidget(new SymbolGlyph(QStringLiteral("xmark"), 12, DesignTokens::Colors::textSecondary(), QSize(28, 28)));
    row->addWidget(new SymbolGlyph(QStringLiteral("folder"), 20, DesignTokens::Colors::accent(), QSize(24, 24)));
    row->addWidget(makeAuditLabel(QStringLiteral("source-7 · 监控的文件夹 /tmp/Photos"), DesignTokens::Fonts::body(),
                                  DesignTokens::Colors::textPrimary(), &face));
    face.resize(360, 40);
    QImage image(face.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    face.render(&image);
    return image;
}

// What the warm-up keeps (symbols drawn, glyphs rasterised) is what a panel would have drawn itself: in either look,
// a face painted after it is the face painted before it, pixel for pixel.
TEST(FirstUseWarmupTest, PanelsDrawTheSameAfterTheWarmUpInBothLooks)
{
    const QPalette light = QApplication::palette();
    ASSERT_EQ(currentAppearance(), Appearance::Light);
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, Qt::white);
    for (const Appearance look : {Appearance::Light, Appearance::Dark}) {
        SCOPED_TRACE(look == Appearance::Dark ? "dark" : "light");
        QApplication::setPalette(look == Appearance::Dark ? dark : light);
        ASSERT_EQ(currentAppearance(), look);
        const QImage before = firstUseWarmupFace();
        for (const std::function<void()> &step : FirstUseWarmup::steps())
            step();
        EXPECT_EQ(firstUseWarmupFace(), before);
    }
    QApplication::setPalette(light);
    EXPECT_EQ(currentAppearance(), Appearance::Light);
}

} // namespace
} // namespace zelvo
