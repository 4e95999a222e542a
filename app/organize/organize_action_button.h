#pragma once

#include "kit/vocabulary/dynamic_color.h"

#include <QAbstractButton>

class QVariantAnimation;

namespace zelvo {

/// A borderless symbol button of the organize views: the symbol in caption size and tertiary text colour, centred in
/// a square filled with the region fill in a rounded rectangle. It rests at half opacity and eases to full while the
/// pointer is over it or it has the keyboard focus (0.15 s), so the actions stay quiet until reached for.
class OrganizeActionButton final : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr qreal restingOpacity = 0.5;

    OrganizeActionButton(const QString &symbol, const QString &help, QWidget *parent = nullptr);
    ~OrganizeActionButton() override;

    QString symbol() const { return m_symbol; }
    /// The opacity drawn now.
    qreal opacity() const { return m_opacity; }
    /// Whether hover or focus raises it (the opacity it eases towards is 1).
    bool isRaised() const { return m_raised; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void follow();

    QString m_symbol;
    QVariantAnimation *m_fade;
    qreal m_opacity = restingOpacity;
    bool m_hovered = false;
    bool m_raised = false;
};

} // namespace zelvo
