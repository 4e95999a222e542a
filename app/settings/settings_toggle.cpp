/*
 * Draws and measures a checkable button: wrapped text on the left, a switch at the right end. The
 * text is measured in heightForWidth and painted in paintEvent within the same labelRect, so the
 * lines counted for the height break where the painted ones do. The checked state lives in
 * QAbstractButton, and painting only reads it.
 */
#include "app/settings/settings_toggle.h"

#include "app/settings/settings_style.h"
#include "kit/vocabulary/design_tokens.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace zelvo {

namespace {

constexpr int kSettingsToggleGap = 12;

} // namespace

SettingsToggle::SettingsToggle(const QString &label, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(label);
    setCheckable(true);
    setFont(DesignTokens::Fonts::body());
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The policy is read back and set again because the two-argument setSizePolicy makes a fresh
    // policy whose height-for-width flag is off.
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

SettingsToggle::~SettingsToggle() = default;

QRect SettingsToggle::labelRect(int width) const
{
    // The height of 10000 leaves the text room to wrap while it is measured. Below a width of 44
    // (32 of track and 12 of gap) the label gets width 0, not a negative one.
    return QRect(0, 0, qMax(0, width - trackWidth - kSettingsToggleGap), 10000);
}

int SettingsToggle::heightForWidth(int width) const
{
    const QFontMetrics metrics(font());
    const QRect bounds = metrics.boundingRect(labelRect(width), Qt::TextWordWrap | Qt::AlignLeft, text());
    return qMax(trackHeight + 4, bounds.height());
}

QSize SettingsToggle::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Text wider than 360 px is hinted at 360 + 12 + 32 = 404 and wraps, and the height is taken
    // for that same width.
    const int width = qMin(metrics.horizontalAdvance(text()), 360) + kSettingsToggleGap + trackWidth;
    return QSize(width, heightForWidth(width));
}

QSize SettingsToggle::minimumSizeHint() const
{
    return QSize(trackWidth + kSettingsToggleGap + 40, trackHeight + 4);
}

QRect SettingsToggle::trackRect() const
{
    return QRect(width() - trackWidth, (height() - trackHeight) / 2, trackWidth, trackHeight);
}

bool SettingsToggle::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);
}

void SettingsToggle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = currentAppearance();
    painter.setFont(font());
    // A switch that cannot be changed reads as such: its label in the secondary colour and its track faded, as the
    // desktop's own switches do.
    const bool enabled = isEnabled();
    painter.setPen(SettingsStyle::labelColor(enabled));
    // Cuts the measuring height back to the widget's own, so that the vertical centring refers to
    // the visible area.
    const QRect label = labelRect(width()).adjusted(0, 0, 0, -(10000 - height()));
    painter.drawText(label, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, text());

    if (!enabled)
        painter.setOpacity(0.45);
    // Half a pixel off each side leaves 31 × 17 and keeps the outline inside the widget. The knob
    // is then 13 wide and starts 2.5 from the left of trackRect when off, 16.5 when on.
    const QRectF track = QRectF(trackRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2;
    QColor fill = isChecked() ? DesignTokens::Colors::accent().resolve(appearance)
                              : DesignTokens::Colors::stateFill().resolve(appearance);
    painter.setPen(QPen(DesignTokens::Colors::hairline().resolve(appearance), 0.5));
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);
    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? DesignTokens::Colors::onAccent().resolve(appearance) : QColor(Qt::white));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));

    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = trackRect().adjusted(-2, -2, 2, 2);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

} // namespace zelvo
