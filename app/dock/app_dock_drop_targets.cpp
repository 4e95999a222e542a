/*
 * Decides what a drag over the dock or over its empty-dock placeholder may do, and carries out the
 * drop. Drags from another program go through the shared `AppDockExternalDrop`: `proposal`
 * classifies them through the drag memo on pointer moves, and `perform` reads the data again at
 * the drop. Drags that began on the canvas are judged instead by the slot under the pointer.
 * Controllers expect `entered`, then `updated` on moves, then `exited` or `perform`, both of which
 * reset the highlight set on entry. The placeholder widget builds a short-lived controller per
 * event and translates the answer into Qt's accept or ignore.
 */
#include "app/dock/app_dock_drop_targets.h"

#include "app/dock/app_dock_drag_context.h"
#include "app/dock/app_dock_item_view.h"
#include "app/dock/app_dock_localization.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/docks/agent_handoff.h"
#include "kit/coordinator/docks/app_dock_controller.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "kit/dock/agent_context_draft.h"
#include "kit/vocabulary/appearance.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/view_style.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

namespace zelvo {

namespace {

using DropPayload = AppDockDragContext::Payload;

// Looks at the announced formats and not at their contents, so a list of remote URLs passes here
// and is sorted out by the later classification.
bool dropTargetCarriesFilesOrGroup(const QMimeData &mime, bool groupsToo)
{
    return mime.hasUrls() || (groupsToo && mime.hasFormat(QString::fromLatin1(AgentContextDrag::groupType)));
}

} // namespace

// Uses `accept()` and not `acceptProposedAction()`, which would overwrite the action just set with
// the one proposed for the drag.
void applyAppDockDropProposal(QDropEvent &event, AppDockDropProposal proposal)
{
    switch (proposal) {
    case AppDockDropProposal::Copy:
        event.setDropAction(Qt::CopyAction);
        event.accept();
        return;
    case AppDockDropProposal::Move:
        event.setDropAction(Qt::MoveAction);
        event.accept();
        return;
    case AppDockDropProposal::Forbidden:
        event.setDropAction(Qt::IgnoreAction);
        event.ignore();
        return;
    }
}

// A drag from another program ----------------------------------------------------------------------------------------

AppDockDropProposal AppDockExternalDrop::proposal(SessionCoordinator &coordinator, const QDropEvent &event)
{
    // Asked before the payload, so that a closed gate answers without reading the dragged files
    // from the disk.
    if (!coordinator.editGate().canCreateOrder())
        return AppDockDropProposal::Forbidden;
    switch (AppDockDragContext::current(event).payload) {
    case DropPayload::Applications:
    case DropPayload::FoldersOnly:
    case DropPayload::Unreadable:
        // An unreadable drag may still become readable (a promised file arriving): the drop reads it again.
        return AppDockDropProposal::Copy;
    case DropPayload::MixedWithApplication:
    case DropPayload::NonApplicationWithLooseFile:
        return AppDockDropProposal::Forbidden;
    }
    // Reached only by a value outside the enumerators; the cases above all return.
    return AppDockDropProposal::Forbidden;
}

bool AppDockExternalDrop::perform(SessionCoordinator &coordinator, const QMimeData &mime,
                                  const AppDockFolderIngest &ingestFolders)
{
    // The gate may have closed since the last move was answered, so it is asked again before
    // anything changes.
    if (!coordinator.editGate().canCreateOrder())
        return false;
    const AppDockDragContext::Snapshot snapshot = AppDockDragContext::computeSnapshot(mime);
    if (snapshot.urls.isEmpty())
        return false;
    switch (snapshot.payload) {
    case DropPayload::Applications:
        return coordinator.appDock().pinAppDockApplications(snapshot.urls);
    case DropPayload::FoldersOnly:
        // An empty callback refuses the folders; calling it would throw `std::bad_function_call`.
        return ingestFolders && ingestFolders(snapshot.urls);
    // A drag that is still unreadable ends here: it was offered as a copy while hovering, but the
    // drop takes nothing.
    default:
        return false;
    }
}

// The dock's controller ----------------------------------------------------------------------------------------------

AppDockDropController::AppDockDropController(SessionCoordinator &coordinator, bool reduceMotion, double runOriginX,
                                             Bindings bindings, AppDockFolderIngest ingestFolders)
    : m_coordinator(coordinator), m_reduceMotion(reduceMotion), m_runOriginX(runOriginX),
      m_bindings(std::move(bindings)), m_ingestFolders(std::move(ingestFolders))
{
    // The methods below call these setters unchecked, so they must be set. `ingestFolders` is left
    // out because it may be empty.
    Q_ASSERT(m_bindings.setPointerX && m_bindings.setWaveActive && m_bindings.setShellTargeted
             && m_bindings.resolveFocus && m_bindings.acceptedOpenFeedback);
}

bool AppDockDropController::validate(const QMimeData &mime) { return dropTargetCarriesFilesOrGroup(mime, true); }

bool AppDockDropController::editsAvailable() const { return m_coordinator.editGate().canCreateOrder(); }

// The switch between the two kinds of drag: `entered`, `updated` and `perform` each ask it afresh.
bool AppDockDropController::fromCanvas() const { return m_coordinator.viewRequests().isDraggingOut(); }

void AppDockDropController::entered(QPointF location, const QDropEvent &event)
{
    // The wave measures from the start of the icon run, not from the dock's edge: a location of
    // 140 with a run origin of 20 gives 120.
    m_bindings.setPointerX(location.x() - m_runOriginX);
    m_bindings.setWaveActive(!m_reduceMotion);
    // The tests run from cheap to costly, and a canvas drag stops at the first one. Folders get no
    // outline, though `updated` offers to copy them.
    m_bindings.setShellTargeted(!fromCanvas() && editsAvailable()
                                && AppDockDragContext::current(event).payload == DropPayload::Applications);
}

AppDockDropProposal AppDockDropController::updated(QPointF location, const QDropEvent &event)
{
    m_bindings.setPointerX(location.x() - m_runOriginX);
    // An external drag gets the same answer anywhere on the dock; the slot under the pointer plays
    // no part.
    if (!fromCanvas())
        return AppDockExternalDrop::proposal(m_coordinator, event);

    const std::optional<std::pair<int, AppDockItem>> focus = m_bindings.resolveFocus(location);
    // Returns at once, since the drag-session check below would otherwise turn the refusal into a
    // move.
    if (focus && AppDockAgentIds::isClassicChat(focus->second.bundleIdentifier))
        return AppDockDropProposal::Forbidden;
    AppDockDropProposal proposal = AppDockDropProposal::Forbidden;
    if (focus && m_coordinator.agentHandoff().canAcceptAgentContextDrop(focus->second))
        proposal = AppDockDropProposal::Move;
    // Files announced to the dock: the drop decides, and a gap between slots takes nothing.
    if (m_coordinator.viewRequests().appDockDragSession())
        proposal = AppDockDropProposal::Move;
    // Over a gap during an announced session this is `Move`, yet `perform` finds no slot there and
    // returns false.
    return proposal;
}

void AppDockDropController::exited() { clearTransientState(); }

void AppDockDropController::clearTransientState()
{
    // No value means that no pointer is over the dock, which differs from a pointer at 0.
    m_bindings.setPointerX(std::nullopt);
    m_bindings.setWaveActive(false);
    m_bindings.setShellTargeted(false);
}

bool AppDockDropController::perform(QPointF location, const QDropEvent &event)
{
    bool taken = false;
    if (fromCanvas()) {
        // Read without classification, as the slot decides what happens. The list may be empty,
        // for instance when only a canvas group is dragged, and is still handed to the slot.
        const QList<QUrl> urls = event.mimeData() ? AppDockDragContext::currentURLs(*event.mimeData()) : QList<QUrl>();
        if (const std::optional<std::pair<int, AppDockItem>> focus = m_bindings.resolveFocus(location)) {
            taken = m_coordinator.appDock().handleAppDockItemDrop(urls, focus->second);
            // Opened at once: neither a confirmation nor the hand-off sheet waits.
            if (taken && !m_coordinator.appDock().pendingAppDockOpenRequest()
                && !m_coordinator.agentHandoff().pendingAgentContextDraft()
                && !m_coordinator.agentHandoff().agentContextRequestInFlight())
                m_bindings.acceptedOpenFeedback(focus->first, location);
        }
    } else if (event.mimeData()) {
        taken = AppDockExternalDrop::perform(m_coordinator, *event.mimeData(), m_ingestFolders);
    }
    // Both kinds of drag, taken or refused, leave through this one exit, so the wave and outline
    // do not outlast the drop.
    clearTransientState();
    return taken;
}

// The placeholder ----------------------------------------------------------------------------------------------------

AppDockPlaceholderDropController::AppDockPlaceholderDropController(SessionCoordinator &coordinator,
                                                                   std::function<void(bool)> setTargeted,
                                                                   AppDockFolderIngest ingestFolders)
    : m_coordinator(coordinator), m_setTargeted(std::move(setTargeted)), m_ingestFolders(std::move(ingestFolders))
{
    Q_ASSERT(m_setTargeted);
}

bool AppDockPlaceholderDropController::validate(const QMimeData &mime)
{
    // A canvas group without URLs is turned away here, unlike on the dock itself.
    return dropTargetCarriesFilesOrGroup(mime, false);
}

void AppDockPlaceholderDropController::entered(const QDropEvent &event)
{
    // Reported whatever the drag carries; only the highlight below depends on the gate and the
    // payload. `exited` withdraws the report, while `perform` ends the whole session.
    m_coordinator.viewRequests().reportExternalAppDragTargeting(true);
    m_setTargeted(m_coordinator.editGate().canCreateOrder()
                  && AppDockDragContext::current(event).payload == DropPayload::Applications);
}

AppDockDropProposal AppDockPlaceholderDropController::updated(const QDropEvent &event)
{
    return AppDockExternalDrop::proposal(m_coordinator, event);
}

void AppDockPlaceholderDropController::exited()
{
    m_setTargeted(false);
    m_coordinator.viewRequests().reportExternalAppDragTargeting(false);
}

bool AppDockPlaceholderDropController::perform(const QDropEvent &event)
{
    const bool taken = event.mimeData() && AppDockExternalDrop::perform(m_coordinator, *event.mimeData(), m_ingestFolders);
    m_setTargeted(false);
    m_coordinator.viewRequests().endExternalAppDragSession();
    return taken;
}

AppDockDropPlaceholder::AppDockDropPlaceholder(SessionCoordinator &coordinator, AppDockFolderIngest ingestFolders,
                                               QWidget *parent)
    : QWidget(parent), m_coordinator(coordinator), m_ingestFolders(std::move(ingestFolders))
{
    setObjectName(QStringLiteral("appDock.dropPlaceholder"));
    setAccessibleName(AppDockLocalization::text(AppDockLocalization::Key::emptyStatePinDropHint));
    setAcceptDrops(true);
    setAttribute(Qt::WA_TranslucentBackground);
    // The width is measured once, from the text and fonts in force at construction.
    setFixedSize(sizeHint());
}

// `paintEvent` lays out with the same 12, 8 and 12, so change them together. A symbol of 16.5 and
// a text of 60.2 add up to 108.7, rounded up to 109 so that the text is not cut.
QSize AppDockDropPlaceholder::sizeHint() const
{
    const QString text = AppDockLocalization::text(AppDockLocalization::Key::emptyStatePinDropHint);
    const QFontMetricsF metrics(DesignTokens::Fonts::caption());
    // The plus symbol, 8 between, the text, 12 on each side.
    const double symbol = QFontMetricsF(DesignTokens::Fonts::bodyEmphasis()).height();
    return QSize(int(std::ceil(12 + symbol + 8 + metrics.horizontalAdvance(text) + 12)), placeholderHeight);
}

void AppDockDropPlaceholder::setTargeted(bool targeted)
{
    if (m_isTargeted == targeted)
        return;
    m_isTargeted = targeted;
    update();
}

void AppDockDropPlaceholder::paintEvent(QPaintEvent *)
{
    namespace C = DesignTokens::Colors;
    const Appearance appearance = currentAppearance();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half of the 1.5 outline lies on either side of its path, so an inset of 0.75 keeps the
    // stroke, from 0 to 1.5, inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    ViewStyle::paintIsland(painter, frame, ViewStyle::islandContainer(), appearance);
    if (m_isTargeted) {
        QPainterPath path;
        path.addRoundedRect(frame, 14, 14);
        // The alpha is 255 * 0.06 = 15.3, cut to 15. It is painted before the outline, so the
        // accent colour is not lightened.
        painter.fillPath(path, QColor(255, 255, 255, int(255 * 0.06)));
    }
    painter.setPen(QPen(C::accent().resolve(appearance), 1.5));
    // `drawRoundedRect` also fills with the current brush; an empty one keeps the island visible
    // beneath both outlines.
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame, 14, 14);

    // "plus.app": a rounded square holding a plus, then the text.
    const double symbol = QFontMetricsF(DesignTokens::Fonts::bodyEmphasis()).height();
    // Centred vertically: a symbol of 16 in a height of 52 starts at 18.
    const QRectF symbolFrame(12, (height() - symbol) / 2, symbol, symbol);
    const QColor secondary = C::textSecondary().resolve(appearance);
    painter.setPen(QPen(secondary, 1.4));
    painter.drawRoundedRect(symbolFrame.adjusted(1, 1, -1, -1), symbol * 0.22, symbol * 0.22);
    const QPointF centre = symbolFrame.center();
    // A symbol of 16 gives arms of 3.52, a plus about 7 wide inside a square of 14.
    const double arm = symbol * 0.22;
    painter.drawLine(QPointF(centre.x() - arm, centre.y()), QPointF(centre.x() + arm, centre.y()));
    painter.drawLine(QPointF(centre.x(), centre.y() - arm), QPointF(centre.x(), centre.y() + arm));
    painter.setPen(C::textPrimary().resolve(appearance));
    painter.setFont(DesignTokens::Fonts::caption());
    // With a symbol of 16 and a width of 108 the text starts at 36 and has 60, ending 12 before
    // the right edge.
    painter.drawText(QRectF(symbolFrame.right() + 8, 0, width() - symbolFrame.right() - 8 - 12, height()),
                     Qt::AlignVCenter | Qt::AlignLeft,
                     AppDockLocalization::text(AppDockLocalization::Key::emptyStatePinDropHint));
}

void AppDockDropPlaceholder::dragEnterEvent(QDragEnterEvent *event)
{
    if (!event->mimeData() || !AppDockPlaceholderDropController::validate(*event->mimeData())) {
        event->ignore();
        return;
    }
    AppDockPlaceholderDropController controller(m_coordinator, [this](bool t) { setTargeted(t); }, m_ingestFolders);
    controller.entered(*event);
    // Asked again as a move of the same drag, so that the drag read at entry is not read a second time.
    QDragMoveEvent move(event->position().toPoint(), event->possibleActions(), event->mimeData(), event->buttons(),
                        event->modifiers());
    // The answer goes to the real enter event; the move built above serves only as the question.
    applyAppDockDropProposal(*event, controller.updated(move));
}

void AppDockDropPlaceholder::dragMoveEvent(QDragMoveEvent *event)
{
    // Formats are not validated again, because Qt sends moves to a widget only after it accepted
    // the enter.
    AppDockPlaceholderDropController controller(m_coordinator, [this](bool t) { setTargeted(t); }, m_ingestFolders);
    applyAppDockDropProposal(*event, controller.updated(*event));
}

void AppDockDropPlaceholder::dragLeaveEvent(QDragLeaveEvent *event)
{
    AppDockPlaceholderDropController controller(m_coordinator, [this](bool t) { setTargeted(t); }, m_ingestFolders);
    controller.exited();
    event->accept();
}

void AppDockDropPlaceholder::dropEvent(QDropEvent *event)
{
    AppDockPlaceholderDropController controller(m_coordinator, [this](bool t) { setTargeted(t); }, m_ingestFolders);
    // The drop is carried out first, as its result decides whether the source hears of an accepted
    // action.
    if (controller.perform(*event))
        event->acceptProposedAction();
    else
        event->ignore();
}

} // namespace zelvo
