#pragma once

#include "kit/vocabulary/appearance.h"

#include <QWidget>

class QPainter;

namespace zelvo {

/// The small "C" disc that marks the classic chat application's icon. Purely decorative: it has a fixed size, lets
/// every mouse event through to the icon beneath it and is not announced to assistive technologies. Where it sits
/// on the icon is up to the view that shows it.
class ChatGPTClassicBadge final : public QWidget
{
    Q_OBJECT

public:
    /// Width and height, whatever the size of the icon it marks.
    static constexpr int side = 16;

    explicit ChatGPTClassicBadge(QWidget *parent = nullptr);
    ~ChatGPTClassicBadge() override;

    QSize sizeHint() const override;

    /// Draws the badge into `frame` (a square of `side`): for views that paint their icons into one picture.
    static void paint(QPainter &painter, const QRectF &frame, Appearance appearance);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace zelvo
