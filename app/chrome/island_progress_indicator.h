#pragma once

#include <QWidget>

class QVariantAnimation;

namespace zelvo {

/// The small indeterminate progress indicator of the islands: an arc turning in a 28 x 28 frame, in the secondary
/// text colour. It turns only while it is shown, so a hidden indicator costs nothing.
class IslandProgressIndicator final : public QWidget
{
    Q_OBJECT

public:
    explicit IslandProgressIndicator(QWidget *parent = nullptr);
    ~IslandProgressIndicator() override;

    bool isTurning() const;
    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QVariantAnimation *m_turn = nullptr;
    qreal m_angle = 0;
};

} // namespace zelvo
