/*
 * Paints the rows of an outline view and answers tooltip requests for them. For each row, paint
 * lays down the background, then the leading symbol, then whatever sits at the trailing edge, and
 * gives the text the width left between them. Row data comes from the model's roles, while
 * selection comes from the callback given at construction. The status mark's rectangle is computed
 * in one static function used by both painting and tooltip lookup, so the area that reacts to the
 * pointer matches the one drawn.
 */
#include "app/outline/outline_rows.h"

#include "app/outline/outline_model.h"
#include "kit/vocabulary/card_status_presentation.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/dynamic_color.h"
#include "kit/vocabulary/file_type_symbol.h"
#include "kit/vocabulary/symbol_icons.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace zelvo {

namespace {

namespace Colors = DesignTokens::Colors;

// The group symbol: three rounded tiles, one wide over two small, drawn rather than taken from the icon set.
void paintOutlineGroupSymbol(QPainter &painter, const QRectF &box, const QColor &color)
{
    // The pen and brush set here would otherwise leak into the row painting that follows.
    painter.save();
    QPen pen(color, 1.2);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const qreal w = box.width();
    // The tiles fill an area 2 narrower and 4 lower than a square of the box's width, centred in
    // the box. A 16 wide box gives 14 by 12: the upper tile is 5.4 high, the lower pair starts
    // 6.96 down, and each of the pair is 6 wide with a gap of 2.
    const QRectF area(box.center().x() - w / 2 + 1, box.center().y() - w / 2 + 2, w - 2, w - 4);
    painter.drawRoundedRect(QRectF(area.left(), area.top(), area.width(), area.height() * 0.45), 1.5, 1.5);
    const qreal lower = area.top() + area.height() * 0.58;
    const qreal half = (area.width() - 2) / 2;
    painter.drawRoundedRect(QRectF(area.left(), lower, half, area.bottom() - lower), 1.5, 1.5);
    painter.drawRoundedRect(QRectF(area.left() + half + 2, lower, half, area.bottom() - lower), 1.5, 1.5);
    painter.restore();
}

void paintOutlineSymbol(QPainter &painter, const QString &name, const QRectF &box, qreal size, const QColor &color,
                        qreal dpr)
{
    // The image is rendered for the device pixel ratio but drawn into a target in logical units,
    // so it keeps its size on a high-density screen and stays sharp.
    const QImage image = SymbolIcons::render(name, size, color, dpr);
    const QRectF target(box.center().x() - size / 2, box.center().y() - size / 2, size, size);
    painter.drawImage(target, image);
}

} // namespace

// An empty function is accepted; paint then treats no row as selected. The view's own selected
// state is not consulted.
OutlineRowDelegate::OutlineRowDelegate(std::function<bool(const QModelIndex &)> isSelected, QObject *parent)
    : QStyledItemDelegate(parent), m_isSelected(std::move(isSelected))
{
}

QSize OutlineRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    Q_UNUSED(index);
    return QSize(option.rect.width(), rowHeight);
}

QRect OutlineRowDelegate::statusMarkRect(const QRect &row)
{
    const int right = row.right() - trailingInset - horizontalPadding;
    return QRect(right - 15, row.center().y() - 7, 16, 16);
}

QString OutlineRowDelegate::toolTipAt(const QModelIndex &index, const QRect &row, const QPoint &point)
{
    if (!index.isValid() || index.data(OutlineItemModel::IsGroupRole).toBool())
        return {};
    // A negative status means the card has no mark. A missing value would convert to 0 and count
    // as a status, so the model has to send a negative number for none.
    const int status = index.data(OutlineItemModel::StatusRole).toInt();
    if (status < 0 || !statusMarkRect(row).contains(point))
        return {};
    return cardStatusLabel(CardStatusPresentation(status));
}

bool OutlineRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip) {
        const QString tip = toolTipAt(index, option.rect, event->pos());
        // Moving off the mark yields an empty text, which must take down a tooltip still showing.
        // Returning true in both cases keeps the base class from showing a tooltip of its own.
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(event->globalPos(), tip, view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

void OutlineRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const Appearance look = currentAppearance();
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // The background stops short of the trailing edge by the inset; the content below is measured
    // from this narrower rectangle.
    const QRectF row = QRectF(option.rect).adjusted(0, 0, -trailingInset, 0);

    // Background: the selection look wins over the hover look.
    const bool selected = m_isSelected && m_isSelected(index);
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    if (selected || hovered) {
        QPainterPath shape;
        shape.addRoundedRect(row, 6, 6);
        painter->setPen(Qt::NoPen);
        if (selected) {
            painter->fillPath(shape, Colors::accentSoft().resolve(look));
            // The clip makes the 2 wide accent bar follow the rounded left corners. The inner
            // restore drops it again before the symbols and text are drawn.
            painter->save();
            painter->setClipPath(shape);
            painter->fillRect(QRectF(row.left(), row.top(), 2, row.height()), Colors::accent().resolve(look));
            painter->restore();
        } else {
            painter->fillPath(shape, Colors::regionHoverFill().resolve(look));
        }
    }

    const QRectF content = row.adjusted(horizontalPadding, 2, -horizontalPadding, -2);
    const QRectF symbolBox(content.left(), content.top(), symbolWidth, content.height());
    const bool group = index.data(OutlineItemModel::IsGroupRole).toBool();
    const QString text = index.data(Qt::DisplayRole).toString();
    // Starts at the content's right edge and moves left when a count or mark is drawn, so that the
    // text ends before it.
    qreal trailingLeft = content.right();

    if (group) {
        paintOutlineGroupSymbol(*painter, symbolBox, Colors::accent().resolve(look));
        const QString count = QString::number(index.data(OutlineItemModel::CardCountRole).toInt());
        // The font has to be set before the count is measured, since the painter's metrics follow
        // its current font.
        painter->setFont(DesignTokens::Fonts::captionDigits());
        const qreal countWidth = painter->fontMetrics().horizontalAdvance(count);
        const QRectF countBox(content.right() - countWidth, content.top(), countWidth, content.height());
        painter->setPen(Colors::textTertiary().resolve(look));
        painter->drawText(countBox, Qt::AlignVCenter | Qt::AlignRight, count);
        trailingLeft = countBox.left() - spacing;
    } else {
        const int type = index.data(OutlineItemModel::FileTypeRole).toInt();
        const QString symbol =
            FileTypeSymbol::name(text, type < 0 ? std::nullopt : std::optional<FileType>(FileType(type)));
        paintOutlineSymbol(*painter, symbol, symbolBox, 14, Colors::textSecondary().resolve(look), dpr);
        const int status = index.data(OutlineItemModel::StatusRole).toInt();
        if (status >= 0) {
            // Takes the full option rectangle, not the inset row, because statusMarkRect subtracts
            // the trailing inset itself; passing row would apply it twice and part the mark from
            // its tooltip area.
            const QRectF mark = statusMarkRect(option.rect);
            const bool missing = CardStatusPresentation(status) == CardStatusPresentation::FileMissing;
            painter->setBrush(missing ? Colors::statusMissing().resolve(look) : Colors::panelBackground().resolve(look));
            painter->setPen(QPen(Colors::hairline().resolve(look), 0.5));
            // Half of the 0.5 stroke falls outside the ellipse's outline, so shrinking by 0.25
            // keeps it within the mark.
            painter->drawEllipse(mark.adjusted(0.25, 0.25, -0.25, -0.25));
            paintOutlineSymbol(*painter, missing ? QStringLiteral("exclamationmark") : QStringLiteral("arrow.right"),
                               mark, 10,
                               missing ? Colors::onStatusMissing().resolve(look) : Colors::textSecondary().resolve(look),
                               dpr);
            trailingLeft = mark.left() - spacing;
        }
    }

    // In a 200 wide card row with a mark, the text runs from 32 to 164. In a very narrow row the
    // difference turns negative and is held at 0.
    const QRectF textBox(symbolBox.right() + spacing, content.top(), std::max<qreal>(0, trailingLeft - symbolBox.right() - spacing),
                         content.height());
    painter->setFont(DesignTokens::Fonts::body());
    painter->setPen(Colors::textPrimary().resolve(look));
    const QString shown = painter->fontMetrics().elidedText(text, Qt::ElideMiddle, int(textBox.width()));
    painter->drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
    painter->restore();
}

} // namespace zelvo
