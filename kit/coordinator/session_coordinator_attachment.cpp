// Attaching the canvas view, what the view link reaches of the space, revealing a file on the canvas, and the
// calendar panel's tabs.

#include "kit/coordinator/session_coordinator.h"

#include "kit/canvas_model/canvas_view_port.h"
#include "kit/plan/pending_semantics.h"
#include "kit/store/session_store.h"

#include <QPointer>

namespace zelvo {

/// The view link's window onto the space: each answer delegates to the coordinator's members.
class SessionCoordinator::ViewLinkHost final : public ViewLink::Host
{
public:
    explicit ViewLinkHost(SessionCoordinator &coordinator) : m_c(coordinator) {}

    const CanvasSnapshot &publishedSnapshot() const override { return m_c.m_snapshot; }
    std::optional<DatabaseStamp> publishedStamp() const override { return m_c.m_publisher->snapshotStamp(); }
    bool deferUntilIngestPlacement(std::function<void()> action) override
    {
        return m_c.deferUntilIngestPlacement([action = std::move(action)](SessionCoordinator &) { action(); });
    }

private:
    SessionCoordinator &m_c;
};

std::unique_ptr<ViewLink::Host> SessionCoordinator::makeViewLinkHost()
{
    return std::make_unique<ViewLinkHost>(*this);
}

QSet<QString> SessionCoordinator::pendingCardIds() const
{
    const std::vector<CardRecord> cards(m_snapshot.cards.cbegin(), m_snapshot.cards.cend());
    const std::vector<GroupRecord> groups(m_snapshot.groups.cbegin(), m_snapshot.groups.cend());
    return PendingSemantics::pendingCardIds(cards, groups, m_snapshot.refsById);
}

void SessionCoordinator::attach(CanvasViewPort *view)
{
    assertGuiThread();
    Q_ASSERT(view);
    m_viewLink->attach(view);

    view->setPreferredCalendarPanelGroupId(m_preferredCalendarPanelGroupId);
    view->setCalendarPanelItemActivated([weak = m_self] {
        if (const auto self = weak.lock())
            self->showCalendarDetails();
    });
    if (m_calendarPanelHostingEnabled)
        view->hostCalendarPanel(m_calendarPanelHost.data());

    setStackBrowsePresentation(std::nullopt);
    view->hostStackBrowse(m_stackBrowseHost.data());

    m_viewLink->presentSnapshotOnAttach(pendingCardIds());

    if (view->showAllAssociations() != m_selection->showAllAssociations()) {
        view->setShowAllAssociations(m_selection->showAllAssociations());
        view->refreshAssociationEdges();
    }
    view->setAssociationSelection(m_selection->selectedAssociationId());

    if (const std::optional<QString> pending = m_pendingFileReveal) {
        setPendingFileReveal(std::nullopt);
        revealFileOnCanvas(*pending);
    }
}

void SessionCoordinator::revealFileOnCanvas(const QString &fileRefId)
{
    assertGuiThread();
    if (!m_canvasView) {
        setPendingFileReveal(fileRefId);
        return;
    }
    CanvasViewPort *view = m_canvasView.data();
    const QRectF bounds = view->bounds();
    if (bounds.width() == 0 || bounds.height() == 0) {
        // The latest request wins: the action reads the pending id when the layout arrives.
        setPendingFileReveal(fileRefId);
        view->setOnUsableLayout([weak = m_self, guarded = QPointer<CanvasViewPort>(view)] {
            const auto self = weak.lock();
            if (!self || !guarded || self->m_canvasView != guarded || !self->m_pendingFileReveal)
                return;
            self->revealFileOnCanvas(*self->m_pendingFileReveal);
        });
        return;
    }
    setPendingFileReveal(std::nullopt);
    view->setOnUsableLayout({});

    QStringList cardIds;
    for (const CardRecord &card : std::as_const(m_snapshot.cards)) {
        if (card.fileRefId == fileRefId)
            cardIds.append(card.id);
    }
    if (cardIds.isEmpty()) {
        m_selection->selectCards(view->setSelection({}, false));
        if (m_selection->selectedGroupId())
            m_selection->deselectGroup();
        else
            m_selection->selectSpatialGroups({});
        m_selection->clearAssociationSelection();
        return;
    }

    for (const QString &cardId : std::as_const(cardIds))
        m_relatedFiles->revealCardIfHidden(cardId);
    if (!m_canvasView)
        return;

    // Scroll within the part of the view the search island leaves free.
    const std::optional<QRectF> remembered = view->revealAreaOverride();
    if (const std::optional<QRectF> searchArea = view->searchRevealArea()) {
        const QRectF free = searchArea->intersected(view->bounds());
        if (!free.isNull() && !free.isEmpty())
            view->setRevealAreaOverride(free);
    }
    m_viewLink->revealCard(cardIds.first());
    view->setRevealAreaOverride(remembered);

    if (m_selection->selectedGroupId())
        return;
    m_selection->selectCards(view->setSelection(QSet<QString>(cardIds.cbegin(), cardIds.cend()), false));
    m_selection->selectSpatialGroups({});
    m_selection->clearAssociationSelection();
}

void SessionCoordinator::showCalendarDetails()
{
    assertGuiThread();
    setInspectorOpen(true);
    setCalendarPanelTab(CalendarPanelTab::Details);
}

void SessionCoordinator::showCalendarFiles()
{
    assertGuiThread();
    setCalendarPanelTab(CalendarPanelTab::Files);
    setPreviewIslandOpen(false);
}

} // namespace zelvo
