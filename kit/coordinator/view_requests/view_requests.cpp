// The view requests' fields, the calendar panel and stack browse a view hosts, revealing a file on the canvas, the
// preview, and the right dock beside the audit.

#include "kit/coordinator/view_requests/view_requests.h"

#include "kit/canvas_model/calendar_panel_state.h"
#include "kit/canvas_model/canvas_view_port.h"
#include "kit/coordinator/core/audit_outcome_records.h"
#include "kit/coordinator/core/view_link.h"

#include <QPointer>

namespace zelvo {

namespace {

// Expands the same rows as the Field enum, in the same order, so an enumerator's integer value is
// its index here.
constexpr bool viewRequestsFieldObserved[] = {
#define ZELVO_FIELD ZELVO_FIELD_OBSERVED_FLAG
#include "kit/coordinator/view_requests/view_requests_fields.h"
#undef ZELVO_FIELD
};

} // namespace

// Keeps references to its collaborators without owning them, so they must outlive this object. The
// weak self pointer is still empty here; until setSelf runs, callbacks that lock it do nothing.
ViewRequests::ViewRequests(const SpaceContext &space, const EditGate &gate, CanvasHistory &history,
                           ViewLink &viewLink, Host &host, QObject *parent)
    : QObject(parent), m_space(space), m_gate(gate), m_history(history), m_viewLink(viewLink), m_host(host)
{
    assertGuiThread();
}

ViewRequests::~ViewRequests() = default;

void ViewRequests::setSelf(std::weak_ptr<ViewRequests> self)
{
    assertGuiThread();
    m_self = std::move(self);
}

bool ViewRequests::isObserved(Field field) { return viewRequestsFieldObserved[int(field)]; }

QString ViewRequests::fieldName(Field field) { return fieldTableName(field); }

// Preview and the calendar panel -------------------------------------------------------------------------------------

void ViewRequests::previewFile(const QUrl &url)
{
    assertGuiThread();
    // The list is set before the current URL, so whoever reacts to the URL already finds the file
    // in the list.
    setPreviewItems({url});
    setPreviewURL(url);
}

void ViewRequests::setQuickPreviewSelection(const std::optional<QUrl> &url)
{
    assertGuiThread();
    setPreviewURL(url);
}

void ViewRequests::closePreviewIsland()
{
    assertGuiThread();
    setPreviewIslandOpen(false);
    // The tab returns to Files only when the snapshot and the preferred group yield a calendar
    // panel; otherwise it stays as it was.
    if (m_calendarPanelTab != CalendarPanelTab::Files
        && CalendarPanelState::make(m_host.publishedSnapshot(), m_preferredCalendarPanelGroupId))
        setCalendarPanelTab(CalendarPanelTab::Files);
}

void ViewRequests::showCalendarDetails()
{
    assertGuiThread();
    m_host.openInspector();
    setCalendarPanelTab(CalendarPanelTab::Details);
}

void ViewRequests::showCalendarFiles()
{
    assertGuiThread();
    setCalendarPanelTab(CalendarPanelTab::Files);
    // Uses the plain setter, since closePreviewIsland would only repeat the tab choice just made.
    setPreviewIslandOpen(false);
}

void ViewRequests::followFocusedCalendarBlock(const std::optional<QString> &blockId)
{
    assertGuiThread();
    // Stored even when no view is attached; hostPanelsIn hands it to the next one.
    setPreferredCalendarPanelGroupId(blockId);
    if (CanvasViewPort *view = m_viewLink.canvasView().data())
        view->setPreferredCalendarPanelGroupId(blockId);
    showCalendarFiles();
}

// What a newly attached view hosts -----------------------------------------------------------------------------------

void ViewRequests::hostPanelsIn(CanvasViewPort &view)
{
    assertGuiThread();
    view.setPreferredCalendarPanelGroupId(m_preferredCalendarPanelGroupId);
    // The view keeps this callback, so it holds the requests weakly and does nothing once they are
    // gone.
    view.setCalendarPanelItemActivated([weak = m_self] {
        if (const auto self = weak.lock())
            self->showCalendarDetails();
    });
    if (m_calendarPanelHostingEnabled)
        view.hostCalendarPanel(m_calendarPanelHost.data());

    // Reset before the new view gets its host, so a browse reported by an earlier view does not
    // carry over.
    setStackBrowsePresentation(std::nullopt);
    view.hostStackBrowse(m_stackBrowseHost.data());
}

void ViewRequests::canvasViewDidChangeStackBrowse(const CanvasViewPort *view,
                                                  const std::optional<StackBrowsePresentation> &presentation)
{
    assertGuiThread();
    // The null test comes first because a null view would otherwise equal the null pointer of a
    // link without a view.
    if (!view || view != m_viewLink.canvasView().data())
        return;
    setStackBrowsePresentation(presentation); // observers hear only of a real change
}

void ViewRequests::closeStackBrowse()
{
    assertGuiThread();
    if (m_stackBrowsePresentation)
        setStackBrowsePresentation(std::nullopt);
}

// Revealing a file ---------------------------------------------------------------------------------------------------

void ViewRequests::revealPendingFile()
{
    assertGuiThread();
    if (const std::optional<QString> pending = m_pendingFileReveal) {
        // Cleared before the reveal, which may store the id again when the view is missing or has
        // no size; clearing afterwards would lose that new wait.
        setPendingFileReveal(std::nullopt);
        revealFileOnCanvas(*pending);
    }
}

void ViewRequests::revealFileOnCanvas(const QString &fileRefId)
{
    assertGuiThread();
    const CanvasViewPointer &attached = m_viewLink.canvasView();
    if (!attached) {
        setPendingFileReveal(fileRefId);
        return;
    }
    CanvasViewPort *view = attached.data();
    const QRectF bounds = view->bounds();
    // One zero side is enough to wait: a view of 800 by 0 has no area to scroll a card into.
    if (bounds.width() == 0 || bounds.height() == 0) {
        // The latest request wins: the action reads the pending id when the layout arrives.
        setPendingFileReveal(fileRefId);
        view->setOnUsableLayout([weak = m_self, guarded = QPointer<CanvasViewPort>(view)] {
            const auto self = weak.lock();
            // By the time the layout arrives the requests or the view may be gone, another view
            // may be attached, or the reveal may have been cancelled; each case ends the wait
            // quietly.
            if (!self || !guarded || self->m_viewLink.canvasView() != guarded || !self->m_pendingFileReveal)
                return;
            self->revealFileOnCanvas(*self->m_pendingFileReveal);
        });
        return;
    }
    setPendingFileReveal(std::nullopt);
    view->setOnUsableLayout({});

    QStringList cardIds;
    // A file can have several cards. Their ids are gathered in snapshot order, which decides the
    // card scrolled to below.
    for (const CardRecord &card : std::as_const(m_host.publishedSnapshot().cards)) {
        if (card.fileRefId == fileRefId)
            cardIds.append(card.id);
    }
    if (cardIds.isEmpty()) {
        m_host.selectRevealedCards(*view, {});
        return;
    }

    // Every card is uncovered, not just the first, because all of them end up selected.
    for (const QString &cardId : std::as_const(cardIds))
        m_host.revealCardIfHidden(cardId);
    // Host calls can lead to the view going away, so the guarded pointer is tested before the raw
    // one is used again.
    if (!attached)
        return;

    // Scroll within the part of the view the search island leaves free.
    const std::optional<QRectF> remembered = view->revealAreaOverride();
    // Clipped to the view: with bounds (0, 0, 1000, 600), a search area at (-50, 0) sized 750 by
    // 600 leaves (0, 0, 700, 600). An empty overlap keeps the override already in place.
    if (const std::optional<QRectF> searchArea = view->searchRevealArea()) {
        const QRectF free = searchArea->intersected(view->bounds());
        if (!free.isNull() && !free.isEmpty())
            view->setRevealAreaOverride(free);
    }
    m_host.revealCardOnCanvas(cardIds.first());
    if (!attached)
        return;
    // The narrowed area serves this one scroll only; the earlier override, or none, comes back.
    view->setRevealAreaOverride(remembered);

    // Runs last because revealCardOnCanvas selects its single card, and this widens the selection
    // to all cards of the file.
    m_host.selectRevealedCards(*view, QSet<QString>(cardIds.cbegin(), cardIds.cend()));
}

// The right dock -----------------------------------------------------------------------------------------------------

void ViewRequests::followAuditDock(bool auditDocked)
{
    assertGuiThread();
    // Compares the audit state now with the one stored by the previous call. Both results are
    // computed before either is stored, and the flag must be saved for the next call to notice a
    // change.
    const AuditDockRules::Reconciled reconciled =
        AuditDockRules::reconcileRightDock(auditDocked, m_wasAuditDockedForRightDock, m_rightDock);
    setRightDock(reconciled.rightDock);
    setWasAuditDockedForRightDock(reconciled.wasAuditDocked);
}

void ViewRequests::closeRightDock()
{
    assertGuiThread();
    setRightDock(RightDock::None);
}

void ViewRequests::toggleHistory(bool auditDocked)
{
    assertGuiThread();
    if (auditDocked)
        return;
    // One field holds the dock, so history and outline exclude each other: History becomes None,
    // while None or Outline becomes History.
    setRightDock(m_rightDock == RightDock::History ? RightDock::None : RightDock::History);
}

void ViewRequests::toggleOutline(bool auditDocked)
{
    assertGuiThread();
    if (auditDocked)
        return;
    setRightDock(m_rightDock == RightDock::Outline ? RightDock::None : RightDock::Outline);
}

} // namespace zelvo
