/*
 * Builds the opacity, position and scale animations that cards play when they enter, leave, or
 * move into and out of a collapsed group, and picks the references for that group's preview.
 * Entering and leaving set the layer's own values to the final state and add animations that run
 * towards it, so the layer rests correctly once they end. Timing starts from the clock of the
 * layer's driver. The animation names are shared between the methods: a collapse clears the
 * scale-in left by an expand, and an expand clears the scale-out left by a collapse.
 */
#include "kit/canvas_view/enter_exit_animation.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/canvas_view/animation_driver.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/layer_transaction.h"
#include "kit/vocabulary/design_tokens.h"

#include <algorithm>
#include <memory>

namespace zelvo {

namespace {

namespace Motion = DesignTokens::Motion;

// With `fillBackwards` set, the layer shows `from` until `begin` is reached; without it, the
// layer's own value shows during that wait.
LayerAnimation animation(LayerProperty property, LayerValue from, LayerValue to, double begin, double duration,
                         const QEasingCurve &curve, bool fillBackwards)
{
    LayerAnimation result;
    result.property = property;
    result.from = std::move(from);
    result.to = std::move(to);
    result.beginTime = begin;
    result.duration = duration;
    result.curve = TimingCurve::fromEasing(curve);
    result.fillBackwards = fillBackwards;
    return result;
}

QTransform scaled(double factor)
{
    return QTransform::fromScale(factor, factor);
}

} // namespace

// Dividing the budget by the count shortens the step for large batches. With a base of 0.05 and a
// budget of 0.3, three cards get 0.05 each, while ten get 0.03, so the last starts at 0.27. Counts
// of 0 and 1 return 0 before the division.
double EnterExitAnimation::staggerStep(qsizetype count)
{
    return count >= 2 ? std::min(Motion::baseStagger, Motion::staggerBudget / double(count)) : 0;
}

void EnterExitAnimation::animateEnter(Layer &layer, int staggerIndex, double stagger)
{
    // The resting values are set at once although the animation may start later; filling backwards
    // hides them until then. Without it, a delayed card would flash at full opacity before fading
    // in.
    layer.setOpacity(1);
    layer.setTransform(QTransform());
    // A card with index 3 and a stagger of 0.05 starts 0.15 seconds from now.
    const double begin = layer.driver().now() + staggerIndex * stagger;
    layer.addAnimation(QStringLiteral("opacity"), animation(LayerProperty::Opacity, 0.0, 1.0, begin, Motion::enter,
                                                            Motion::moveCurve(), true));
    layer.addAnimation(QStringLiteral("scaleIn"), animation(LayerProperty::Transform, scaled(Motion::enterScale),
                                                            QTransform(), begin, Motion::enter, Motion::moveCurve(),
                                                            true));
}

void EnterExitAnimation::animateExit(Layer &layer, std::function<void()> finished)
{
    const double now = layer.driver().now();
    // Read before anything below changes the opacity, so a card that leaves while still fading in
    // continues from the opacity on screen instead of jumping to 1.
    const qreal from = layer.presentationOpacity();
    LayerTransaction transaction;
    transaction.setDisableActions(true);
    // Set before the animations are added, so that they count towards this completion.
    transaction.setCompletion(std::move(finished));
    layer.addAnimation(QStringLiteral("opacity"), animation(LayerProperty::Opacity, double(from), 0.0, now,
                                                            Motion::exit, Motion::moveCurve(), false));
    layer.addAnimation(QStringLiteral("scaleOut"), animation(LayerProperty::Transform, QTransform(),
                                                             scaled(Motion::exitScale), now, Motion::exit,
                                                             Motion::moveCurve(), false));
    // These match the end values of both animations, so the card does not reappear between the end
    // of the fade and its removal.
    layer.setOpacity(0);
    layer.setTransform(scaled(Motion::exitScale));
}

void EnterExitAnimation::animateCollapsedMember(const std::shared_ptr<CardLayer> &shared,
                                                const CollapsedMemberTransition &transition, bool reduceMotion)
{
    Q_ASSERT(shared);
    CardLayer &layer = *shared;
    const QSizeF size = layer.boundsSize();
    const double scale = Motion::collapsedGroupMemberScale;
    // The top-left corner that centres the shrunken card on the box. A 200 by 100 card at scale
    // 0.5 with its centre at (300, 300) goes to (250, 275).
    const QPointF box(transition.boxCenter.x() - size.width() * scale / 2,
                      transition.boxCenter.y() - size.height() * scale / 2);
    const double now = layer.driver().now();
    if (transition.kind == CollapsedMemberKind::Collapse) {
        // The two directions use different names for their scale, so adding the new one would not
        // replace a leftover from an interrupted expand.
        layer.removeAnimation(QStringLiteral("scaleIn"));
        layer.setHidden(false);
        // Both starting values must be read before the opacity is set to 0; otherwise the fade
        // would run from 0 to 0 and the card would vanish at once.
        const double opacity = layer.opacity();
        const QPointF from = layer.presentationPosition();
        layer.setOpacity(0);
        LayerTransaction transaction;
        // The layer may be gone or shown again by the time the fade ends.
        transaction.setCompletion([weak = std::weak_ptr<CardLayer>(shared)] {
            const std::shared_ptr<CardLayer> layer = weak.lock();
            // A non-zero opacity means the card has been given a visible state again since the
            // collapse began, so it must not be hidden.
            if (layer && layer->opacity() == 0)
                layer->setHidden(true);
        });
        if (reduceMotion) {
            layer.addAnimation(QStringLiteral("opacity"), animation(LayerProperty::Opacity, opacity, 0.0, now,
                                                                    Motion::reducedFallback, Motion::microCurve(),
                                                                    false));
            return;
        }
        // Only the animation moves the card. Its stored position stays as it was, and an expand
        // uses that position as its destination.
        layer.addAnimation(QStringLiteral("position"),
                           animation(LayerProperty::Position, from, box, now, Motion::move, Motion::moveCurve(), false));
        layer.addAnimation(QStringLiteral("opacity"), animation(LayerProperty::Opacity, opacity, 0.0, now,
                                                                Motion::move, Motion::moveCurve(), false));
        layer.addAnimation(QStringLiteral("scaleOut"), animation(LayerProperty::Transform, QTransform(),
                                                                 scaled(scale), now, Motion::move,
                                                                 Motion::moveCurve(), false));
        return;
    }
    layer.removeAnimation(QStringLiteral("scaleOut"));
    layer.setHidden(false);
    // An expand does not set the opacity itself; it fades up to whatever the layer holds. A
    // collapse leaves 0 there, so the caller has to restore the opacity first, or the card stays
    // invisible.
    const double opacity = layer.opacity();
    if (reduceMotion) {
        layer.addAnimation(QStringLiteral("opacity"), animation(LayerProperty::Opacity, 0.0, opacity, now,
                                                                Motion::reducedFallback, Motion::microCurve(), true));
        return;
    }
    layer.addAnimation(QStringLiteral("position"), animation(LayerProperty::Position, box, layer.position(), now,
                                                             Motion::move, Motion::moveCurve(), true));
    layer.addAnimation(QStringLiteral("opacity"), animation(LayerProperty::Opacity, 0.0, opacity, now, Motion::move,
                                                            Motion::moveCurve(), true));
    layer.addAnimation(QStringLiteral("scaleIn"), animation(LayerProperty::Transform, scaled(scale), QTransform(), now,
                                                            Motion::move, Motion::moveCurve(), true));
}

QList<FileRefRecord> EnterExitAnimation::collapsedThumbnailRefs(const QString &groupId, const CanvasSnapshot &snapshot)
{
    const QStringList memberIds = GroupHierarchy::memberCardIds(groupId, snapshot.groups, snapshot.cards);
    // The set keeps the membership test cheap while the loop walks the snapshot's cards once.
    const QSet<QString> members(memberIds.cbegin(), memberIds.cend());
    QList<const CardRecord *> cards;
    for (const CardRecord &card : snapshot.cards) {
        if (members.contains(card.id))
            cards.append(&card);
    }
    return collapsedThumbnailRefs(std::move(cards), snapshot);
}

QList<FileRefRecord> EnterExitAnimation::collapsedThumbnailRefs(QList<const CardRecord *> cards,
                                                                const CanvasSnapshot &snapshot)
{
    // Compares y first, then x, stacking order and id. Cards at (50, 10), (20, 10) and (90, 5)
    // come out as (90, 5), (20, 10), (50, 10). The list was passed by value, so the caller's order
    // is untouched.
    std::stable_sort(cards.begin(), cards.end(), [](const CardRecord *a, const CardRecord *b) {
        return std::tie(a->y, a->x, a->zOrder, a->id) < std::tie(b->y, b->x, b->zOrder, b->id);
    });
    QList<FileRefRecord> refs;
    // The limit counts cards, not references found: if one of the first four has no reference in
    // the snapshot, the result has three entries and the fifth card is not used.
    for (qsizetype i = 0; i < cards.size() && i < 4; ++i) {
        if (const auto ref = snapshot.refsById.constFind(cards[i]->fileRefId); ref != snapshot.refsById.cend())
            refs.append(*ref);
    }
    return refs;
}

} // namespace zelvo
