#pragma once

#include <QObject>
#include <QTimer>

#include <optional>

namespace zelvo {

/// When the space flyout beside the rail is shown: it opens only by hovering (0.3 s after the pointer entered the
/// rail's zone, if it is still there) and closes only by leaving (0.2 s after, unless the pointer came back, a menu
/// is open, a row holds it, a drag runs or the reorder alert is up; the end of each of these looks again). Each
/// delay is a single-shot timer that a newer request restarts or stops, and that reads the state again when it
/// fires. GUI thread only.
class WorkspaceFlyoutPresence final : public QObject
{
    Q_OBJECT

public:
    static constexpr int openDelayMs = 300;
    static constexpr int closeDelayMs = 200;

    explicit WorkspaceFlyoutPresence(QObject *parent = nullptr);
    ~WorkspaceFlyoutPresence() override;

    bool flyoutOpen() const { return m_flyoutOpen; }
    bool hoveringZone() const { return m_hoveringZone; }
    bool menuTracking() const { return m_menuTracking; }
    bool editingPinned() const { return m_editingPinned; }
    bool dragging() const { return m_dragging; }
    bool reorderFailed() const { return m_reorderFailed; }
    bool openPending() const { return m_openWork.isActive(); }
    bool closePending() const { return m_closeWork.isActive(); }

    /// Tests shorten the delays.
    void setDelays(int openMs, int closeMs);

    void pointerEntered();
    void pointerLeft();
    /// Closes after the delay if by then nothing keeps the flyout open.
    void scheduleCloseIfLeft();
    /// A menu of the application opened or closed (counted only while the flyout is open).
    void menuBeganTracking();
    void menuEndedTracking();
    void setEditingPinned(bool pinned);
    void dragStarted();
    /// `endedInside`: where the drag ended, when known; it stands for the hover state from then on.
    void dragEnded(std::optional<bool> endedInside);
    void setReorderFailed(bool failed);

Q_SIGNALS:
    void flyoutOpenChanged(bool open);

private:
    void setFlyoutOpen(bool open);
    void openIfStillInside();
    void closeIfLeft();

    bool m_flyoutOpen = false;
    bool m_hoveringZone = false;
    bool m_menuTracking = false;
    bool m_editingPinned = false;
    bool m_dragging = false;
    bool m_reorderFailed = false;
    QTimer m_openWork;
    QTimer m_closeWork;
};

} // namespace zelvo
