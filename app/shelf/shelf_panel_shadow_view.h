#pragma once

#include "app/shelf/shelf_window_platform.h"

#include <QImage>
#include <QWidget>

namespace zelvo {

/// The window behind the shelf panel that draws its soft shadow: the island shadow (offset 8 down, blur 24) of a
/// rounded rectangle (radius 14) inset by 32 points on every side, which is where the shelf panel lies. It never
/// takes input, and it is shown only where a compositor blends it.
class ShelfPanelShadowView final : public QWidget
{
public:
    /// Points by which the shadow window is larger than the shelf panel on every side.
    static constexpr int outset = 32;
    static constexpr qreal cornerRadius = 14;

    explicit ShelfPanelShadowView(const ShelfWindowPlatform &platform, QWidget *parent = nullptr);
    ~ShelfPanelShadowView() override;

    /// The shadow's opacity for the current look: 0.34 dark, 0.08 light.
    float shadowOpacity() const { return m_opacity; }

    static Qt::WindowFlags windowFlagsFor(const ShelfWindowPlatform &platform);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void configureShadow();

    float m_opacity = 0;
    QImage m_cache;
};

} // namespace zelvo
