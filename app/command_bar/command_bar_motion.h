#pragma once

class QEasingCurve;
class QWidget;

namespace zelvo {

/// The bar's expansion: a spring of response 0.32 s and damping fraction 0.82, run over the time its swing takes
/// to settle within a thousandth of the distance.
const QEasingCurve &commandBarSpringCurve();
/// How long the spring runs, in milliseconds.
int commandBarSpringDurationMs();
/// The spring's progress at `t` of its run (0…1): 0 at the start, 1 at the end, slightly past 1 on the way.
qreal commandBarSpringProgress(qreal t);
/// Lets `widget` come in from transparent along `curve` over `durationMs`; the fade is removed once it is done, and a
/// new fade replaces a running one.
void commandBarFadeIn(QWidget *widget, const QEasingCurve &curve, int durationMs);

/// State changes of the card and the pill's hover: an ease-out of 0.12 s.
inline constexpr int commandBarFadeDurationMs = 120;

} // namespace zelvo
