#include "app/window/dock_slide.h"

#include "kit/canvas_view/media_clock.h"
#include "kit/vocabulary/design_tokens.h"

#include <QEasingCurve>
#include <QLayout>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace zelvo {

DockSlide::DockSlide(QWidget *slot, QObject *parent)
    : QObject(parent), m_slot(slot), m_clock(std::make_shared<SystemMediaClock>()), m_timer(new QTimer(this))
{
    Q_ASSERT(m_slot);
    m_shown = !m_slot->isHidden();
    m_timer->setInterval(16);
    connect(m_timer, &QTimer::timeout, this, &DockSlide::tick);
}

DockSlide::~DockSlide() = default;

void DockSlide::setClock(std::shared_ptr<MediaClock> clock)
{
    Q_ASSERT(clock);
    m_clock = std::move(clock);
}

void DockSlide::setReduceMotion(bool reduce)
{
    m_reduceMotion = reduce;
}

double DockSlide::duration() const
{
    return m_reduceMotion ? DesignTokens::Motion::reducedFallback : DesignTokens::Motion::panel;
}

int DockSlide::fullWidth() const
{
    // What the dock's content asks for; the slot's own fixed width while sliding does not count.
    if (QLayout *layout = m_slot->layout())
        return std::max(layout->sizeHint().width(), layout->minimumSize().width());
    return m_slot->sizeHint().width();
}

void DockSlide::setShown(bool shown, bool animated)
{
    if (shown == m_shown && !m_sliding) {
        // Nothing to move; a slot hidden or shown behind our back is put right.
        m_slot->setVisible(shown);
        return;
    }
    if (!animated) {
        m_shown = shown;
        finish();
        return;
    }
    if (shown == m_shown)
        return; // already sliding that way
    // The slide starts from what shows now, so turning round mid-way does not jump.
    const int full = std::max(1, fullWidth());
    m_from = m_sliding ? std::clamp(double(m_slot->width()) / full, 0.0, 1.0) : (m_shown ? 1.0 : 0.0);
    m_shown = shown;
    m_sliding = true;
    m_start = m_clock->now();
    m_slot->setFixedWidth(int(std::lround(m_from * full)));
    m_slot->show();
    m_timer->start();
}

void DockSlide::tick()
{
    if (!m_sliding)
        return;
    const double target = m_shown ? 1.0 : 0.0;
    // The remaining distance takes its share of the whole duration.
    const double span = std::abs(target - m_from) * duration();
    const double progress = span <= 0 ? 1.0 : std::clamp((m_clock->now() - m_start) / span, 0.0, 1.0);
    if (progress >= 1.0) {
        finish();
        return;
    }
    const double eased = DesignTokens::Motion::panelCurve().valueForProgress(progress);
    const double fraction = m_from + (target - m_from) * eased;
    m_slot->setFixedWidth(int(std::lround(fraction * fullWidth())));
}

void DockSlide::finish()
{
    m_sliding = false;
    m_timer->stop();
    m_slot->setMinimumWidth(0);
    m_slot->setMaximumWidth(QWIDGETSIZE_MAX);
    m_slot->setVisible(m_shown);
}

} // namespace zelvo
