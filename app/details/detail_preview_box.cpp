/*
 * Paints a file's thumbnail in a rounded box, with a placeholder child in its place until the
 * picture arrives, and a corner badge while the pointer is over it. setRef() leads to load(),
 * which asks the cache for a picture; the callback stores the image, hides the placeholder and
 * repaints. m_ticket names the outstanding request and m_loadedKey the file state it was made for,
 * so late answers can be told apart. The island is reached through optional callbacks that are
 * asked anew at each use, so its state is not kept here.
 */
#include "app/details/detail_preview_box.h"

#include "app/details/details_localization.h"
#include "app/details/hover_fade.h"
#include "app/preview/file_preview_placeholder.h"
#include "kit/canvas_view/thumbnail_cache.h"
#include "kit/vocabulary/design_tokens.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zelvo {

namespace {

constexpr qreal previewBoxRadius = 9;
constexpr qreal previewPlaceholderCardHeight = 126;

// The inset is half the 0.5 wide outline, which keeps the stroke inside the widget: a width of 100
// gives a path from 0.25 to 99.75 and a stroke from 0 to 100. Fill, clip, outline and hit test
// share this path, so clicks match what is drawn.
QPainterPath previewBoxPath(const QRectF &rect)
{
    QPainterPath path;
    path.addRoundedRect(rect.adjusted(0.25, 0.25, -0.25, -0.25), previewBoxRadius, previewBoxRadius);
    return path;
}

} // namespace

DetailPreviewBox::DetailPreviewBox(std::shared_ptr<ThumbnailCache> thumbnails, Island island, QWidget *parent)
    : QWidget(parent), m_thumbnails(std::move(thumbnails)), m_island(std::move(island))
{
    setObjectName(QStringLiteral("inspector.detail.preview"));
    setFixedHeight(int(boxHeight));
    setMinimumWidth(80);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    // The callback ignores the value it gets and only asks for a repaint; paintEvent() reads the
    // opacity itself.
    m_cornerFade = new HoverFade(DesignTokens::Motion::micro, [this](qreal) { update(); }, this);
}

DetailPreviewBox::~DetailPreviewBox()
{
    // The cache is shared and may outlive the box, so an outstanding request is withdrawn here.
    cancel();
}

void DetailPreviewBox::setRef(const FileRefRecord &ref)
{
    const bool samePicture = ref.id == m_ref.id && ref.currentPath == m_ref.currentPath && ref.status == m_ref.status
                             && ref.mtime == m_ref.mtime;
    // Stored even when the picture stays the same, so the record's other fields are current.
    m_ref = ref;
    // The placeholder check lets the first call through even when the record equals the default
    // one.
    if (samePicture && m_placeholder)
        return;
    if (m_placeholder) {
        // Hidden at once because deleteLater() waits for the event loop, and the old card would
        // show beside the new one until then.
        m_placeholder->hide();
        m_placeholder->deleteLater();
    }
    m_placeholder = new FilePreviewPlaceholder(ref, previewPlaceholderCardHeight, this);
    // Lets clicks on the card reach the box, whose mouseReleaseEvent() toggles the island.
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout()->addWidget(m_placeholder);
    load();
    refreshToolTip();
}

bool DetailPreviewBox::showsCornerSymbol() const
{
    return m_hovered && m_island.available && m_island.available();
}

// Follows the fade and not m_hovered, so the symbol can still be fading out when
// showsCornerSymbol() is already false.
qreal DetailPreviewBox::cornerSymbolOpacity() const
{
    return m_island.available && m_island.available() ? m_cornerFade->opacity() : 0.0;
}

void DetailPreviewBox::setReduceMotion(bool reduce)
{
    m_cornerFade->setReduceMotion(reduce);
}

void DetailPreviewBox::cancel()
{
    // Ticket 0 stands for no outstanding request; the reset below keeps one from being withdrawn
    // twice.
    if (m_ticket != 0 && m_thumbnails)
        m_thumbnails->withdraw(m_ticket);
    m_ticket = 0;
}

void DetailPreviewBox::load()
{
    // The late picture of a file shown before never lands: the key changes with the file.
    cancel();
    m_image.reset();
    m_placeholder->show();
    // For id "f1", path "a.png" and no mtime the key is "f1|a.png|-1". Path and mtime are part of
    // it, so a moved or changed file also rejects an older picture.
    m_loadedKey = m_ref.id + u'|' + m_ref.currentPath + u'|' + QString::number(m_ref.mtime.value_or(-1));
    update();
    // Without a cache, an id or an existing file there is nothing to request, and the placeholder
    // stays.
    if (!m_thumbnails || m_ref.id.isEmpty() || m_ref.status == FileRefRecord::Status::Missing)
        return;
    const qreal ratio = devicePixelRatioF();
    const qreal scale = ratio > 0 ? ratio : 2;
    const QPointer<DetailPreviewBox> self(this);
    const QString key = m_loadedKey;
    m_ticket = m_thumbnails->thumbnail(m_ref.id, m_ref.currentPath, QSizeF(thumbnailWidth, boxHeight), scale,
                                       [self, key](std::optional<QImage> image) {
                                           if (!self || self->m_loadedKey != key)
                                               return;
                                           // The request is answered, with or without a picture,
                                           // so cancel() has nothing left to withdraw. With no
                                           // picture the placeholder remains visible.
                                           self->m_ticket = 0;
                                           if (!image || image->isNull())
                                               return;
                                           self->m_image = std::move(image);
                                           self->m_placeholder->hide();
                                           self->update();
                                       });
}

// Runs on a new file, on entering and after a click, because nothing here reports a change of the
// island.
void DetailPreviewBox::refreshToolTip()
{
    if (!m_island.available || !m_island.available()) {
        setToolTip(QString());
        return;
    }
    const bool visible = m_island.visible && m_island.visible();
    setToolTip(visible ? InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "关闭预览"))
                       : InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "放大预览，查看内容")));
}

void DetailPreviewBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = previewBoxPath(QRectF(rect()));
    painter.fillPath(path, DesignTokens::Colors::cardBackground().resolved());
    if (m_image) {
        painter.save();
        painter.setClipPath(path);
        const qreal ratio = std::max<qreal>(1, m_image->devicePixelRatio());
        // Fits the whole picture and centres it. In a box of 300 by 200, an image of 800 by 400
        // pixels at ratio 2 is 400 by 200, is scaled to 300 by 150 and starts at y = 25.
        const QSizeF fitted = (QSizeF(m_image->size()) / ratio).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, *m_image);
        // Removes the clip before the outline is drawn, as it would cut off the outer half of the
        // stroke.
        painter.restore();
    }
    painter.setPen(QPen(DesignTokens::Colors::hairline().resolved(), 0.5));
    painter.drawPath(path);
    const qreal cornerOpacity = cornerSymbolOpacity();
    if (cornerOpacity <= 0)
        return;
    painter.setOpacity(cornerOpacity);
    // Two arrows along the diagonal: outwards to open the island, inwards to close it.
    const QRectF corner(width() - 4 - 22, height() - 4 - 22, 22, 22);
    QPainterPath badge;
    badge.addRoundedRect(corner, 6, 6);
    painter.fillPath(badge, DesignTokens::Colors::regionFill().resolved());
    painter.setPen(QPen(DesignTokens::Colors::textSecondary().resolved(), 1.2, Qt::SolidLine, Qt::RoundCap));
    // The badge is 22 wide and 6 is taken off each side, which leaves a 10 by 10 square for the
    // arrows.
    const QRectF glyph = corner.adjusted(6, 6, -6, -6);
    const bool closes = m_island.visible && m_island.visible();
    const QPointF a = glyph.topLeft();
    const QPointF b = glyph.bottomRight();
    painter.drawLine(a, b);
    const qreal arm = 3.5;
    // `dx` and `dy` point from the tip back along the arms. At the top left corner (1, 1) sends
    // them right and down, so the arrow points outwards.
    const auto head = [&painter, arm](QPointF tip, qreal dx, qreal dy) {
        painter.drawLine(tip, tip + QPointF(dx * arm, 0));
        painter.drawLine(tip, tip + QPointF(0, dy * arm));
    };
    if (closes) {
        // The tips sit 1 to either side of the centre in both axes, which leaves a gap between the
        // heads.
        const QPointF middle = (a + b) / 2;
        head(middle - QPointF(1, 1), -1, -1);
        head(middle + QPointF(1, 1), 1, 1);
    } else {
        head(a, 1, 1);
        head(b, -1, -1);
    }
}

void DetailPreviewBox::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the rounded shape, such as after dragging away, doesn't toggle and goes to
    // the base class.
    if (event->button() == Qt::LeftButton && previewBoxPath(QRectF(rect())).contains(event->position())
        && m_island.toggle) {
        m_island.toggle();
        // The toggle may have changed the island's visibility, on which both the tooltip and the
        // arrows depend.
        refreshToolTip();
        update();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void DetailPreviewBox::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    // Started even when the island is unavailable; cornerSymbolOpacity() then keeps the symbol at
    // 0.
    m_cornerFade->setShown(true);
    refreshToolTip();
    update();
    QWidget::enterEvent(event);
}

void DetailPreviewBox::leaveEvent(QEvent *event)
{
    m_hovered = false;
    m_cornerFade->setShown(false);
    update();
    QWidget::leaveEvent(event);
}

bool DetailPreviewBox::event(QEvent *event)
{
    // Another screen can have another pixel ratio, so the picture is requested again at the new
    // scale. The id check also keeps load() from running before setRef() has made the placeholder
    // it shows.
    if (event->type() == QEvent::ScreenChangeInternal && !m_ref.id.isEmpty())
        load();
    return QWidget::event(event);
}

} // namespace zelvo
