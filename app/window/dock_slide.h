#pragma once

#include <QObject>

#include <memory>

class QTimer;
class QWidget;

namespace zelvo {

class MediaClock;

/// Slides a dock at the window's trailing edge in and out: the dock's slot grows from nothing to the width its
/// content asks for (and back), so the dock's leading edge enters first and the canvas beside it gives way. Eased in
/// and out over 0.22 s, or 0.1 s when motion is reduced. Steps about every 16 ms on its clock; tests set a manual
/// clock and call `tick()` themselves.
class DockSlide final : public QObject
{
    Q_OBJECT
public:
    explicit DockSlide(QWidget *slot, QObject *parent = nullptr);
    ~DockSlide() override;

    /// The time the slide runs on: a system clock unless set.
    void setClock(std::shared_ptr<MediaClock> clock);
    void setReduceMotion(bool reduce);
    double duration() const;

    /// Shows or hides the slot: sliding when `animated`, at once otherwise (a slide in flight stops where it is and
    /// turns round).
    void setShown(bool shown, bool animated);
    /// Whether the slot is (or is sliding to be) shown.
    bool isShown() const { return m_shown; }
    bool isSliding() const { return m_sliding; }
    /// One step: the slot's width for the time now; the end of the slide frees the width again.
    void tick();

private:
    int fullWidth() const;
    void finish();

    QWidget *m_slot;
    std::shared_ptr<MediaClock> m_clock;
    QTimer *m_timer;
    bool m_reduceMotion = false;
    bool m_shown = false;
    bool m_sliding = false;
    double m_start = 0;
    double m_from = 0; ///< the fraction of the width shown when the slide began
};

} // namespace zelvo
