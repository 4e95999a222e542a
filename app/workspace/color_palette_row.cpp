/*
 * Shows a row of round colour choices, where a swatch's position ties it to the palette entry at
 * the same position. The constructor walks the palette once, makes a button per entry and wires
 * its click to the host's callback. A click leaves the ring where it is; the ring moves when
 * setSelected() is called, so a host can wait until the pick is stored. setSelected() compares
 * each entry with the selection, and a swatch repaints only when its own ring changes.
 */
#include "app/workspace/color_palette_row.h"

#include "app/window/workspace_presentation_localization.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/hex_color.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace zelvo {
namespace {

/// One swatch: a filled circle, or for no colour (or a colour that does not parse) a hairline circle with a slash.
class PaletteSwatch final : public QAbstractButton
{
public:
    PaletteSwatch(std::optional<QString> value, QWidget *parent) : QAbstractButton(parent), m_value(std::move(value))
    {
        setFixedSize(20, 20);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(m_value ? *m_value
                                  : WorkspacePresentationLocalization::text(
                                        WorkspacePresentationLocalization::Key::restoreDefault));
    }

    void setRinged(bool ringed)
    {
        if (m_ringed == ringed)
            return;
        m_ringed = ringed;
        setProperty("selected", ringed);
        update();
    }
    bool ringed() const { return m_ringed; }

    // Limits clicks to the disc inside the 20 by 20 square. The squared distance from the centre
    // (10, 10) may be at most 100, a radius of 10: the corner (0, 0) gives 200 and misses.
    bool hitButton(const QPoint &pos) const override
    {
        const QPointF centre = QRectF(rect()).center();
        const QPointF d = QPointF(pos) - centre;
        return d.x() * d.x() + d.y() * d.y() <= 100;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        namespace Colors = DesignTokens::Colors;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
        const std::optional<QColor> fill = m_value ? colorFromHexString(*m_value) : std::nullopt;
        if (fill) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(*fill);
            painter.drawEllipse(circle);
        } else {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(Colors::hairline().resolved(), 1));
            // The pen is centred on the path, so half its width is taken off the radius to keep
            // the hairline within the circle of the filled swatches.
            painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
            painter.setPen(QPen(Colors::textTertiary().resolved(), 1.4));
            const QRectF inner = circle.adjusted(5, 5, -5, -5);
            painter.drawEllipse(inner);
            // The inset of 1.2 brings the slash's ends onto the small circle. Its radius is 4, and
            // an end lies 2.8 across and 2.8 up from the centre, about 3.96 away.
            painter.drawLine(inner.bottomLeft() + QPointF(1.2, -1.2), inner.topRight() + QPointF(-1.2, 1.2));
        }
        if (m_ringed) {
            // The stroke is centred on the circle's edge.
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(Colors::accent().resolved(), 2));
            painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
    }

private:
    std::optional<QString> m_value;
    bool m_ringed = false;
};

} // namespace

const QList<std::optional<QString>> &ColorPaletteRow::palette()
{
    static const QList<std::optional<QString>> colours{
        std::nullopt,
        QStringLiteral("#E5736A"),
        QStringLiteral("#D9943B"),
        QStringLiteral("#8AA05A"),
        QStringLiteral("#4FA3A0"),
        QStringLiteral("#5B7FB5"),
        QStringLiteral("#9B7FB5"),
        QStringLiteral("#9AA0A6"),
    };
    return colours;
}

// No colour matches only no colour. A stored colour outside the palette, or "#e5736a" in place of
// "#E5736A", matches no entry, so no swatch is ringed.
bool ColorPaletteRow::isSelected(const std::optional<QString> &value, const std::optional<QString> &selected)
{
    return value == selected;
}

ColorPaletteRow::ColorPaletteRow(std::optional<QString> selected,
                                 std::function<void(const std::optional<QString> &)> onPick, QWidget *parent)
    : QWidget(parent), m_selected(std::move(selected))
{
    Q_ASSERT(onPick);
    setObjectName(QStringLiteral("colorPaletteRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    int position = 0;
    for (const std::optional<QString> &value : palette()) {
        auto *swatch = new PaletteSwatch(value, this);
        swatch->setObjectName(QStringLiteral("colorPaletteRow.swatch%1").arg(position++));
        // The callback and the value are copied into the connection, because the constructor's
        // parameter is gone by the time of a click.
        connect(swatch, &QAbstractButton::clicked, this, [onPick, value] { onPick(value); });
        row->addWidget(swatch);
        m_swatches.append(swatch);
    }
    row->addStretch(1);
    setSelected(m_selected);
}

ColorPaletteRow::~ColorPaletteRow() = default;

void ColorPaletteRow::setSelected(const std::optional<QString> &selected)
{
    m_selected = selected;
    // Swatches were appended in palette order, so index i names the same colour in both lists.
    // Reordering one without the other would ring the wrong swatch.
    for (int i = 0; i < m_swatches.size(); ++i)
        static_cast<PaletteSwatch *>(m_swatches.at(i))->setRinged(isSelected(palette().at(i), m_selected));
}

} // namespace zelvo
