// A group drawn zoomed far out leaves out what would be too small to read.

#include "kit/canvas_view/group_layer.h"
#include "kit/canvas_view/layer_part.h"
#include "kit/database/group_record.h"
#include "tests/kit/canvas_view/canvas_view_fixtures.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace zelvo {
namespace {

using testing_canvas_view::fixedMeasurer;

TEST(GroupLayerZoomTest, LabelsAreLeftOutOnlyWhenTooSmallToRead)
{
    GroupRecord group;
    group.id = QStringLiteral("G");
    group.name = QStringLiteral("Invoices");
    group.w = 400;
    group.h = 300;
    GroupLayer layer(group.id, nullptr, fixedMeasurer());
    layer.apply(group, 3, 0, std::nullopt, std::nullopt, GroupLayer::ThumbnailRole::None);
    layer.setGroupFrame(QRectF(0, 0, 400, 300));
    for (const double scale : {1.0, 0.5, 0.3, 0.1}) {
        SCOPED_TRACE(scale);
        int texts = 0;
        LayerPart::setTextRecorder([&texts](const QRectF &) { ++texts; });
        QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.scale(scale, scale);
        layer.paint(painter);
        painter.end();
        LayerPart::setTextRecorder(nullptr);
        if (scale >= 0.5)
            EXPECT_GE(texts, 2) << "title and count";
        else
            EXPECT_EQ(texts, 0);
        // The region shows at every zoom.
        EXPECT_NE(image.pixel(int(200 * scale), int(200 * scale)), QColor(Qt::white).rgb());
    }
}

TEST(GroupLayerZoomTest, AZoomedOutRegionCoversWhatItsSmoothFillCovers)
{
    // Zoomed out, the region's straight parts are filled unsmoothed: the same pixels, corners included, within a
    // rounding step of the smooth fill (a strong tint, so a gap or a doubled seam shows).
    GroupRecord group;
    group.id = QStringLiteral("G");
    group.color = QStringLiteral("#0040FF");
    group.w = 400;
    group.h = 300;
    GroupLayer layer(group.id, nullptr, fixedMeasurer());
    layer.apply(group, 0, 0, std::nullopt, std::nullopt, GroupLayer::ThumbnailRole::None);
    layer.setGroupFrame(QRectF(3.3, 5.7, 400, 300));
    const QRectF frame = layer.bounds();
    ASSERT_FALSE(frame.isEmpty());
    for (const double scale : {0.45, 0.3, 0.25}) {
        SCOPED_TRACE(scale);
        const auto render = [&](const std::function<void(QPainter &)> &paint) {
            QImage image(200, 160, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            // Off the pixel grid, so the region's edges fall inside pixels.
            painter.translate(1.3, 2.6);
            painter.scale(scale, scale);
            paint(painter);
            return image;
        };
        const QImage drawn = render([&](QPainter &painter) { layer.paint(painter); });
        const QImage smooth = render([&](QPainter &painter) {
            QPainterPath path;
            path.addRoundedRect(frame, 16, 16);
            painter.fillPath(path, layer.presentationBackgroundColor());
        });
        // Below the label chip: the sides, the bottom corners and the middle, inside and outside the region; the
        // pixels its edges cross differ by their coverage only.
        const QRectF onScreen = QTransform::fromTranslate(1.3, 2.6).scale(scale, scale).mapRect(frame);
        const QRectF area = onScreen.adjusted(-3, 60 * scale, 3, 3);
        const QRectF inner = onScreen.adjusted(1, 1, -1, -1);
        const QRectF outer = onScreen.adjusted(-1, -1, 1, 1);
        int differing = 0;
        for (int y = int(area.top()); y <= int(area.bottom()); ++y) {
            for (int x = int(area.left()); x <= int(area.right()); ++x) {
                const QRectF pixel(x, y, 1, 1);
                if (!inner.contains(pixel) && outer.intersects(pixel) && !pixel.contains(outer))
                    continue;
                const QColor a = drawn.pixelColor(x, y);
                const QColor b = smooth.pixelColor(x, y);
                differing += qAbs(a.red() - b.red()) > 8 || qAbs(a.green() - b.green()) > 8
                    || qAbs(a.blue() - b.blue()) > 8;
            }
        }
        EXPECT_EQ(differing, 0);
        EXPECT_NE(drawn.pixel(int(frame.center().x() * scale) + 1, int(frame.center().y() * scale) + 2),
                  QColor(Qt::white).rgb());
    }
}

} // namespace
} // namespace zelvo
