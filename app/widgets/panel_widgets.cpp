#include "app/widgets/panel_widgets.h"

#include "kit/vocabulary/symbol_icons.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>

namespace zelvo {

namespace {

/// A symbol's raster, shared by every glyph that draws the same symbol at the same size, colour and pixel ratio:
/// long lists show the same few symbols on every row. The raster is a pure function of that key and of icons built
/// into the application, so a kept one is what a new render would give. Glyphs paint on the GUI thread only.
QImage panelGlyphImage(const QString &name, qreal size, const QColor &color, qreal ratio)
{
    static QHash<QString, QImage> rasters;
    const QString key = name + QLatin1Char('|') + QString::number(size) + QLatin1Char('|')
                        + QString::number(color.rgba(), 16) + QLatin1Char('|') + QString::number(ratio);
    if (const auto found = rasters.constFind(key); found != rasters.cend())
        return *found;
    // A handful of symbols in two looks; the bound only guards against a caller that varies sizes without end.
    if (rasters.size() >= 512)
        rasters.clear();
    return *rasters.insert(key, SymbolIcons::render(name, size, color, ratio));
}

} // namespace

void setAuditLabelColor(QLabel *label, const DynamicColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color.resolved());
    palette.setColor(QPalette::Text, color.resolved());
    label->setPalette(palette);
}

void scheduleCoalescedRefresh(QObject *owner, bool &pending, std::function<void()> refresh)
{
    if (pending)
        return;
    pending = true;
    QTimer::singleShot(0, owner, [&pending, refresh = std::move(refresh)] {
        if (pending)
            refresh();
    });
}

QLabel *makeAuditLabel(const QString &text, const QFont &font, const DynamicColor &color, QWidget *parent, bool wrap)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    label->setWordWrap(wrap);
    if (wrap)
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    setAuditLabelColor(label, color);
    return label;
}

ElidedLabel::ElidedLabel(const QString &text, Qt::TextElideMode mode, QWidget *parent)
    : QLabel(parent), m_full(text), m_mode(mode)
{
    setTextFormat(Qt::PlainText);
    // Takes its natural width when it can, and gives way down to nothing (its minimum size is 0 wide).
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Names come from files and users: the tool tip shows them as plain text, never as markup.
    setToolTip(text.toHtmlEscaped());
    refresh();
}

void ElidedLabel::setFullText(const QString &text)
{
    m_full = text;
    m_naturalWidth.reset();
    setToolTip(text.toHtmlEscaped());
    updateGeometry();
    refresh();
}

QSize ElidedLabel::minimumSizeHint() const
{
    return QSize(0, QLabel::minimumSizeHint().height());
}

QSize ElidedLabel::sizeHint() const
{
    return QSize(naturalWidth(), QLabel::sizeHint().height());
}

int ElidedLabel::naturalWidth() const
{
    // Layouts ask for the size hint many times a pass, and shaping a text is the costly part of it. The width
    // depends only on the text and the font, both part of the key, so a remembered width is never stale.
    const QFont &current = font();
    if (!m_naturalWidth || m_measuredFont != current) {
        m_naturalWidth = fontMetrics().horizontalAdvance(m_full);
        m_measuredFont = current;
    }
    return *m_naturalWidth;
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    refresh();
}

void ElidedLabel::refresh()
{
    const int natural = naturalWidth();
    const int available = width() > 0 ? width() : natural;
    // The width the label asks for always shows the whole text: eliding measures a little wider than it.
    setText(available >= natural ? m_full : fontMetrics().elidedText(m_full, m_mode, available));
}

SymbolGlyph::SymbolGlyph(const QString &name, qreal glyphSize, const DynamicColor &color, QSize box, QWidget *parent)
    : QWidget(parent), m_name(name), m_glyphSize(glyphSize), m_color(color), m_box(box)
{
    setFixedSize(box);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolGlyph::paintEvent(QPaintEvent *)
{
    // Rasterised again only when the colour (a new look) or the pixel ratio (another screen) differs from the
    // last paint's: the name and size never change, so the kept image is the one a fresh render would give.
    const QColor color = m_color.resolved();
    const qreal ratio = devicePixelRatioF();
    if (m_image.isNull() || m_imageColor != color || m_imageRatio != ratio) {
        m_image = panelGlyphImage(m_name, m_glyphSize, color, ratio);
        m_imageColor = color;
        m_imageRatio = ratio;
    }
    const QImage &image = m_image;
    QPainter painter(this);
    const QSizeF size = QSizeF(image.size()) / image.devicePixelRatio();
    painter.drawImage(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), image);
}

PlainRowButton::PlainRowButton(QWidget *parent) : QAbstractButton(parent)
{
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(8);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void PlainRowButton::setFill(std::optional<DynamicColor> fill, qreal radius)
{
    m_fill = std::move(fill);
    m_radius = radius;
    update();
}

QSize PlainRowButton::sizeHint() const
{
    return m_row->sizeHint();
}

QSize PlainRowButton::minimumSizeHint() const
{
    return m_row->minimumSize();
}

void PlainRowButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_fill) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        painter.fillPath(path, m_fill->resolved());
    }
    if (isDown())
        painter.fillRect(rect(), QColor(0, 0, 0, 12));
    if (!isEnabled())
        painter.fillRect(rect(), QColor(128, 128, 128, 0));
}

QAbstractButton *makeTextButton(const QString &text, const QFont &font, const DynamicColor &color, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setFont(font);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, color.resolved());
    button->setPalette(palette);
    return button;
}

QWidget *makeHairline(const DynamicColor &color, QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, color.resolved());
    line->setPalette(palette);
    return line;
}

LayoutPassHold::LayoutPassHold(std::initializer_list<QLayout *> layouts)
{
    for (QLayout *layout : layouts) {
        Q_ASSERT(layout);
        if (layout->isEnabled()) {
            layout->setEnabled(false);
            m_held.push_back(layout);
        }
    }
}

LayoutPassHold::~LayoutPassHold()
{
    for (QLayout *layout : m_held)
        layout->setEnabled(true);
    // A hidden panel is laid out when it shows.
    for (QLayout *layout : m_held) {
        if (const QWidget *widget = layout->parentWidget(); widget && widget->isVisible())
            layout->activate();
    }
}

void clearAuditLayout(QBoxLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        } else if (auto *inner = qobject_cast<QBoxLayout *>(item->layout())) {
            clearAuditLayout(inner);
        }
        delete item;
    }
}

} // namespace zelvo
