/*
 * Keeps a layer's resting values and the animations over them, and works out what shows at a given
 * time by applying the animations in list order to the resting value. Setters of animatable
 * properties share one write, which may first start an implicit animation from the value now shown
 * and then stores the new one. Each animation remembers the transactions open when it was added
 * and reports its end to them once. Changes to painted values release the cached faces, and the
 * observer is told after the state has changed.
 */
#include "kit/canvas_view/layer.h"

#include "kit/canvas_view/animation_driver.h"
#include "kit/canvas_view/layer_transaction.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <cmath>

namespace zelvo {

// Without a driver of its own the layer takes the shared one; the methods below use the pointer
// unchecked.
Layer::Layer(AnimationDriver *driver) : m_driver(driver ? driver : AnimationDriver::shared()) {}

Layer::~Layer()
{
    // The observer goes first: removing the animations sends a notice, which must not reach anyone
    // about a layer being destroyed.
    if (m_painted)
        m_painted->observer = nullptr;
    removeAllAnimations();
    // A layer that has announced itself must be struck off, or the driver would keep a dangling
    // pointer.
    if (m_driverActive)
        m_driver->layerGone(this);
}

LayerValue Layer::modelValue(LayerProperty property) const
{
    switch (property) {
    case LayerProperty::Position:
        return m_position;
    case LayerProperty::Bounds:
        return m_bounds;
    case LayerProperty::Opacity:
        return double(m_opacity);
    case LayerProperty::Transform:
        return transform();
    case LayerProperty::BackgroundColor:
        return m_background;
    case LayerProperty::BorderColor:
        return m_borderColor;
    case LayerProperty::BorderWidth:
        return double(m_borderWidth);
    case LayerProperty::ShadowOpacity:
        return double(m_shadowOpacity);
    // Custom animations have no stored value behind them; `presentationScalar` reads them by key
    // instead.
    case LayerProperty::Custom:
        return 0.0;
    }
    return 0.0;
}

// `value` must hold the type that belongs to `property`, or the `std::get` in the switch throws.
void Layer::writeModel(LayerProperty property, const LayerValue &value, const char *implicitKey, bool implicit)
{
    // Compared with the resting value, not the drawn one: writing the value an animation is
    // already heading for leaves that animation running undisturbed.
    if (modelValue(property) == value)
        return;
    std::optional<LayerTransaction::Implicit> settings;
    if (implicit)
        settings = LayerTransaction::implicitAnimation();
    if (settings) {
        LayerAnimation animation;
        animation.property = property;
        // Read before the model changes, so an interrupted change goes on from where it is seen:
        // opacity on its way from 0 to 1 and drawn at 0.5 runs from 0.5 to 0 when set to 0.
        animation.from = presentationValue(property, m_driver->now());
        animation.to = value;
        animation.duration = settings->duration;
        animation.curve = settings->timing;
        // The key is fixed per property, so a second implicit change replaces the first instead of
        // piling up on it.
        addAnimation(QString::fromLatin1(implicitKey), animation);
    }
    switch (property) {
    case LayerProperty::Position:
        m_position = std::get<QPointF>(value);
        break;
    case LayerProperty::Bounds:
        m_bounds = std::get<QSizeF>(value);
        break;
    case LayerProperty::Opacity:
        m_opacity = std::get<double>(value);
        break;
    case LayerProperty::Transform:
        // Identity is stored as a null pointer, so a layer without a transform allocates nothing
        // for it.
        if (const QTransform &transform = std::get<QTransform>(value); transform.isIdentity())
            m_transform.reset();
        else
            m_transform = std::make_unique<const QTransform>(transform);
        break;
    case LayerProperty::BackgroundColor:
        m_background = std::get<QColor>(value);
        break;
    case LayerProperty::BorderColor:
        m_borderColor = std::get<QColor>(value);
        break;
    case LayerProperty::BorderWidth:
        m_borderWidth = std::get<double>(value);
        break;
    case LayerProperty::ShadowOpacity:
        m_shadowOpacity = std::get<double>(value);
        break;
    case LayerProperty::Custom:
        break;
    }
    // Moving, fading or transforming a layer keeps its cached faces; the other properties are
    // painted into them and make them stale.
    if (affectsContent(property)) {
        ++m_contentGeneration;
        releaseContentFaces();
    }
    notifyPresentationChanged();
    // The watcher hears of resting geometry only, not of the steps of an animation.
    if (m_placementWatcher && (property == LayerProperty::Position || property == LayerProperty::Bounds))
        m_placementWatcher->layerPlacementChanged(*this);
}

void Layer::setPosition(QPointF position)
{
    // Position and bounds pass false: they never animate implicitly, so an animated move needs its
    // own `addAnimation`.
    writeModel(LayerProperty::Position, position, "position", false);
}

void Layer::setBoundsSize(QSizeF size)
{
    writeModel(LayerProperty::Bounds, size, "bounds", false);
}

void Layer::setFrame(const QRectF &frame)
{
    // These are two separate writes: a watcher can be called twice, the first time with the new
    // position and the old size.
    setPosition(frame.topLeft());
    setBoundsSize(frame.size());
}

void Layer::setZPosition(qreal z)
{
    if (m_z == z)
        return;
    m_z = z;
    notifyPresentationChanged();
    if (m_placementWatcher)
        m_placementWatcher->layerPlacementChanged(*this);
}

void Layer::setDrawingZLift(qreal lift)
{
    if (m_drawingZLift == lift)
        return;
    // The lift is kept apart from `m_z`, so the stored stacking stays as it was and the placement
    // watcher is not told.
    m_drawingZLift = lift;
    notifyPresentationChanged();
}

namespace {

// Card layers are built ahead on workers too: the count is shared by every thread.
std::atomic<quint64> layerCardVisibilityChanges{0};

} // namespace

// Relaxed order is enough for a bare count: it tells that some visibility changed, not that other
// data of that thread may be read.
quint64 Layer::cardLayerVisibilityChanges() { return layerCardVisibilityChanges.load(std::memory_order_relaxed); }

void Layer::setHidden(bool hidden)
{
    if (m_hidden == hidden)
        return;
    m_hidden = hidden;
    // Reached only on a real change, so hiding a hidden layer does not move the count.
    if (m_countsVisibilityChanges)
        layerCardVisibilityChanges.fetch_add(1, std::memory_order_relaxed);
    notifyPresentationChanged();
    if (m_placementWatcher)
        m_placementWatcher->layerPlacementChanged(*this);
}

void Layer::setOpacity(qreal opacity)
{
    writeModel(LayerProperty::Opacity, double(opacity), "opacity", true);
}

void Layer::setTransform(const QTransform &transform)
{
    writeModel(LayerProperty::Transform, transform, "transform", true);
}

void Layer::setBackgroundColor(const QColor &color)
{
    writeModel(LayerProperty::BackgroundColor, color, "backgroundColor", true);
}

void Layer::setBorderColor(const QColor &color)
{
    writeModel(LayerProperty::BorderColor, color, "borderColor", true);
}

void Layer::setBorderWidth(qreal width)
{
    writeModel(LayerProperty::BorderWidth, double(width), "borderWidth", true);
}

void Layer::setShadowOpacity(qreal opacity)
{
    writeModel(LayerProperty::ShadowOpacity, double(opacity), "shadowOpacity", true);
}

void Layer::endRunning(Running &running)
{
    // Moved out and cleared before anyone is told, so each transaction hears of this end once; the
    // local list keeps the states alive meanwhile.
    auto transactions = std::move(running.transactions);
    running.transactions.clear();
    for (const auto &state : transactions)
        state->animationEnded();
}

void Layer::addAnimation(const QString &key, LayerAnimation animation)
{
    Q_ASSERT(!key.isEmpty());
    // NaN stands for "start now". A given time is kept, so one in the future delays the animation.
    if (std::isnan(animation.beginTime))
        animation.beginTime = m_driver->now();
    // A face drawn before would show the old value once the animation ends but stays on screen.
    if (affectsContent(animation.property)) {
        releaseContentFaces();
    }
    // The references taken here are the very ones told of the end later, which keeps added and
    // ended in balance for each transaction.
    Running running{key, std::move(animation), LayerTransaction::openStates()};
    for (const auto &state : running.transactions)
        state->animationAdded();
    // The replaced animation ends after the new one joined its transactions, so a shared scope does not finish in
    // between.
    std::optional<Running> replaced;
    // A key occurs once in the list, so the search stops at the first match. The new animation
    // goes to the end even when it replaces one, and so is applied after those already there.
    for (auto it = m_animations.begin(); it != m_animations.end(); ++it) {
        if (it->key == key) {
            replaced = std::move(*it);
            m_animations.erase(it);
            break;
        }
    }
    m_animations.push_back(std::move(running));
    // The flag keeps a layer the driver already knows from being announced again.
    if (!m_driverActive) {
        m_driverActive = true;
        m_driver->layerBecameActive(this);
    }
    if (replaced)
        endRunning(*replaced);
    notifyPresentationChanged();
}

void Layer::removeAnimation(const QString &key)
{
    for (auto it = m_animations.begin(); it != m_animations.end(); ++it) {
        if (it->key == key) {
            // Taken out of the list before any transaction is told, so whoever is called back
            // finds the animation gone. An unknown key changes nothing.
            Running removed = std::move(*it);
            m_animations.erase(it);
            noteIfAnimationsEmptied();
            if (affectsContent(removed.animation.property)) {
                releaseContentFaces();
            }
            endRunning(removed);
            notifyPresentationChanged();
            return;
        }
    }
}

void Layer::removeAllAnimations()
{
    if (m_animations.empty())
        return;
    // The member list is empty before the first transaction is told, so animations added in
    // response are not swept away with the old ones.
    std::vector<Running> removed = std::move(m_animations);
    m_animations.clear();
    noteIfAnimationsEmptied();
    for (const Running &running : removed) {
        if (affectsContent(running.animation.property)) {
            releaseContentFaces();
        }
    }
    for (Running &running : removed)
        endRunning(running);
    notifyPresentationChanged();
}

QStringList Layer::animationKeys() const
{
    QStringList keys;
    for (const Running &running : m_animations)
        keys.append(running.key);
    return keys;
}

const LayerAnimation *Layer::animation(const QString &key) const
{
    for (const Running &running : m_animations) {
        if (running.key == key)
            return &running.animation;
    }
    return nullptr;
}

bool Layer::isFinished(const LayerAnimation &animation, double time) const
{
    // The end itself counts as finished: begun at 10 with an active duration of 0.3, the animation
    // is over from 10.3 on.
    return time >= animation.beginTime + animation.activeDuration();
}

void Layer::retireFinishedAnimations(double time)
{
    // Animations that leave are collected first and ended after the walk, when the list no longer
    // holds them.
    std::vector<Running> finished;
    for (auto it = m_animations.begin(); it != m_animations.end();) {
        if (isFinished(it->animation, time)) {
            if (it->animation.removedOnCompletion) {
                finished.push_back(std::move(*it));
                it = m_animations.erase(it);
                continue;
            }
            // A kept animation has done its work for its transactions.
            Running &kept = *it;
            std::vector<std::shared_ptr<LayerTransactionState>> states = std::move(kept.transactions);
            // With its transactions cleared, a kept animation is not ended again at the next tick
            // or on removal, while it goes on showing its final value.
            kept.transactions.clear();
            for (const auto &state : states)
                state->animationEnded();
        }
        ++it;
    }
    // Guarded, because a layer whose list was empty before would otherwise be counted at every
    // call.
    if (!finished.empty())
        noteIfAnimationsEmptied();
    for (Running &running : finished)
        endRunning(running);
}

void Layer::noteIfAnimationsEmptied() const
{
    // Layers live on the GUI thread alone, so the count needs no guard.
    Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
    // Counts the moment the last animation goes. Replacing one in `addAnimation` does not pass
    // here, since the list is refilled at once.
    if (m_animations.empty())
        ++s_animationsEmptied;
}

namespace {

/// `value` shown by an animation over `below`: added to it for an additive animation of numbers or points.
LayerValue layerAnimationApplied(const LayerAnimation &animation, const LayerValue &below, const LayerValue &value)
{
    // An additive offset running from -40 to 0 over a resting 100 shows 60 at first and 100 at the
    // end.
    if (!animation.additive)
        return value;
    if (const auto *point = std::get_if<QPointF>(&value); point && std::holds_alternative<QPointF>(below))
        return std::get<QPointF>(below) + *point;
    if (const auto *number = std::get_if<double>(&value); number && std::holds_alternative<double>(below))
        return std::get<double>(below) + *number;
    // Other types, such as colours and sizes, are not added: they replace what lies below.
    return value;
}

} // namespace

LayerValue Layer::presentationValue(LayerProperty property, double time) const
{
    LayerValue value = modelValue(property);
    // Each step works on the result of the one before: additive offsets of 5 and 3 over 10 give
    // 18, while a plain animation covers all earlier ones.
    for (const Running &running : m_animations) {
        const LayerAnimation &animation = running.animation;
        if (animation.property != property)
            continue;
        const double elapsed = time - animation.beginTime;
        // Before its start an animation leaves the value alone, unless it fills backwards and
        // shows `from` already.
        if (elapsed < 0) {
            if (animation.fillBackwards)
                value = layerAnimationApplied(animation, value, animation.from);
            continue;
        }
        if (isFinished(animation, time)) {
            // Retired at the next tick when removed on completion; the model shows through until then.
            if (!animation.removedOnCompletion)
                value = layerAnimationApplied(animation, value, animation.to);
            continue;
        }
        value = layerAnimationApplied(
            animation, value,
            interpolate(animation.from, animation.to, animation.curve.progress(elapsed, animation.duration)));
    }
    return value;
}

// None means that no custom animation of this key shows a value: there is none, it waits without
// filling backwards, or it is over and due for removal. `from` and `to` must hold doubles.
std::optional<double> Layer::presentationScalar(const QString &key) const
{
    const double time = m_driver->now();
    for (const Running &running : m_animations) {
        if (running.key != key || running.animation.property != LayerProperty::Custom)
            continue;
        const LayerAnimation &animation = running.animation;
        const double elapsed = time - animation.beginTime;
        if (elapsed < 0)
            return animation.fillBackwards ? std::optional<double>(std::get<double>(animation.from)) : std::nullopt;
        if (isFinished(animation, time))
            return animation.removedOnCompletion ? std::nullopt : std::optional<double>(std::get<double>(animation.to));
        return std::get<double>(
            interpolate(animation.from, animation.to, animation.curve.progress(elapsed, animation.duration)));
    }
    return std::nullopt;
}

QPointF Layer::presentationPosition() const
{
    return std::get<QPointF>(presentationValue(LayerProperty::Position, m_driver->now()));
}

QSizeF Layer::presentationBoundsSize() const
{
    return std::get<QSizeF>(presentationValue(LayerProperty::Bounds, m_driver->now()));
}

QRectF Layer::presentationFrame() const
{
    // The transform is left out, so a scaled layer reports its unscaled frame here and hits on it
    // ignore the scale.
    return QRectF(presentationPosition(), presentationBoundsSize());
}

qreal Layer::presentationOpacity() const
{
    return std::get<double>(presentationValue(LayerProperty::Opacity, m_driver->now()));
}

QTransform Layer::presentationTransform() const
{
    return std::get<QTransform>(presentationValue(LayerProperty::Transform, m_driver->now()));
}

QColor Layer::presentationBackgroundColor() const
{
    return std::get<QColor>(presentationValue(LayerProperty::BackgroundColor, m_driver->now()));
}

QColor Layer::presentationBorderColor() const
{
    return std::get<QColor>(presentationValue(LayerProperty::BorderColor, m_driver->now()));
}

qreal Layer::presentationBorderWidth() const
{
    return std::get<double>(presentationValue(LayerProperty::BorderWidth, m_driver->now()));
}

qreal Layer::presentationShadowOpacity() const
{
    return std::get<double>(presentationValue(LayerProperty::ShadowOpacity, m_driver->now()));
}

bool Layer::affectsContent(LayerProperty property)
{
    // Named by exception: Custom counts as painted content, and so will a newly added property
    // until it is listed here.
    return property != LayerProperty::Position && property != LayerProperty::Opacity
        && property != LayerProperty::Transform;
}

// An animation still waiting for its start counts too, since it is not finished.
bool Layer::animatesContent() const
{
    const double time = m_driver->now();
    for (const Running &running : m_animations) {
        const LayerProperty property = running.animation.property;
        // A finished animation kept on screen shows a fixed value, which a face can hold.
        if (affectsContent(property) && !isFinished(running.animation, time))
            return true;
    }
    return false;
}

// Also true when nothing animates; only an unfinished animation of another painted value makes it
// false.
bool Layer::animatesShadowAtMost() const
{
    const double time = m_driver->now();
    for (const Running &running : m_animations) {
        const LayerProperty property = running.animation.property;
        if (property != LayerProperty::ShadowOpacity && affectsContent(property) && !isFinished(running.animation, time))
            return false;
    }
    return true;
}

bool Layer::animatesTransform() const
{
    const double time = m_driver->now();
    for (const Running &running : m_animations) {
        if (running.animation.property == LayerProperty::Transform && !isFinished(running.animation, time))
            return true;
    }
    return false;
}

void Layer::markContentChanged()
{
    // For changes that no property write reports; unlike such a write, this drops the body face
    // too.
    ++m_contentGeneration;
    releaseFaces();
    notifyPresentationChanged();
}

void Layer::markDecorationsChanged()
{
    // The content generation stays, since what lies beneath the decorations is unchanged.
    ++m_decorationGeneration;
    // The face without decorations stays; every face that holds them is stale.
    if (CardFaceCache::Slot *decorated = decoratedFaceSlot())
        decorated->release();
    if (m_painted)
        m_painted->bodyFace.release();
    notifyPresentationChanged();
}

void Layer::releaseFaces() const
{
    releaseContentFaces();
    if (m_painted)
        m_painted->bodyFace.release();
}

// Leaves the body face standing; `releaseFaces` drops that one as well.
void Layer::releaseContentFaces() const
{
    if (m_painted)
        m_painted->face.release();
    // In the destructor the subclass is gone, and with it its decorated face.
    if (CardFaceCache::Slot *decorated = decoratedFaceSlot())
        decorated->release();
}

// Runs at once in the caller, and may run twice for one setter: an implicit change notifies from
// `addAnimation` and again after the model is written.
void Layer::notifyPresentationChanged()
{
    if (m_painted && m_painted->observer)
        m_painted->observer();
}

Layer::Painted &Layer::painted() const
{
    // Made on first need, so `m_painted` can be null and is checked wherever it is read directly.
    if (!m_painted)
        m_painted = std::make_unique<Painted>();
    return *m_painted;
}

void Layer::setPresentationObserver(std::function<void()> observer)
{
    // Taking an observer away makes nothing.
    if (!observer && !m_painted)
        return;
    // There is one observer at a time: a new one replaces the old, and an empty function silences
    // the layer.
    painted().observer = std::move(observer);
}

} // namespace zelvo
