/*
 * Moves the bar's faces and cards in and out by a single number, the presence, which sets both the
 * opacity and a transform. A widget coming in wears a temporary graphics effect whose presence an
 * animation drives from 0 to 1; one going out is stood in for by a ghost, a child of the owner
 * that paints a grabbed picture while its own presence runs from 1 to 0. Both paint through
 * `paintTransitioned`, so coming and going share one geometry. The spring's curve and its duration
 * derive from the same two constants and belong together.
 */
#include "app/command_bar/command_bar_motion.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zelvo {
namespace {

constexpr double kSpringResponse = 0.32;
constexpr double kSpringDamping = 0.82;
/// The swing's envelope at the end of the run.
constexpr double kSpringSettledShare = 0.001;

double springAngularFrequency() { return 2 * std::numbers::pi / kSpringResponse; }

// Solves exp(-damping * omega * s) = 0.001 for s. With omega = 2π / 0.32 ≈ 19.63 that is 6.908 /
// (0.82 * 19.63) ≈ 0.429 s, a run of 429 ms.
double springSettleSeconds()
{
    return -std::log(kSpringSettledShare) / (kSpringDamping * springAngularFrequency());
}

qreal springCurveFunction(qreal t) { return commandBarSpringProgress(t); }

void paintTransitioned(QPainter &painter, const QPixmap &picture, const QRectF &frame, CommandBarTransitionKind kind,
                       qreal presence)
{
    painter.save();
    // A spring carries the presence outside 0…1, so the opacity is clamped while the transform
    // gets the raw value.
    painter.setOpacity(painter.opacity() * std::clamp(presence, qreal(0), qreal(1)));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Combined with the transform the painter already has; replacing that one would lose the
    // position it carries.
    painter.setTransform(commandBarTransitionTransform(kind, presence, frame), true);
    painter.drawPixmap(frame.topLeft(), picture);
    painter.restore();
}

} // namespace

qreal commandBarSpringProgress(qreal t)
{
    if (t <= 0)
        return 0;
    if (t >= 1)
        return 1;
    // An under-damped spring from rest at 0 towards 1.
    const double omega = springAngularFrequency();
    // Needs a damping below 1: at 1 the root is 0, and the sine term below divides by it.
    const double damped = omega * std::sqrt(1 - kSpringDamping * kSpringDamping);
    const double seconds = t * springSettleSeconds();
    const double envelope = std::exp(-kSpringDamping * omega * seconds);
    // The peak lies at seconds = π / damped ≈ 0.28, which is t ≈ 0.65, with a progress of about
    // 1.011.
    return qreal(1 - envelope * (std::cos(damped * seconds)
                                 + kSpringDamping * omega / damped * std::sin(damped * seconds)));
}

int commandBarSpringDurationMs() { return int(std::lround(springSettleSeconds() * 1000)); }

const QEasingCurve &commandBarSpringCurve()
{
    static const QEasingCurve curve = [] {
        QEasingCurve made;
        made.setCustomType(&springCurveFunction);
        return made;
    }();
    return curve;
}

QTransform commandBarTransitionTransform(CommandBarTransitionKind kind, qreal presence, const QRectF &frame)
{
    switch (kind) {
    case CommandBarTransitionKind::ScaleFromBottomTrailing: {
        const qreal scale = commandBarFaceEntryScale + (1 - commandBarFaceEntryScale) * presence;
        const QPointF anchor = frame.bottomRight();
        QTransform transform;
        // The call written last acts first: the corner goes to the origin, the scale is applied,
        // the corner goes back. For a 100 × 40 frame at the origin and presence 0 the top left
        // corner lands at (18, 7.2) while the bottom right one stays.
        transform.translate(anchor.x(), anchor.y());
        transform.scale(scale, scale);
        transform.translate(-anchor.x(), -anchor.y());
        return transform;
    }
    case CommandBarTransitionKind::MoveFromBottom:
        // A card 60 high at presence 0.25 stands 45 below its place.
        return QTransform::fromTranslate(0, (1 - presence) * frame.height());
    }
    Q_UNREACHABLE();
    return {};
}

CommandBarTransitionEffect::CommandBarTransitionEffect(CommandBarTransitionKind kind, QObject *parent)
    : QGraphicsEffect(parent), m_kind(kind)
{
}

void CommandBarTransitionEffect::setPresence(qreal presence)
{
    if (m_presence == presence)
        return;
    m_presence = presence;
    // The bounding rectangle depends on the kind alone, so a new presence needs a repaint but no
    // new bounds.
    update();
}

QRectF CommandBarTransitionEffect::boundingRectFor(const QRectF &rect) const
{
    // A card on its way in stands below its place; a spring's swing grows a face a little past its size.
    if (m_kind == CommandBarTransitionKind::MoveFromBottom)
        return rect.adjusted(0, 0, 0, rect.height());
    // The bottom right corner is fixed, so growth needs room at the left and top only; the
    // spring's peak gives a scale of about 1.002.
    return rect.adjusted(-rect.width() * 0.05, -rect.height() * 0.05, 0, 0);
}

void CommandBarTransitionEffect::draw(QPainter *painter)
{
    if (m_presence == 1) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (picture.isNull())
        return;
    paintTransitioned(*painter, picture, QRectF(QPointF(offset), picture.deviceIndependentSize()), m_kind, m_presence);
}

void commandBarTransitionIn(QWidget *widget, CommandBarTransitionKind kind, const QEasingCurve &curve, int durationMs)
{
    Q_ASSERT(widget);
    auto *effect = new CommandBarTransitionEffect(kind, widget);
    effect->setPresence(0);
    widget->setGraphicsEffect(effect); // deletes a transition still running
    // A child of the effect, so that an effect being replaced takes its animation with it.
    auto *entering = new QPropertyAnimation(effect, "presence", effect);
    entering->setDuration(durationMs);
    entering->setEasingCurve(curve);
    entering->setStartValue(0.0);
    entering->setEndValue(1.0);
    QObject::connect(entering, &QPropertyAnimation::finished, widget, [widget, effect] {
        if (widget->graphicsEffect() == effect)
            widget->setGraphicsEffect(nullptr);
    });
    entering->start();
}

CommandBarGhost::CommandBarGhost(QWidget *widget, CommandBarTransitionKind kind, QWidget *owner)
    : QWidget(owner), m_kind(kind)
{
    Q_ASSERT(widget && owner && owner->isAncestorOf(widget));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Pictured as it is drawn at rest: a transition of its own still running ends here.
    widget->setGraphicsEffect(nullptr);
    m_picture = widget->grab();
    const QRect frame(widget->mapTo(owner, QPoint(0, 0)), widget->size());
    // `QRect::right()` is the last column inside, hence the 1: a picture 100 wide at x 300 in an
    // owner 400 wide has a distance of 400 - 1 - 399 = 0.
    m_distance = QPoint(owner->width() - 1 - frame.right(), owner->height() - 1 - frame.bottom());
    setGeometry(frame);
    // Below its siblings, so that the face coming in is drawn over it.
    lower();
    show();
}

QSize CommandBarGhost::sizeHint() const { return m_picture.deviceIndependentSize().toSize(); }

void CommandBarGhost::leave(const QEasingCurve &curve, int durationMs)
{
    m_leaving = new QVariantAnimation(this);
    m_leaving->setDuration(durationMs);
    m_leaving->setEasingCurve(curve);
    m_leaving->setStartValue(1.0);
    m_leaving->setEndValue(0.0);
    connect(m_leaving, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_presence = value.toReal();
        update();
    });
    connect(m_leaving, &QVariantAnimation::finished, this, [this] {
        hide();
        // Deferred, because this runs inside a signal of the ghost's own child animation.
        deleteLater();
    });
    m_leaving->start();
}

void CommandBarGhost::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Painting is clipped to the ghost's own rectangle, so a card moving down vanishes at its
    // bottom edge.
    paintTransitioned(painter, m_picture, QRectF(rect()), m_kind, m_presence);
}

} // namespace zelvo
