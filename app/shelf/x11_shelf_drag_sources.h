#pragma once

#include "app/shelf/shelf_drag_monitoring.h"

#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>
#include <QList>
#include <QPointF>
#include <QtGlobal>

#include <memory>
#include <optional>

namespace zelvo {

/// The pointer as X reports it, also while another program holds the grab.
namespace X11ShelfPointer {

/// In Qt's global coordinates; `QCursor::pos()` when the application does not run under X11.
QPointF location();
/// Whether the primary button is held; false when the application does not run under X11.
bool leftButtonPressed();

} // namespace X11ShelfPointer

/// The left-mouse events of the whole desktop under X11, from XInput2 raw button events on the root window.
///
/// Only pointer buttons are selected, and raw motion only while the left button is held; keys are never asked for,
/// and nothing an event carries is logged or kept beyond its type.
class X11ShelfMouseEventMonitor final : public ShelfMouseEventMonitoring, public QAbstractNativeEventFilter
{
public:
    /// Drag events are passed on at most this often: the monitor polls on its own clock in between.
    static constexpr qint64 dragEventSpacingMilliseconds = 50;

    X11ShelfMouseEventMonitor();
    ~X11ShelfMouseEventMonitor() override;

    bool isMonitoring() const override { return m_monitoring; }
    void start(std::function<void(ShelfMouseEventType)> onEvent) override;
    void stop() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    /// The XInput2 event mask selected on the root window: raw button presses and releases, and raw motion while
    /// `leftButtonHeld`. Never any key event.
    static quint32 rootEventMask(bool leftButtonHeld);

    /// What a raw XInput2 event (its XI event type and detail, the button already through the pointer's mapping)
    /// means for the monitor, given whether the left button was held before it. Button 1 is the primary button;
    /// other buttons and wheel steps are `Other`.
    static ShelfMouseEventType classify(quint16 xiEventType, quint32 detail, bool leftButtonHeld);

    /// The button that the pointer's mapping (`map[i]` for the device's button i + 1, 0 when disabled) makes of a
    /// device button. Raw events carry the device's button as pressed, before the mapping, so that a left-handed
    /// mapping turns the right-hand button into the primary one only through this.
    static quint32 logicalButton(const QList<quint8> &map, quint32 deviceButton);

private:
    void select(quint32 mask);
    void readButtonMap();

    std::function<void(ShelfMouseEventType)> m_onEvent;
    bool m_monitoring = false;
    bool m_leftHeld = false;
    quint8 m_opcode = 0;
    /// The pointer's button mapping, read at start and again whenever the server says it changed.
    QList<quint8> m_buttonMap;
    QElapsedTimer m_sinceDragEvent;
};

/// The X drag selection ("XdndSelection"): how often its owner changed, and whether its owner offers a type the
/// shelf takes. A source names its types in "XdndTypeList" on its window, except one with three types or fewer, which
/// may name them only in its messages to the window under the pointer. Such a source is asked instead: first for
/// the selection's "TARGETS", and when it does not answer those, for each type the shelf takes in turn, until one
/// converts. The answer comes back as an event, so the change count moves once more when it shows an acceptable
/// type, and the drag monitor's next poll looks again.
class X11ShelfDragSelection final : public QAbstractNativeEventFilter
{
public:
    /// None when the application does not run under X11 or the server lacks XFixes.
    static std::shared_ptr<X11ShelfDragSelection> create();
    ~X11ShelfDragSelection() override;

    /// Moves with every change of the selection's owner.
    qint64 changeCount() const { return m_changeCount; }
    /// 1 when the owner's type list holds one of the types a shelf drop accepts, else 0.
    int acceptableItemCount() const;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    /// 1 when `offered` (a type list's atoms) holds any of `accepted`, else 0.
    static int acceptableCount(const QList<quint32> &offered, const QList<quint32> &accepted);

    /// What to ask a source without a type list after the request for `previous` (0: nothing asked yet) was
    /// refused: "TARGETS" first, then each accepted type in order; 0 when nothing is left to ask.
    static quint32 nextProbe(quint32 previous, quint32 targets, const QList<quint32> &accepted);

private:
    X11ShelfDragSelection() = default;

    bool ownerHasTypeList() const;
    void ask(quint32 target);
    void handleConversion(quint32 target, quint32 property);

    quint32 m_selection = 0;
    quint32 m_typeList = 0;
    QList<quint32> m_accepted;
    quint8 m_firstEvent = 0;
    quint32 m_owner = 0;
    qint64 m_changeCount = 0;
    quint32 m_targets = 0;
    /// Our own input-only window that receives the answers, and the property they are written to.
    quint32 m_requestor = 0;
    quint32 m_probeProperty = 0;
    /// The owner being asked and the type asked for (0 when no request is out).
    quint32 m_probeOwner = 0;
    quint32 m_probeTarget = 0;
    /// What the asked owner turned out to offer.
    QList<quint32> m_learned;
    /// Owner changes are asked for (and the filter installed): undone on destruction.
    bool m_selecting = false;
};

} // namespace zelvo
