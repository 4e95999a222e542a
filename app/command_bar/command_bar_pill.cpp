/*
 * Draws the small painted parts of the command bar: island surfaces, a tinted symbol, the shortcut
 * hint and the collapsed pill built from them. The pill's owner pushes state in through
 * `setContent` and `setDot`, and the pill only stores and paints it. Its glyph and spinner are
 * child widgets sharing one spot, while the capsule, the hint and the dot are painted by the pill
 * itself. `rowSize` fixes the capsule's measure, from which the size hint, the placing of the
 * children and the painting all follow. Colours that depend on the appearance are looked up at
 * paint time, except the symbol's and the dot's, which the caller passes in.
 */
#include "app/command_bar/command_bar_pill.h"

#include "app/chrome/island_progress_indicator.h"
#include "app/command_bar/command_bar_motion.h"
#include "kit/vocabulary/appearance.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/symbol_icons.h"
#include "kit/vocabulary/view_style.h"

#include <QEasingCurve>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextDocument>
#include <QVariantAnimation>

namespace zelvo {
namespace {

constexpr int kPillGap = 4;
constexpr int kPillPaddingX = 8;
constexpr int kPillPaddingY = 4;
constexpr qreal kPillHoverScale = 1.05;
/// The dot sits 2 to the right of and 2 above the capsule's top trailing corner.
constexpr int kPillDotOutset = 2;
constexpr qreal kHintPaddingX = 4;
constexpr qreal kHintPaddingY = 2;
constexpr qreal kHintRadius = 6;

} // namespace

QString commandBarPlainToolTip(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    // The `<qt>` wrapper makes the tip read the escapes as rich text: "<b>.txt" becomes
    // "<qt>&lt;b&gt;.txt</qt>" and shows as "<b>.txt". Escaping without it could leave the
    // entities visible.
    return QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>");
}

CommandBarSurface::CommandBarSurface(ViewStyle::Island island, QWidget *parent) : QWidget(parent), m_island(island)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void CommandBarSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ViewStyle::paintIsland(painter, QRectF(rect()), m_island, currentAppearance());
}

CommandBarSymbol::CommandBarSymbol(qreal glyphSize, QSize box, QWidget *parent)
    : QWidget(parent), m_glyphSize(glyphSize), m_box(box)
{
    setFixedSize(box);
    // Lets clicks on the glyph reach the button beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CommandBarSymbol::setSymbol(const QString &name, const QColor &color)
{
    if (m_name == name && m_color == color)
        return;
    m_name = name;
    m_color = color;
    update();
}

void CommandBarSymbol::paintEvent(QPaintEvent *)
{
    if (m_name.isEmpty())
        return;
    QPainter painter(this);
    const QImage image = SymbolIcons::render(m_name, m_glyphSize, m_color, devicePixelRatioF());
    // The image is rendered in device pixels and centred in logical ones: 26 pixels at a ratio of
    // 2 count as 13, leaving 1.5 on either side of a box 16 wide.
    const QSizeF size = QSizeF(image.size()) / image.devicePixelRatio();
    painter.drawImage(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), image);
}

QSize CommandBarHint::hintSize(const QString &text)
{
    const QFontMetricsF metrics(DesignTokens::Fonts::caption());
    // `toSize` rounds to the nearest integer, so the width gets one more pixel to keep the caption
    // from being cut: 20.4 of text plus 8 of padding is 28.4, rounded to 28 and grown to 29.
    return QSizeF(metrics.horizontalAdvance(text) + 2 * kHintPaddingX, metrics.height() + 2 * kHintPaddingY)
        .toSize()
        .grownBy({0, 0, 1, 0});
}

// Static so that the pill can paint the hint with its own scaled painter; the hint widget uses the
// same code. The caller sets antialiasing.
void CommandBarHint::paintHint(QPainter &painter, const QRectF &rect, const QString &text)
{
    const Appearance appearance = currentAppearance();
    ViewStyle::paintHairlineBorder(painter, rect, kHintRadius, false, 1, appearance);
    painter.setFont(DesignTokens::Fonts::caption());
    painter.setPen(DesignTokens::Colors::textTertiary().resolve(appearance));
    painter.drawText(rect, Qt::AlignCenter, text);
}

CommandBarHint::CommandBarHint(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
{
    setFixedSize(hintSize(text));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize CommandBarHint::sizeHint() const { return hintSize(m_text); }

void CommandBarHint::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintHint(painter, QRectF(rect()), m_text);
}

CommandBarPill::CommandBarPill(bool animated, QWidget *parent) : QAbstractButton(parent), m_animated(animated)
{
    // A click on the pill must not take the keyboard focus.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // The box width of 16 is repeated in `rowSize` and `paintEvent`; the three change together.
    m_glyph = new CommandBarSymbol(13, QSize(16, rowHeight), this);
    m_spinner = new IslandProgressIndicator(this);
    m_spinner->hide();
    m_hover = new QVariantAnimation(this);
    m_hover->setDuration(commandBarFadeDurationMs);
    m_hover->setEasingCurve(DesignTokens::Motion::microCurve());
    connect(m_hover, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_scale = value.toReal();
        update();
    });
}

CommandBarPill::~CommandBarPill() = default;

QSize CommandBarPill::rowSize() const
{
    const QSize hint = CommandBarHint::hintSize(m_hint);
    // A hint 40 wide gives 16 + 16 + 4 + 40 = 76 by 28 + 8 = 36.
    return {kPillPaddingX * 2 + 16 + kPillGap + hint.width(), rowHeight + kPillPaddingY * 2};
}

QSize CommandBarPill::sizeHint() const
{
    // Room for the dot beyond the corner and for the growth under the pointer.
    const QSize row = rowSize();
    return {row.width() + kPillDotOutset * 2 + 2, row.height() + kPillDotOutset * 2 + 2};
}

void CommandBarPill::setContent(bool busy, const QString &symbol, const QColor &symbolColor, const QString &hint)
{
    const bool hintChanged = hint != m_hint;
    m_busy = busy;
    m_hint = hint;
    m_glyph->setSymbol(symbol, symbolColor);
    m_glyph->setVisible(!busy);
    m_spinner->setVisible(busy);
    // The hint is the only content that changes the pill's width; busy state and symbol swap
    // within the same box and need no new layout.
    if (hintChanged) {
        updateGeometry();
        placeChildren();
    }
    update();
}

void CommandBarPill::setDot(std::optional<QColor> color)
{
    if (m_dot == color)
        return;
    m_dot = color;
    // `sizeHint` reserves the dot's room whether or not it shows, so a repaint is enough.
    update();
}

void CommandBarPill::setHovering(bool hovering)
{
    const qreal target = hovering ? kPillHoverScale : 1;
    if (!m_animated) {
        m_scale = target;
        update();
        return;
    }
    m_hover->stop();
    // Starts from the scale reached so far, so a pointer leaving at 1.02 shrinks from there
    // instead of jumping to 1.05 first.
    m_hover->setStartValue(m_scale);
    m_hover->setEndValue(target);
    m_hover->start();
}

void CommandBarPill::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    setHovering(true);
}

void CommandBarPill::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    setHovering(false);
}

QRectF CommandBarPill::capsuleRect() const
{
    // The capsule stands at the bottom leading corner, leaving the outset for the dot.
    const QSize row = rowSize();
    // Measured from the widget's actual height, so surplus height ends up above the capsule. At
    // the hinted height of 42 a row of 36 starts at 5, which leaves the dot's top at 3.
    return {1, qreal(height() - 1 - row.height()), qreal(row.width()), qreal(row.height())};
}

void CommandBarPill::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    // The children hang from the capsule, which follows the bottom edge, so each resize moves
    // them.
    placeChildren();
}

void CommandBarPill::placeChildren()
{
    const QRectF capsule = capsuleRect();
    const QPoint glyphAt(int(capsule.left()) + kPillPaddingX, int(capsule.top()) + kPillPaddingY);
    m_glyph->move(glyphAt);
    // The spinner is a square of 28 over a glyph box 16 wide; starting 6 further left puts both
    // centres at 8 from the box's left edge.
    m_spinner->setGeometry(glyphAt.x() - 6, glyphAt.y(), rowHeight, rowHeight);
}

void CommandBarPill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = capsuleRect();
    // Scales about the capsule's centre. This reaches only what this painter draws; the glyph and
    // the spinner paint themselves and keep their size.
    painter.translate(capsule.center());
    painter.scale(m_scale, m_scale);
    painter.translate(-capsule.center());
    ViewStyle::paintIsland(painter, capsule, ViewStyle::islandCapsule(), currentAppearance());
    const QSize hint = CommandBarHint::hintSize(m_hint);
    const qreal hintLeft = capsule.left() + kPillPaddingX + 16 + kPillGap;
    CommandBarHint::paintHint(painter,
                              QRectF(hintLeft, capsule.center().y() - hint.height() / 2.0, hint.width(), hint.height()),
                              m_hint);
    // Painted last to lie over the capsule, and still under the scale, so it stays at the corner
    // as the pill grows. With the capsule's right edge at 77 it spans 71 to 79.
    if (m_dot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*m_dot);
        painter.drawEllipse(QRectF(capsule.right() - dotSize + kPillDotOutset, capsule.top() - kPillDotOutset,
                                   dotSize, dotSize));
    }
}

} // namespace zelvo
