/*
 * Handles the canvas's keyboard commands and panning with Space held, as an event filter on the
 * view, its viewport and the surrounding window. Key events go to keyPress and keyRelease, which
 * act on the controller's selection or send commands through the view's delegate. Mouse events on
 * the viewport are taken only for a Space pan. Three fields carry that pan from event to event:
 * whether Space is held, where the pointer last was, and whether this hold has panned, which tells
 * a tap of Space from a pan on release. Returning true from the filter keeps the event from the
 * view and from filters installed earlier.
 */
#include "kit/canvas_view/canvas_keys.h"

#include "kit/canvas_interaction/canvas_action_menu.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_view/canvas_controller.h"
#include "kit/canvas_view/canvas_selection.h"
#include "kit/canvas_view/canvas_stack_browse.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/canvas_view_delegate.h"
#include "kit/canvas_view/card_layer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <nlohmann/json.hpp>

namespace zelvo {

namespace {

nlohmann::json canvasKeysJsonIds(const QStringList &ids)
{
    nlohmann::json list = nlohmann::json::array();
    for (const QString &id : ids)
        list.push_back(id.toStdString());
    return list;
}

} // namespace

CanvasKeys::CanvasKeys(CanvasView &view, CanvasController &controller)
    : m_view(view)
    , m_controller(controller)
{
    // Installed after the controller, so these filters see the events first.
    view.installEventFilter(this);
    view.viewport()->installEventFilter(this);
    // A view that is itself the window already has the filter from above.
    if (QWidget *window = view.window(); window && window != &view)
        window->installEventFilter(this);
}

// The delegate is held weakly; once it is gone, no overlay counts as active.
bool CanvasKeys::compareOverlayActive() const
{
    const auto delegate = m_view.delegate.lock();
    return delegate && delegate->isCompareOverlayActive(m_view);
}

// True during a pan, a marquee or while any mouse button is down anywhere in the application.
// Space commands and taps hold back then, so they don't cut into a drag.
bool CanvasKeys::pointerBusy() const
{
    return m_panFrom.has_value() || m_controller.marqueeRect().has_value() || QApplication::mouseButtons() != Qt::NoButton;
}

// The first state that applies wins: a running pan, then a held Space, then picking the card to
// associate with. Call it after changing m_panFrom or m_spaceHeld, as nothing else here updates
// the cursor.
void CanvasKeys::refreshPanCursor()
{
    if (m_panFrom)
        m_view.viewport()->setCursor(Qt::ClosedHandCursor);
    else if (m_spaceHeld)
        m_view.viewport()->setCursor(Qt::OpenHandCursor);
    else if (m_controller.associatePickSourceCardId())
        m_view.viewport()->setCursor(Qt::CrossCursor);
    else
        m_view.viewport()->setCursor(Qt::ArrowCursor);
}

// Needed when focus goes elsewhere, since the release of Space may then never arrive and the hold
// would stick. m_spacePanUsed can stay as it is, because the next fresh press of Space clears it.
void CanvasKeys::resetPanCursor()
{
    m_spaceHeld = false;
    m_panFrom.reset();
    refreshPanCursor();
}

bool CanvasKeys::eventFilter(QObject *watched, QEvent *event)
{
    // A retired view gets no keys or pans from here; its events pass through untouched.
    if (m_view.isRetired())
        return false;
    if (watched != &m_view && watched != m_view.viewport()) {
        // The window: leaving it ends a Space pan.
        if (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::Close)
            resetPanCursor();
        return false;
    }
    switch (event->type()) {
    case QEvent::KeyPress: return keyPress(static_cast<QKeyEvent &>(*event));
    case QEvent::KeyRelease: return keyRelease(static_cast<QKeyEvent &>(*event));
    case QEvent::FocusOut:
    case QEvent::WindowDeactivate: resetPanCursor(); return false;
    case QEvent::MouseButtonPress:
        if (watched == m_view.viewport() && m_spaceHeld) {
            // With Space held a press pans instead of selecting.
            m_panFrom = static_cast<QMouseEvent *>(event)->position();
            m_spacePanUsed = true;
            refreshPanCursor();
            return true;
        }
        return false;
    case QEvent::MouseMove:
        // Depends on the pan's start and not on Space, so letting go of Space in the middle of a
        // drag keeps panning until the button is released.
        if (watched == m_view.viewport() && m_panFrom) {
            const QPointF now = static_cast<QMouseEvent *>(event)->position();
            // Pans by the step since the last move: from (100, 80) to (110, 75) is (10, -5). The
            // stored point then moves along, or earlier steps would be added again.
            m_view.pan(now - *m_panFrom);
            m_panFrom = now;
            return true;
        }
        return false;
    case QEvent::MouseButtonRelease:
        if (watched == m_view.viewport() && m_panFrom) {
            // Clears the point before the cursor is refreshed, so the open hand returns if Space
            // is still down.
            m_panFrom.reset();
            refreshPanCursor();
            return true;
        }
        return false;
    default: return false;
    }
}

bool CanvasKeys::keyPress(QKeyEvent &event)
{
    // Comes first, because the selection is read from the controller just below.
    m_controller.syncWithView();
    CanvasSelection &selection = m_controller.selection();
    const auto delegate = m_view.delegate.lock();
    const bool compare = compareOverlayActive();
    // Drops other flags such as the keypad's, so the exact comparisons below see only these four
    // keys.
    const Qt::KeyboardModifiers modifiers =
        event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool groupSelected = !selection.selectedGroupIds().isEmpty();
    const QStringList cards(selection.selection().cbegin(), selection.selection().cend());

    if (event.key() == Qt::Key_Space) {
        // Modifiers must match exactly: Alt+Shift+Space fits no branch and is just swallowed.
        if (modifiers == Qt::AltModifier) {
            if (!groupSelected && !event.isAutoRepeat() && !compare && !pointerBusy() && delegate)
                delegate->runCommand(m_view, QStringLiteral("toggleCardPreview"), {{"cards", canvasKeysJsonIds(cards)}});
        } else if (modifiers == Qt::ShiftModifier) {
            // Unlike the preview above, this is also sent while the compare overlay is up.
            if (!groupSelected && !event.isAutoRepeat() && !pointerBusy() && delegate)
                delegate->runCommand(m_view, QStringLiteral("compare"), {{"cards", canvasKeysJsonIds(cards)}});
        } else if (modifiers == Qt::NoModifier && !compare) {
            // A repeat without a hold comes from a key that was down before, for example when
            // focus loss ended the hold. It is swallowed so that panning does not start again by
            // itself.
            if (event.isAutoRepeat() && !m_spaceHeld)
                return true;
            // Only a fresh press clears the mark; a repeat must not, or a pan would end as a tap.
            if (!event.isAutoRepeat() && !m_spaceHeld)
                m_spacePanUsed = false;
            m_spaceHeld = true;
            refreshPanCursor();
        }
        // Space never travels further.
        return true;
    }
    // While the compare overlay is up, other keys are swallowed so they can't change the canvas;
    // Escape goes on to escape().
    if (compare && event.key() != Qt::Key_Escape)
        return true;

    switch (event.key()) {
    case Qt::Key_G:
        // The key is consumed even when there is nothing to group.
        if (!groupSelected && !cards.isEmpty() && delegate)
            delegate->runCommand(m_view, QStringLiteral("groupCards"), {{"cards", canvasKeysJsonIds(cards)}});
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        // Only where a card can be renamed by hand at all, as the menus and the shortcut sheet say.
        if (CanvasActionMenu::offersRenameByHand && !groupSelected && cards.size() == 1 && delegate)
            delegate->runCommand(m_view, QStringLiteral("requestManualRename"),
                                 {{"card", cards.constFirst().toStdString()}});
        return true;
    case Qt::Key_A:
        // Exactly Control; with Shift added the key passes on. On macOS, Qt reports Command as
        // Control by default.
        if (modifiers == Qt::ControlModifier) {
            selectAllVisibleCards();
            return true;
        }
        return false;
    case Qt::Key_Escape: escape(); return true;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        // Consumed only when a selected association can be deleted; otherwise the key passes on to
        // the view.
        if (m_view.selectedAssociationId() && delegate && delegate->allowsOrderChanges(m_view)) {
            delegate->runCommand(m_view, QStringLiteral("deleteAssociation"),
                                 {{"association", m_view.selectedAssociationId()->toStdString()}});
            return true;
        }
        return false;
    default: return false;
    }
}

bool CanvasKeys::keyRelease(QKeyEvent &event)
{
    if (event.key() != Qt::Key_Space)
        return false;
    // Releases of a held key come as auto-repeat pairs; only the last one ends the hold.
    if (event.isAutoRepeat())
        return true;
    // Remembered before the reset, since a Space pressed with Alt or Shift never starts a hold and
    // its release must not count as a tap.
    const bool wasHeld = m_spaceHeld;
    m_spaceHeld = false;
    refreshPanCursor();
    const bool compare = compareOverlayActive();
    CanvasSelection &selection = m_controller.selection();
    if (!wasHeld || m_spacePanUsed || compare || pointerBusy())
        return true;
    // A tap: the open stack browse panel answers it; else a single stacked group opens in one; else the selected
    // cards are previewed.
    if (m_view.stackBrowse().isOpen()) {
        m_view.stackBrowse().spaceTap();
        return true;
    }
    if (selection.selection().isEmpty() && selection.selectedGroupIds().size() == 1) {
        m_view.stackBrowse().open(*selection.selectedGroupIds().cbegin());
        return true;
    }
    // Previews cards only when no group is selected. With one group and two cards selected,
    // neither this nor the branch above applies, and the tap does nothing.
    if (selection.selectedGroupIds().isEmpty() && !selection.selection().isEmpty()) {
        if (const auto delegate = m_view.delegate.lock())
            delegate->didRequestQuickLook(m_view, QStringList(selection.selection().cbegin(), selection.selection().cend()));
    }
    return true;
}

// Undoes one thing per press, from the most passing state to the selection itself; each step
// returns so the later ones wait for the next press. With an association pick under way and a card
// selected, the first Escape ends the pick and a later one clears the selection.
void CanvasKeys::escape()
{
    CanvasSelection &selection = m_controller.selection();
    if (m_panFrom) {
        m_panFrom.reset();
        refreshPanCursor();
        return;
    }
    // A drag or a resize under way is cancelled: everything goes back and nothing is written.
    if (m_controller.cancelPointerSession())
        return;
    if (m_controller.associatePickSourceCardId()) {
        m_controller.cancelAssociatePick();
        return;
    }
    const auto delegate = m_view.delegate.lock();
    // The delegate is asked before the browse panel and the selection, so whatever it closes takes
    // this press.
    if (delegate && delegate->handleEscape(m_view))
        return;
    if (m_view.stackBrowse().isOpen()) {
        m_view.stackBrowse().close(true);
        return;
    }
    if (m_view.selectedAssociationId()) {
        // The view's association is cleared first, then the controller syncs with that, and only
        // then is the delegate told, so it finds both up to date.
        m_view.setSelectedAssociationId(std::nullopt);
        m_controller.syncWithView();
        if (delegate)
            delegate->didChangeSelection(m_view, {});
        return;
    }
    selection.setSelection({}, true);
    selection.refreshGroupSelectionVisual();
}

// Uses the same test as selectAllVisibleCards, and the two must stay in step: true means that
// selecting all would find at least one card. Without a snapshot it is false.
bool CanvasKeys::canSelectAllVisibleCards() const
{
    const std::optional<CanvasSnapshot> &snapshot = m_view.currentSnapshot();
    if (!snapshot)
        return false;
    for (const CardRecord &card : snapshot->cards) {
        // A card whose layer is still to be built shows once built, unless a collapsed group hides it.
        const CardLayer *layer = m_view.cardLayer(card.id);
        // An existing layer decides by its own hidden flag; without one, only a card still waiting
        // for its layer counts. A card with neither is not shown.
        const bool shown = layer ? !layer->isHidden() : m_view.isCardLayerPending(card.id);
        if (shown && !m_view.collapsedHiddenCardIds().contains(card.id))
            return true;
    }
    return false;
}

// Collects the visible cards of the current snapshot and hands them over as one new selection. If
// there is a snapshot but no card is visible, the set passed on is empty; without a snapshot the
// selection is left alone.
void CanvasKeys::selectAllVisibleCards()
{
    const std::optional<CanvasSnapshot> &snapshot = m_view.currentSnapshot();
    if (!snapshot)
        return;
    QSet<QString> visible;
    for (const CardRecord &card : snapshot->cards) {
        const CardLayer *layer = m_view.cardLayer(card.id);
        const bool shown = layer ? !layer->isHidden() : m_view.isCardLayerPending(card.id);
        if (shown && !m_view.collapsedHiddenCardIds().contains(card.id))
            visible.insert(card.id);
    }
    m_controller.syncWithView();
    m_controller.selection().setSelection(visible, true);
    // Follows the change of selection, as in escape(), so the groups are drawn from the new state.
    m_controller.selection().refreshGroupSelectionVisual();
}

} // namespace zelvo
