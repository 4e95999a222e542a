#pragma once

#include <QAbstractButton>

namespace zelvo {

/// The design system's primary footer button with a symbol before its title, 4 apart and centred: the fill, text
/// colours, corner radius and pressed look of `DesignButton`'s primary kind, the symbol in the text's colour.
class SymbolDesignButton final : public QAbstractButton
{
    Q_OBJECT
public:
    SymbolDesignButton(const QString &symbol, const QString &title, qreal height, QWidget *parent = nullptr);

    QString symbolName() const { return m_symbol; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    qreal m_height;
};

} // namespace zelvo
