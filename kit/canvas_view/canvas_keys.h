#pragma once

#include <QObject>
#include <QPointF>

#include <optional>

class QKeyEvent;
class QMouseEvent;

namespace zelvo {

class CanvasController;
class CanvasView;

/// The canvas's keys: Space held pans (a tap asks for Quick Look of the selection), Shift+Space compares,
/// Alt+Space toggles previews, g groups, Return renames, Ctrl+A selects every visible card, Escape runs its
/// cascade, Delete and Backspace delete the selected link. Window deactivation and focus loss end a Space pan.
/// Made after the controller (its filters then run first) and dropped before it.
class CanvasKeys final : public QObject
{
public:
    CanvasKeys(CanvasView &view, CanvasController &controller);

    bool spaceHeld() const { return m_spaceHeld; }
    bool spacePanUsed() const { return m_spacePanUsed; }
    bool isPanning() const { return m_panFrom.has_value(); }

    /// Selects every card that shows (not hidden by a collapsed group or a stack) and tells the delegate.
    void selectAllVisibleCards();
    bool canSelectAllVisibleCards() const;
    /// Ends a Space pan and restores the cursor.
    void resetPanCursor();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool keyPress(QKeyEvent &event);
    bool keyRelease(QKeyEvent &event);
    void escape();
    bool compareOverlayActive() const;
    bool pointerBusy() const;
    void refreshPanCursor();

    CanvasView &m_view;
    CanvasController &m_controller;
    bool m_spaceHeld = false;
    bool m_spacePanUsed = false;
    std::optional<QPointF> m_panFrom;
};

} // namespace zelvo
