#pragma once

#include <QGraphicsEffect>
#include <QPixmap>
#include <QTransform>
#include <QWidget>

class QEasingCurve;
class QVariantAnimation;

namespace zelvo {

/// The bar's expansion: a spring of response 0.32 s and damping fraction 0.82, run over the time its swing takes
/// to settle within a thousandth of the distance.
const QEasingCurve &commandBarSpringCurve();
/// How long the spring runs, in milliseconds.
int commandBarSpringDurationMs();
/// The spring's progress at `t` of its run (0…1): 0 at the start, 1 at the end, slightly past 1 on the way.
qreal commandBarSpringProgress(qreal t);

/// State changes of the card and the pill's hover: an ease-out of 0.12 s.
inline constexpr int commandBarFadeDurationMs = 120;

/// How a face of the bar or a card comes and goes, together with its opacity.
enum class CommandBarTransitionKind {
    /// The pill and the open bar: a scale from `commandBarFaceEntryScale`, anchored at the bottom trailing corner.
    ScaleFromBottomTrailing,
    /// The cards: a move in from the bottom edge, by the card's height.
    MoveFromBottom,
};

/// The scale a face comes in from and goes to.
inline constexpr qreal commandBarFaceEntryScale = 0.82;

/// Where a widget drawn in `frame` stands at `presence` of its transition: 0 is gone, 1 fully in (a spring passes 1
/// on the way). The opacity is `presence`, kept within 0…1.
QTransform commandBarTransitionTransform(CommandBarTransitionKind kind, qreal presence, const QRectF &frame);

/// Draws its widget as it stands at `presence` of its transition; at 1 the widget as it is.
class CommandBarTransitionEffect final : public QGraphicsEffect
{
    Q_OBJECT
    Q_PROPERTY(qreal presence READ presence WRITE setPresence)
public:
    CommandBarTransitionEffect(CommandBarTransitionKind kind, QObject *parent = nullptr);
    CommandBarTransitionKind kind() const { return m_kind; }
    qreal presence() const { return m_presence; }
    void setPresence(qreal presence);

protected:
    QRectF boundingRectFor(const QRectF &rect) const override;
    void draw(QPainter *painter) override;

private:
    CommandBarTransitionKind m_kind;
    qreal m_presence = 1;
};

/// Lets `widget` come in along its transition and `curve` over `durationMs`; the effect is removed once it is done,
/// and a new transition replaces a running one.
void commandBarTransitionIn(QWidget *widget, CommandBarTransitionKind kind, const QEasingCurve &curve, int durationMs);

/// A picture of a face or card that has gone, drawn along its leaving transition where the widget stood; it lets the
/// pointer through and deletes itself once it is done. Its owner places it by its distance from the owner's bottom
/// trailing corner, which it keeps.
class CommandBarGhost final : public QWidget
{
    Q_OBJECT
public:
    /// The picture of `widget` as it is drawn now (without a transition of its own), in the owner's `owner`.
    CommandBarGhost(QWidget *widget, CommandBarTransitionKind kind, QWidget *owner);
    void leave(const QEasingCurve &curve, int durationMs);
    CommandBarTransitionKind kind() const { return m_kind; }
    qreal presence() const { return m_presence; }
    /// How far the picture's bottom trailing corner stands from the owner's.
    QPoint distanceFromBottomTrailing() const { return m_distance; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
    CommandBarTransitionKind m_kind;
    QPoint m_distance;
    qreal m_presence = 1;
    QVariantAnimation *m_leaving = nullptr;
};

} // namespace zelvo
