// A group drawn zoomed far out leaves out what would be too small to read.

#include "kit/canvas_view/group_layer.h"
#include "kit/canvas_view/layer_part.h"
#include "kit/database/group_record.h"
#include "tests/kit/canvas_view/canvas_view_fixtures.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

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

} // namespace
} // namespace zelvo
