#pragma once

#include <QAbstractButton>

namespace zelvo {

/// The small close button of notices and island headers: an "xmark" in the caption size and tertiary colour,
/// centred in 22 by 22 points on a region-filled circle (notices) or rounded square of radius 6 (headers). Its help
/// text is its tooltip and its accessible name.
class IslandCloseButton final : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Shape { Circle, RoundedSquare };

    IslandCloseButton(Shape shape, const QString &help, QWidget *parent = nullptr);
    ~IslandCloseButton() override;

    QSize sizeHint() const override { return QSize(22, 22); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &position) const override;

private:
    Shape m_shape;
};

} // namespace zelvo
