/*
 * Fills the viewport palette with a marker colour, renders an empty canvas off screen and counts
 * pixels that still show that colour or are not fully opaque. The check runs for both appearances
 * and, within each, at two zoom levels on the same view, so a repaint after a viewport change is
 * covered too.
 */
#include "kit/canvas_view/canvas_view.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_view/animation_driver.h"
#include "kit/canvas_view/media_clock.h"
#include "kit/canvas_view/thumbnail_cache.h"
#include "kit/vocabulary/appearance.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPalette>

#include <memory>

namespace zelvo {
namespace {

// The viewport does not fill its palette first: the canvas background must reach every pixel of every paint.
TEST(CanvasViewBackgroundTest, EveryPixelOfTheViewIsTheCanvasItselfNeverThePaletteBeneath)
{
    for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
        SCOPED_TRACE(appearance == Appearance::Light ? "light" : "dark");
        // Declared before the view, which holds a pointer to it, so that it is destroyed after the
        // view.
        AnimationDriver driver(std::make_shared<ManualMediaClock>(0));
        CanvasView view(std::make_shared<ThumbnailCache>(), &driver);
        view.appearanceOverride = appearance;
        QPalette palette = view.viewport()->palette();
        const QColor beneath(255, 0, 255);
        for (const QPalette::ColorRole role : {QPalette::Base, QPalette::Window})
            palette.setColor(role, beneath);
        view.viewport()->setPalette(palette);
        view.resize(420, 300);
        view.apply(CanvasSnapshot(), {}, {}, false);
        for (const double scale : {1.0, 0.3}) {
            view.setViewport(scale, QPointF(13.5, 7.25));
            const QImage picture = view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
            ASSERT_FALSE(picture.isNull());
            int foreign = 0;
            for (int y = 0; y < picture.height(); ++y) {
                for (int x = 0; x < picture.width(); ++x) {
                    const QRgb pixel = picture.pixel(x, y);
                    // QColor built from a QRgb drops the alpha and compares as opaque, so
                    // transparency needs its own test. The condition adds 0 or 1 per pixel.
                    foreign += qAlpha(pixel) != 255 || QColor(pixel) == beneath;
                }
            }
            EXPECT_EQ(foreign, 0) << "at zoom " << scale;
        }
    }
}

} // namespace
} // namespace zelvo
