// The quick preview and the preview island, the hosting of the calendar drawer and the stack-browse grid in the
// window's containers, and the cards collapsed groups hide outside the stack browse.

#include "kit/coordinator/view_requests/view_requests.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/canvas_view_port.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/coordinator/core/view_link.h"

namespace zelvo {

// Quick preview ------------------------------------------------------------------------------------------------------

QList<QUrl> ViewRequests::quickLookURLs(const QSet<QString> &cardIds) const
{
    assertGuiThread();
    // The files follow the snapshot's card order, since a QSet has no order of its own. The same
    // cards therefore give an equal list on each call while the snapshot stands, and
    // requestQuickLook depends on that when it compares lists.
    const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
    QList<QUrl> urls;
    for (const CardRecord &card : snapshot.cards) {
        if (!cardIds.contains(card.id))
            continue;
        // A card whose reference the snapshot does not hold is skipped like one without a file, so
        // the result can be shorter than cardIds, or empty.
        const auto ref = snapshot.refsById.constFind(card.fileRefId);
        if (ref == snapshot.refsById.cend())
            continue;
        // A file that is gone or in the Trash has nothing to show.
        if (ref->status == FileRefRecord::Status::Missing || ref->status == FileRefRecord::Status::Trashed)
            continue;
        urls.append(QUrl::fromLocalFile(ref->currentPath));
    }
    return urls;
}

void ViewRequests::openQuickLook(const QSet<QString> &cardIds)
{
    assertGuiThread();
    const QList<QUrl> urls = quickLookURLs(cardIds);
    if (urls.isEmpty()) {
        setPreviewURL(std::nullopt); // the list stays for the files it showed
        return;
    }
    // The list goes in before the URL, so the file being shown is already among the items when the
    // URL changes.
    setPreviewItems(urls);
    setPreviewURL(urls.first());
}

// Acts as a toggle: asking for exactly the files on show closes the preview, any other choice
// replaces it. With A and B on show, a request for both closes it, while a request for A alone
// gives a different list and opens on A. The URL is tested too, because the list outlives a closed
// preview and would otherwise match when nothing is showing.
void ViewRequests::requestQuickLook(const QSet<QString> &cardIds)
{
    assertGuiThread();
    if (m_previewURL && quickLookURLs(cardIds) == m_previewItems) {
        setPreviewURL(std::nullopt);
        return;
    }
    openQuickLook(cardIds);
}

// Preview island -----------------------------------------------------------------------------------------------------

bool ViewRequests::previewIslandAvailable() const
{
    assertGuiThread();
    return m_host.inspectorOpen() && !m_host.isAuditDocked() && m_host.singleSelectedCardId().has_value();
}

std::optional<FileRefRecord> ViewRequests::previewIslandRef() const
{
    assertGuiThread();
    if (!previewIslandVisible())
        return std::nullopt;
    // Reading *cardId below without a check counts on the island being visible only while exactly
    // one card is selected.
    const std::optional<QString> cardId = m_host.singleSelectedCardId();
    const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
    for (const CardRecord &card : snapshot.cards) {
        if (card.id != *cardId)
            continue;
        if (const auto ref = snapshot.refsById.constFind(card.fileRefId); ref != snapshot.refsById.cend())
            return *ref;
        // Card ids are unique, so once the card is found without its reference there is no point
        // in searching on.
        return std::nullopt;
    }
    return std::nullopt;
}

void ViewRequests::openPreviewIsland()
{
    assertGuiThread();
    if (previewIslandAvailable())
        setPreviewIslandOpen(true);
}

// While the island is unavailable this changes nothing, not even an open flag that is still set.
void ViewRequests::togglePreviewIsland()
{
    assertGuiThread();
    if (!previewIslandAvailable())
        return;
    if (m_previewIslandOpen)
        closePreviewIsland();
    else
        setPreviewIslandOpen(true);
}

// Hosting the calendar drawer and the stack-browse grid --------------------------------------------------------------

void ViewRequests::hostCalendarPanel(QObject *container)
{
    assertGuiThread();
    // Hosting stays enabled for a null container as well: unhostCalendarPanel comes through here
    // and clears just the host.
    setCalendarPanelHostingEnabled(true);
    setCalendarPanelHost(container);
    // The view takes the drawer out of its previous container before it puts it into this one.
    if (CanvasViewPort *view = m_viewLink.canvasView().data())
        view->hostCalendarPanel(container);
}

// Only the current host can give the drawer up. If B has taken it over and A then reports that it
// is going, the pointers differ and B keeps the drawer.
void ViewRequests::unhostCalendarPanel(QObject *container)
{
    assertGuiThread();
    if (container && m_calendarPanelHost.data() == container)
        hostCalendarPanel(nullptr);
}

void ViewRequests::hostStackBrowsePanel(QObject *container)
{
    assertGuiThread();
    // The host is recorded even when there is no canvas view to pass it to.
    setStackBrowseHost(container);
    if (CanvasViewPort *view = m_viewLink.canvasView().data())
        view->hostStackBrowse(container);
}

void ViewRequests::unhostStackBrowsePanel(QObject *container)
{
    assertGuiThread();
    if (container && m_stackBrowseHost.data() == container)
        hostStackBrowsePanel(nullptr);
}

QSet<QString> ViewRequests::collapsedHiddenCardIdsOutsideStackBrowse() const
{
    assertGuiThread();
    const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
    QSet<QString> hidden = GroupHierarchy::renderVisibility(snapshot.groups, snapshot.cards).hiddenCardIds;
    // Cards the stack browse is showing count as visible although their group is collapsed.
    // Without a view nothing is subtracted.
    if (const CanvasViewPort *view = m_viewLink.canvasView().data())
        hidden.subtract(view->stackBrowseMemberIds());
    return hidden;
}

void ViewRequests::cancelPendingFileReveal()
{
    assertGuiThread();
    // Both halves have to go: the stored request, and the callback the view keeps for a usable
    // layout, which an empty function replaces. Clearing the request alone would leave that
    // callback in place.
    setPendingFileReveal(std::nullopt);
    if (CanvasViewPort *view = m_viewLink.canvasView().data())
        view->setOnUsableLayout({});
}

} // namespace zelvo
