#pragma once

#include "kit/vocabulary/appearance.h"

#include <QAbstractButton>
#include <QColor>

class QPainter;

namespace zelvo {

/// The design system's filled footer buttons: the primary (accent fill, for the main action) and the secondary
/// (soft accent fill). A fixed height given by the caller, 12 points of horizontal padding, corner radius 9, the whole
/// rectangle as hit area, 0.85 opacity while pressed and no hover look.
class DesignButton final : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Kind { Primary, Secondary };

    struct Colors
    {
        QColor text;
        QColor fill;
        friend bool operator==(const Colors &, const Colors &) = default;
    };
    /// Text and fill of a button of that kind; a disabled secondary button keeps its fill and greys only its text.
    static Colors colors(Kind kind, bool enabled, Appearance appearance);
    /// The button's rounded fill, dimmed while pressed, and its focus ring: what every button of this look draws
    /// below its title. Leaves the painter's opacity as the press set it.
    static void paintShape(QPainter &painter, const QAbstractButton &button, const Colors &colors);

    DesignButton(Kind kind, const QString &title, qreal height, QWidget *parent = nullptr);
    ~DesignButton() override;

    Kind kind() const { return m_kind; }
    /// A primary button may stretch to the full width its layout offers.
    void setFullWidth(bool fullWidth);
    bool isFullWidth() const { return m_fullWidth; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind m_kind;
    qreal m_height;
    bool m_fullWidth = false;
};

} // namespace zelvo
