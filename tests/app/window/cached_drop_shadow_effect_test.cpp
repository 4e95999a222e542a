/*
 * Renders the same small scene through Qt's stock drop shadow and through a caching one, and
 * requires pixel-identical images. Both scenes are changed in step and drawn off-screen into an
 * image, after which the caching effect's blur counter tells whether that drawing reused the
 * shadow or computed it again. The counter is compared after drawing, so a scene has to be
 * rendered between a change and its check.
 */
#include "app/window/cached_drop_shadow_effect.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace zelvo {
namespace {

/// A floating island: a translucent widget painting a rounded card with a line of detail, whose width can change.
class Island final : public QWidget
{
public:
    explicit Island(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }
    // A plain field: setting it calls no update(), so a new bar length shows up only when the
    // island is next painted.
    int detail = 60;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xFA, 0xFA, 0xFB));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        painter.fillRect(QRect(16, 20, detail, 10), QColor(0x33, 0x66, 0x99));
    }
};

/// A canvas with an island over it, shadowed by `effect`.
struct Shadowed
{
    // The effect must be heap-allocated, because setGraphicsEffect() hands its ownership to the
    // island, which the canvas owns in turn.
    explicit Shadowed(QGraphicsDropShadowEffect *effect)
    {
        canvas.resize(420, 320);
        canvas.setAutoFillBackground(true);
        QPalette palette = canvas.palette();
        palette.setColor(QPalette::Window, QColor(0xF1, 0xF2, 0xF4));
        canvas.setPalette(palette);
        island = new Island(&canvas);
        // Leaves 60, 50, 100 and 90 pixels at the left, top, right and bottom, so a blur of 24
        // shifted down by 6 fades out inside the canvas instead of being cut off.
        island->setGeometry(60, 50, 260, 180);
        effect->setColor(QColor(0, 0, 0, 60));
        effect->setBlurRadius(24);
        effect->setOffset(0, 6);
        island->setGraphicsEffect(effect);
    }
    QImage frame()
    {
        QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        canvas.render(&image);
        return image;
    }
    QWidget canvas;
    Island *island = nullptr;
};

TEST(CachedDropShadowEffectTest, DrawsTheStockShadowAndBlursAgainOnlyWhenTheIslandChanges)
{
    Shadowed stock(new QGraphicsDropShadowEffect);
    auto *effect = new CachedDropShadowEffect;
    Shadowed cached(effect);
    EXPECT_EQ(cached.frame(), stock.frame());
    EXPECT_EQ(effect->blurCount(), 1);
    // The canvas beneath repaints (a card dragged under the island): the island looks the same, the shadow is kept.
    EXPECT_EQ(cached.frame(), stock.frame());
    EXPECT_EQ(effect->blurCount(), 1);

    const struct
    {
        const char *what;
        std::function<void(Shadowed &)> change;
    } changes[] = {
        {"the island's content", [](Shadowed &t) { t.island->detail = 140; }},
        {"the shadow's colour", [](Shadowed &t) {
             static_cast<QGraphicsDropShadowEffect *>(t.island->graphicsEffect())->setColor(QColor(0, 0, 0, 120));
         }},
        {"the shadow's reach", [](Shadowed &t) {
             static_cast<QGraphicsDropShadowEffect *>(t.island->graphicsEffect())->setBlurRadius(10);
         }},
        {"the shadow's offset", [](Shadowed &t) {
             static_cast<QGraphicsDropShadowEffect *>(t.island->graphicsEffect())->setOffset(2, 3);
         }},
    };
    // The changes pile up on both scenes, and the count must rise by exactly one for each: from 1
    // to 2, 3, 4 and 5.
    int blurs = effect->blurCount();
    for (const auto &c : changes) {
        SCOPED_TRACE(c.what);
        c.change(stock);
        c.change(cached);
        EXPECT_EQ(cached.frame(), stock.frame());
        EXPECT_EQ(effect->blurCount(), ++blurs);
    }
}

} // namespace
} // namespace zelvo
