/*
 * Paints a blurred black shadow of a rounded rectangle into a translucent widget that lets the
 * mouse through. The first paint after a change of size or opacity draws the shape as an alpha
 * mask, blurs it and keeps the result as an image; later paints only copy that image. resizeEvent
 * and configureShadow empty the cache, and paintEvent notices this by comparing sizes.
 */
#include "app/shelf/shelf_panel_shadow_view.h"

#include "kit/vocabulary/appearance.h"
#include "kit/vocabulary/design_tokens.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zelvo {

namespace {

/// One pass of a box blur of the alpha channel along rows (or, transposed, along columns).
void shelfShadowBoxBlur(std::vector<float> &alpha, int width, int height, int radius, bool rows)
{
    const int lines = rows ? height : width;
    const int length = rows ? width : height;
    std::vector<float> line(static_cast<size_t>(length), 0.0f);
    for (int l = 0; l < lines; ++l) {
        const auto at = [&](int i) -> float & {
            return rows ? alpha[size_t(l) * size_t(width) + size_t(i)] : alpha[size_t(i) * size_t(width) + size_t(l)];
        };
        // Starts with the window around index 0. Samples beyond either end count as 0, so the
        // shadow thins out towards the image border.
        float sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < length) ? at(i) : 0.0f;
        // Slides the window by one sample per step, so the cost does not grow with the radius.
        // Results go to `line` first, because at(out) must still read the unblurred value.
        for (int i = 0; i < length; ++i) {
            line[size_t(i)] = sum / float(2 * radius + 1);
            const int out = i - radius;
            const int in = i + radius + 1;
            sum += (in < length ? at(in) : 0.0f) - (out >= 0 ? at(out) : 0.0f);
        }
        for (int i = 0; i < length; ++i)
            at(i) = line[size_t(i)];
    }
}

} // namespace

// Only a parentless view is a window of its own and gets the window flags; with a parent it is a
// plain child widget.
ShelfPanelShadowView::ShelfPanelShadowView(const ShelfWindowPlatform &platform, QWidget *parent)
    : QWidget(parent, parent ? Qt::Widget : windowFlagsFor(platform))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    configureShadow();
}

ShelfPanelShadowView::~ShelfPanelShadowView() = default;

Qt::WindowFlags ShelfPanelShadowView::windowFlagsFor(const ShelfWindowPlatform &platform)
{
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowTransparentForInput
                            | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint;
    if (platform.placesPanel)
        flags |= Qt::WindowStaysOnTopHint;
    return flags;
}

void ShelfPanelShadowView::configureShadow()
{
    const float opacity = DesignTokens::Shadows::island.opacity(appearanceForPalette(palette()));
    if (opacity != m_opacity) {
        m_opacity = opacity;
        // An empty image has size 0 × 0, so the next paint finds a mismatch and rebuilds the
        // shadow with the new opacity.
        m_cache = {};
        update();
    }
}

void ShelfPanelShadowView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange
        || event->type() == QEvent::ThemeChange)
        configureShadow();
}

void ShelfPanelShadowView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_cache = {};
}

void ShelfPanelShadowView::paintEvent(QPaintEvent *)
{
    // A widget no more than 64 points wide or high has no shape left between the outsets, and
    // nothing is drawn.
    const QRectF shape = QRectF(rect()).adjusted(outset, outset, -outset, -outset);
    if (shape.isEmpty() || m_opacity <= 0)
        return;
    if (m_cache.size() != size()) {
        // The rounded rectangle's alpha, moved down by the offset and blurred by three box passes (close to a
        // Gaussian of the blur radius).
        const ShadowSpec &spec = DesignTokens::Shadows::island;
        const int w = width();
        const int h = height();
        QImage mask(w, h, QImage::Format_Alpha8);
        // A new QImage holds undefined pixels, and the path covers only part of them.
        mask.fill(0);
        {
            // The scope ends this painter before the mask's pixels are read below.
            QPainter painter(&mask);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(shape.translated(0, spec.y), cornerRadius, cornerRadius);
            painter.fillPath(path, QColor(0, 0, 0, 255));
        }
        std::vector<float> alpha(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y) {
            const uchar *line = mask.constScanLine(y);
            for (int x = 0; x < w; ++x)
                alpha[size_t(y) * size_t(w) + size_t(x)] = float(line[x]) / 255.0f;
        }
        // A blur of 24 gives radius 8, so each pass averages 17 pixels. The lower limit of 1 keeps
        // a small blur from doing nothing.
        const int radius = std::max(1, int(std::lround(spec.blur / 3)));
        for (int pass = 0; pass < 3; ++pass) {
            shelfShadowBoxBlur(alpha, w, h, radius, true);
            shelfShadowBoxBlur(alpha, w, h, radius, false);
        }
        m_cache = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < h; ++y) {
            auto *line = reinterpret_cast<QRgb *>(m_cache.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const int a = std::clamp(int(std::lround(alpha[size_t(y) * size_t(w) + size_t(x)] * m_opacity * 255)),
                                         0, 255);
                // Black has zero colour channels at any alpha, so the value already fits the
                // premultiplied format.
                line[x] = qRgba(0, 0, 0, a);
            }
        }
    }
    QPainter painter(this);
    // Replaces the pixels together with their alpha instead of blending the shadow over what was
    // there.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, m_cache);
}

} // namespace zelvo
