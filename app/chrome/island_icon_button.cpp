/*
 * Draws a clickable symbol with an optional count and keeps it in step with one Config value.
 * setConfig stores the value, then updates the enabled state, help, geometry and pixels that
 * follow from it. Measuring and painting both go through surface(), which joins the config with
 * the tracked hover flag. Clicks arrive through the base class's clicked signal and run the stored
 * action.
 */
#include "app/chrome/island_icon_button.h"

#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/symbol_icons.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace zelvo {

namespace {

// The symbols of the set sit inside a margin of their 24-point grid; drawn a little larger than their layout slot,
// they read at the size of the body text around them.
constexpr qreal kIslandIconDrawnSide = 16;

} // namespace

IslandIconButton::IslandIconButton(QWidget *parent) : QAbstractButton(parent)
{
    // Neither a click nor Tab moves the keyboard focus to the button.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The action is looked up at click time, so setAction needs no new connection, and an
        // unset action is skipped.
        if (m_action && !m_config.disabled)
            m_action();
    });
}

IslandIconButton::IslandIconButton(const Config &config, std::function<void()> action, QWidget *parent)
    : IslandIconButton(parent)
{
    setConfig(config);
    setAction(std::move(action));
}

IslandIconButton::~IslandIconButton() = default;

void IslandIconButton::setConfig(const Config &config)
{
    if (m_config == config)
        return;
    // Only the badge affects the width, so the layout is told when it appears, disappears or
    // changes its number: 9 to 10 counts, a new symbol does not.
    const bool resized = m_config.badge.has_value() != config.badge.has_value()
                         || (config.badge && m_config.badge != config.badge);
    m_config = config;
    setEnabled(!config.disabled);
    // Reads m_config, so it must come after the assignment.
    applyHelp();
    if (resized)
        updateGeometry();
    update();
}

QString IslandIconButton::effectiveHelp() const
{
    if (m_config.disabled && m_config.disabledReason)
        return *m_config.disabledReason;
    return m_config.help;
}

void IslandIconButton::applyHelp()
{
    const QString help = effectiveHelp();
    setToolTip(help.toHtmlEscaped());
    setAccessibleName(help.isEmpty() ? m_config.systemImage : help);
}

IslandControlSurface IslandIconButton::surface() const
{
    // Initialised by position: the order must match the fields of IslandControlSurface.
    return {m_config.active, m_hovering, m_config.disabled, m_config.badge ? badgePadding : 0.0};
}

const QFont &IslandIconButton::badgeFont()
{
    return DesignTokens::Fonts::sectionLabel();
}

QSize IslandIconButton::sizeHint() const
{
    qreal content = symbolSlot;
    if (m_config.badge) {
        const QFontMetricsF metrics(badgeFont());
        // Rounded up so the digits fit: an advance of 13.2 counts as 14, giving 14 + 4 + 14 = 32,
        // and 40 with the padding.
        content += badgeSpacing + std::ceil(metrics.horizontalAdvance(QString::number(*m_config.badge)));
    }
    const QSizeF frame = surface().frameSize({content, symbolSlot});
    return {int(std::ceil(frame.width())), int(std::ceil(frame.height()))};
}

bool IslandIconButton::event(QEvent *event)
{
    if (IslandControlSurface::followHover(*event, m_hovering))
        update();
    return QAbstractButton::event(event);
}

bool IslandIconButton::hitButton(const QPoint &position) const
{
    // The whole frame, corners and the gaps between the glyph's strokes included.
    return rect().contains(position);
}

void IslandIconButton::paintSymbol(QPainter &painter, const QString &name, const QRectF &box, const QColor &color,
                                   qreal devicePixelRatio)
{
    // A box 14 high gives a side of 16, so the symbol overhangs it by 1 on each edge while the
    // layout still counts 14.
    const qreal side = std::max(box.height(), kIslandIconDrawnSide);
    const QImage image = SymbolIcons::render(name, side, color, devicePixelRatio);
    const QPointF centre = box.center();
    painter.drawImage(QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), image);
}

void IslandIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = currentAppearance();
    const IslandControlSurface look = surface();
    const QRectF frame(rect());
    look.paintBackground(painter, frame, appearance);
    const QColor color = look.foreground(appearance);
    const qreal contentWidth = sizeHint().width() - 2 * look.horizontalPadding;
    const qreal left = (frame.width() - std::max<qreal>(contentWidth, 0)) / 2;
    // With a count, symbol and number are centred as one group, but never start left of the
    // padding. In a frame 40 wide that matches the size hint, the symbol spans 4 to 18 and the
    // number starts at 22.
    const qreal symbolLeft = m_config.badge ? std::max(left, look.horizontalPadding)
                                            : (frame.width() - symbolSlot) / 2;
    const QRectF symbol(symbolLeft, (frame.height() - symbolSlot) / 2, symbolSlot, symbolSlot);
    paintSymbol(painter, m_config.systemImage, symbol, color, devicePixelRatioF());
    if (m_config.badge) {
        painter.setFont(badgeFont());
        painter.setPen(color);
        const QRectF text(symbol.right() + badgeSpacing, 0, frame.right() - symbol.right() - badgeSpacing, frame.height());
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QString::number(*m_config.badge));
    }
}

} // namespace zelvo
