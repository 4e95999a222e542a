#pragma once

#include <QTimer>
#include <QWidget>

namespace zelvo {

/// A small indeterminate spinner: twelve strokes, the brightest one going round while it is on screen. The small
/// size is 14 points, the mini one 10.
class InspectorSpinner final : public QWidget
{
public:
    enum class Size { Small, Mini };

    InspectorSpinner(const QString &objectName, QWidget *parent, Size size = Size::Small);
    bool isSpinning() const { return m_timer.isActive(); }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer m_timer;
    int m_step = 0;
    Size m_size;
};

} // namespace zelvo
