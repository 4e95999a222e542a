#pragma once

#include <QObject>

#include <functional>

class QVariantAnimation;
class QWidget;

namespace zelvo {

/// Fades something in while the pointer rests on its owner and out when it leaves: an opacity from 0 to 1 and
/// back, eased in and out, over the given time (the reduced-motion time while motion is reduced). A fade in flight
/// turns round from where it is. `apply` gets every opacity on the way; the end states are exact 0 and 1.
class HoverFade final : public QObject
{
    Q_OBJECT
public:
    HoverFade(double seconds, std::function<void(qreal)> apply, QObject *parent = nullptr);

    /// Fades a widget: shown with an opacity effect while fading or shown, hidden once faded out.
    static HoverFade *forWidget(QWidget *widget, double seconds);

    void setShown(bool shown);
    bool isShown() const { return m_shown; }
    qreal opacity() const { return m_opacity; }
    bool isFading() const;
    void setReduceMotion(bool reduce) { m_reduceMotion = reduce; }

private:
    void step(qreal opacity);

    double m_seconds;
    std::function<void(qreal)> m_apply;
    QVariantAnimation *m_animation;
    bool m_shown = false;
    bool m_reduceMotion = false;
    qreal m_opacity = 0;
};

} // namespace zelvo
