#pragma once

#include <QAbstractButton>

namespace zelvo {

/// A square symbol button of the identity island and the rail: the symbol in the secondary text colour, a rounded
/// region fill while hovered, the whole square clickable. The symbols it draws itself ("plus", "chevron.down")
/// are painted from paths.
class ChromeSymbolButton final : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Symbol { plus, chevronDown };

    /// `side`: the square's side; `cornerRadius`: its hover fill's corners; `symbolSize`: the glyph's box.
    ChromeSymbolButton(Symbol symbol, qreal side, qreal cornerRadius, qreal symbolSize, QWidget *parent = nullptr);

    Symbol symbol() const { return m_symbol; }
    bool isHovering() const { return m_hovering; }
    /// Draws `symbol` into `box` in `color`.
    static void paintSymbol(QPainter &painter, Symbol symbol, const QRectF &box, const QColor &color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Symbol m_symbol;
    qreal m_side;
    qreal m_cornerRadius;
    qreal m_symbolSize;
    bool m_hovering = false;
};

} // namespace zelvo
