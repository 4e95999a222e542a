/*
 * Works out where each list row is drawn and how opaque it is at a given time. `setRows` compares
 * the new list with the current one and gives every row a track with start and end values for
 * place and opacity; `top` and `opacity` evaluate the tracks for the caller's `now`. Rows that
 * left live on in `m_leaving` while they fade out, until `settle` removes them. No clock is read
 * here, so the same time base must be passed to all calls.
 */
#include "app/shelf/shelf_list_motion.h"

#include "kit/canvas_view/timing_curve.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zelvo {

namespace {

const TimingCurve &shelfListSpring()
{
    static const TimingCurve curve =
        TimingCurve::spring(ShelfListMotion::springStiffness(), ShelfListMotion::springDamping());
    return curve;
}

} // namespace

double ShelfListMotion::springStiffness()
{
    // For a unit mass the stiffness is the square of the angular frequency. A response of 0.5 s,
    // for example, gives 4π ≈ 12.57 per second and a stiffness of about 157.9.
    const double omega = 2 * std::numbers::pi / springResponse;
    return omega * omega;
}

double ShelfListMotion::springDamping()
{
    // This is twice the damping fraction times the angular frequency, again for a unit mass: a
    // fraction of 0.8 and a response of 0.5 s would give about 20.1.
    return 4 * std::numbers::pi * springDampingFraction / springResponse;
}

double ShelfListMotion::springDuration()
{
    static const double duration = shelfListSpring().settlingDuration();
    return duration;
}

void ShelfListMotion::setRows(const QStringList &ids, const QList<int> &tops, double now, bool animated)
{
    Q_ASSERT(ids.size() == tops.size());
    // The first list ever set appears in place, whatever `animated` says, because there is no
    // earlier layout to move from.
    const bool animate = animated && m_placed;
    m_placed = true;
    QHash<QString, Track> next;
    next.reserve(ids.size());
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const QString &id = ids.at(i);
        const double top = tops.at(i);
        Track track;
        track.fromTop = top;
        track.toTop = top;
        if (!animate) {
            next.insert(id, track);
            continue;
        }
        const auto kept = m_rows.constFind(id);
        const auto returning = m_leaving.constFind(id);
        if (kept != m_rows.cend()) {
            // A row that stays springs from where it is drawn; an unchanged place keeps its motion.
            track = *kept;
            // `qFuzzyCompare` compares relative to the size of its arguments and is of no use next
            // to zero. Adding 1 to both sides makes a top of 0 comparable.
            if (!qFuzzyCompare(track.toTop + 1, top + 1)) {
                // A row on its way from 0 to 100 and drawn at 60 when its top becomes 40 now moves
                // from 60 to 40, without a jump. Its fade is left as it was, so a row still fading
                // in goes on doing so.
                track.fromTop = presentedTop(*kept, now);
                track.toTop = top;
                track.moveStart = m_reduceMotion ? -1 : now;
                if (m_reduceMotion)
                    track.fromTop = top;
            }
        } else if (returning != m_leaving.cend()) {
            // A row that comes back while it fades out fades in again from where its fade has got to.
            track.fromOpacity = presentedOpacity(*returning, now);
            track.toOpacity = 1;
            track.fadeStart = now;
            // With reduced motion the returning row keeps the new top set above and only its
            // opacity changes.
            if (!m_reduceMotion) {
                track.fromTop = presentedTop(*returning, now);
                track.moveStart = now;
            }
        } else {
            // A new row fades in at its final top and does not slide.
            track.fromOpacity = 0;
            track.toOpacity = 1;
            track.fadeStart = now;
        }
        next.insert(id, track);
    }
    // Rows that left fade out where they are drawn; without animation they go at once.
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        if (next.contains(it.key()))
            continue;
        if (!animate)
            continue;
        Track leaving;
        // Start and end are the same, so a row caught in mid-move stops there while it fades.
        leaving.fromTop = presentedTop(*it, now);
        leaving.toTop = leaving.fromTop;
        leaving.fromOpacity = presentedOpacity(*it, now);
        leaving.toOpacity = 0;
        leaving.fadeStart = now;
        m_leaving.insert(it.key(), leaving);
        m_leavingOrder.removeAll(it.key());
        m_leavingOrder.append(it.key());
    }
    // Runs only after the first loop has read the fades of returning rows. Afterwards an id of the
    // new list is no longer among the leaving ones.
    for (const QString &id : ids) {
        if (m_leaving.remove(id) > 0)
            m_leavingOrder.removeAll(id);
    }
    if (!animate) {
        m_leaving.clear();
        m_leavingOrder.clear();
    }
    // Replaced last, because both loops above read the old tracks to find where rows are drawn.
    m_rows = std::move(next);
}

double ShelfListMotion::fadeDuration() const
{
    return m_reduceMotion ? reducedFadeDuration : springDuration();
}

double ShelfListMotion::moveProgress(const Track &track, double now) const
{
    // A negative start time marks a track at rest, so `now` must not be negative when a motion
    // begins.
    if (track.moveStart < 0)
        return 1;
    const double elapsed = now - track.moveStart;
    if (elapsed >= springDuration())
        return 1;
    return shelfListSpring().progress(elapsed, springDuration());
}

double ShelfListMotion::fadeProgress(const Track &track, double now) const
{
    if (track.fadeStart < 0)
        return 1;
    const double elapsed = now - track.fadeStart;
    const double duration = fadeDuration();
    if (elapsed >= duration)
        return 1;
    // Reduced motion swaps the curve as well as the duration: an ease in and out over
    // `reducedFadeDuration` in place of the spring.
    if (m_reduceMotion)
        return TimingCurve::easeInEaseOut().progress(elapsed, duration);
    // An opacity cannot overshoot: the spring's swing past its end is cut off.
    return std::clamp(shelfListSpring().progress(elapsed, duration), 0.0, 1.0);
}

double ShelfListMotion::presentedTop(const Track &track, double now) const
{
    const double progress = moveProgress(track, now);
    return track.fromTop + (track.toTop - track.fromTop) * progress;
}

double ShelfListMotion::presentedOpacity(const Track &track, double now) const
{
    const double progress = fadeProgress(track, now);
    // A fade from 0.4 to 1 at progress 0.5 gives 0.7.
    return std::clamp(track.fromOpacity + (track.toOpacity - track.fromOpacity) * progress, 0.0, 1.0);
}

double ShelfListMotion::top(const QString &id, double now) const
{
    if (const auto row = m_rows.constFind(id); row != m_rows.cend())
        return presentedTop(*row, now);
    if (const auto leaving = m_leaving.constFind(id); leaving != m_leaving.cend())
        return presentedTop(*leaving, now);
    // An id that is neither in the list nor leaving reads as 0, here and in `opacity`.
    return 0;
}

double ShelfListMotion::opacity(const QString &id, double now) const
{
    if (const auto row = m_rows.constFind(id); row != m_rows.cend())
        return presentedOpacity(*row, now);
    if (const auto leaving = m_leaving.constFind(id); leaving != m_leaving.cend())
        return presentedOpacity(*leaving, now);
    return 0;
}

bool ShelfListMotion::trackAnimating(const Track &track, double now) const
{
    return moveProgress(track, now) < 1 || fadeProgress(track, now) < 1;
}

bool ShelfListMotion::isAnimating(double now) const
{
    // A leaving row counts until `settle` takes it out, even when its fade has run its course, so
    // whoever drives the frames has to call `settle` for this to become false.
    if (!m_leaving.isEmpty())
        return true;
    return std::any_of(m_rows.cbegin(), m_rows.cend(), [&](const Track &track) { return trackAnimating(track, now); });
}

void ShelfListMotion::settle(double now)
{
    for (Track &track : m_rows) {
        if (moveProgress(track, now) >= 1) {
            track.fromTop = track.toTop;
            track.moveStart = -1;
        }
        if (fadeProgress(track, now) >= 1) {
            track.fromOpacity = track.toOpacity;
            track.fadeStart = -1;
        }
    }
    // Erasing returns the next entry, so the iterator advances by hand only when the row stays.
    // The id leaves `m_leavingOrder` first, while the iterator still gives its key.
    for (auto it = m_leaving.begin(); it != m_leaving.end();) {
        if (fadeProgress(*it, now) >= 1) {
            m_leavingOrder.removeAll(it.key());
            it = m_leaving.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace zelvo
