#include "app/window/canvas_area.h"

#include "app/dock/app_dock.h"
#include "app/dock/app_dock_island.h"
#include "app/window/calendar_panel_islands.h"
#include "app/window/canvas_host_view.h"
#include "app/window/compare_overlay.h"
#include "app/window/confirmation_dialog.h"
#include "app/window/empty_state_view.h"
#include "app/window/group_rename_dialog.h"
#include "app/window/island_shadow_backdrop.h"
#include "app/window/notice_stack.h"
#include "app/window/preview_island_content.h"
#include "app/window/session_prompt_operations.h"
#include "app/window/session_prompts.h"
#include "app/window/stack_browse_island.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/space_parts.h"
#include "kit/coordinator/audit/audit.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/docks/app_dock_controller.h"
#include "kit/coordinator/docks/docks.h"
#include "kit/coordinator/editing/group_editing.h"
#include "kit/coordinator/transfers/file_transfers.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "kit/coordinator/watching/watch_and_ingest.h"

#include <QEvent>
#include <QResizeEvent>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zelvo {

namespace {

/// The prompts' confirm and cancel operations, carried out by the open space.
class CoordinatorPromptOperations final : public SessionPromptOperations
{
public:
    explicit CoordinatorPromptOperations(std::weak_ptr<SessionCoordinator> coordinator)
        : m_coordinator(std::move(coordinator))
    {
    }

    void cancelGroupEdit() override { with([](SessionCoordinator &c) { c.groupEditing().cancelGroupEdit(); }); }
    void commitGroupRename(const QString &groupId, const QString &name) override
    {
        with([&](SessionCoordinator &c) { c.groupEditing().commitGroupRename(groupId, name); });
    }
    std::optional<QString> consumeGroupRenameSuggestion() override
    {
        std::optional<QString> suggestion;
        with([&](SessionCoordinator &c) { suggestion = c.groupEditing().consumeGroupRenameSuggestion(); });
        return suggestion;
    }
    // The trash runs on the coordinator's apply runner; its outcome reaches the notices through the fields.
    void confirmPendingTrash() override
    {
        with([](SessionCoordinator &c) { c.transfers().confirmPendingTrash(); });
    }
    void cancelPendingTrash() override
    {
        with([](SessionCoordinator &c) { c.transfers().cancelPendingTrash(); });
    }
    void confirmPendingGroupDissolve() override
    {
        with([](SessionCoordinator &c) { c.groupEditing().confirmPendingGroupDissolve(); });
    }
    void cancelPendingGroupDissolve() override
    {
        with([](SessionCoordinator &c) { c.groupEditing().cancelPendingGroupDissolve(); });
    }
    void confirmPendingGroupRemove() override
    {
        with([](SessionCoordinator &c) { c.groupEditing().confirmPendingGroupRemove(); });
    }
    void cancelPendingGroupRemove() override
    {
        with([](SessionCoordinator &c) { c.groupEditing().cancelPendingGroupRemove(); });
    }
    void confirmPendingAppDockOpen() override
    {
        with([](SessionCoordinator &c) { c.appDock().confirmPendingAppDockOpen(); });
    }
    void cancelPendingAppDockOpen() override
    {
        with([](SessionCoordinator &c) { c.appDock().cancelPendingAppDockOpen(); });
    }

private:
    template<typename F>
    void with(F &&operation)
    {
        if (const std::shared_ptr<SessionCoordinator> coordinator = m_coordinator.lock())
            operation(*coordinator);
    }

    std::weak_ptr<SessionCoordinator> m_coordinator;
};

bool isUsable(qreal value)
{
    return std::isfinite(value);
}

} // namespace

QString CanvasArea::islandIdentifier(Island island)
{
    switch (island) {
    case Island::StackBrowse:
        return QStringLiteral("sessionWindow.stackBrowseIsland");
    case Island::SpaceEditor:
        return QStringLiteral("sessionWindow.spaceEditor");
    case Island::Preview:
        return QStringLiteral("sessionWindow.previewIsland");
    case Island::Controls:
        return QStringLiteral("sessionWindow.controlIsland");
    case Island::Inspector:
        return QStringLiteral("sessionWindow.inspector");
    case Island::SearchResults:
        return QStringLiteral("sessionWindow.searchResults");
    case Island::Zoom:
        return QStringLiteral("sessionWindow.zoomIsland");
    case Island::AppDock:
        return QStringLiteral("sessionWindow.appDock");
    case Island::CommandBar:
        return QStringLiteral("sessionWindow.commandBar");
    case Island::Compare:
        return QStringLiteral("sessionWindow.compareOverlay");
    case Island::CalendarTabs:
        return QStringLiteral("sessionWindow.calendarTabs");
    case Island::CalendarDayList:
        return QStringLiteral("sessionWindow.calendarDayList");
    }
    Q_UNREACHABLE();
}

CanvasArea::CanvasArea(std::shared_ptr<SessionCoordinator> coordinator, CanvasAreaServices services,
                       QWidget *coordinateRoot, QWidget *parent)
    : QWidget(parent), m_coordinator(std::move(coordinator)), m_services(std::move(services)),
      m_coordinateRoot(coordinateRoot)
{
    Q_ASSERT(m_coordinator);
    setObjectName(QString::fromLatin1(identifier));
    setAccessibleName(QString::fromLatin1(identifier));

    // Back to front: the canvas, the empty-canvas hint, the islands, the notices.
    m_host = new CanvasHostView(m_coordinator, m_services.thumbnails, {}, m_services.parkingLot, this);
    m_emptyHint = new EmptyStateView(EmptyStateView::Kind::EmptyCanvas, {}, false, this);
    m_emptyHint->setObjectName(QString::fromLatin1(emptyCanvasIdentifier));
    m_emptyHint->setAccessibleName(QString::fromLatin1(emptyCanvasIdentifier));
    // Clicks reach the canvas through the hint.
    m_emptyHint->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (Island island : {Island::StackBrowse, Island::SpaceEditor, Island::Preview, Island::Controls,
                          Island::Inspector, Island::Zoom, Island::AppDock, Island::CommandBar})
        m_islands.insert(island, makeIsland(island));
    // The stack browse panel of the canvas is hosted by an island that fills its slot.
    {
        QWidget *slot = m_islands.value(Island::StackBrowse);
        auto *layout = new QVBoxLayout(slot);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *browse = new StackBrowseIsland(slot);
        layout->addWidget(browse);
        browse->setCoordinator(m_coordinator.get());
    }
    // The calendar column: the tab bar of a narrow window, and the island the canvas's day drawer is moved into.
    for (Island island : {Island::CalendarTabs, Island::CalendarDayList}) {
        QWidget *slot = makeIsland(island);
        m_islands.insert(island, slot);
        auto *layout = new QVBoxLayout(slot);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    m_calendarTabs = new CalendarPanelTabBar(m_islands.value(Island::CalendarTabs));
    m_islands.value(Island::CalendarTabs)->layout()->addWidget(m_calendarTabs);
    m_calendarTabs->setCoordinator(m_coordinator.get());
    m_calendarHost = new CalendarPanelHost(m_islands.value(Island::CalendarDayList));
    m_islands.value(Island::CalendarDayList)->layout()->addWidget(m_calendarHost);
    m_calendarHost->setCoordinator(m_coordinator.get());
    // The tool dock along the bottom edge: shown while it has applications, or as the pin placeholder.
    {
        QWidget *slot = m_islands.value(Island::AppDock);
        auto *layout = new QVBoxLayout(slot);
        layout->setContentsMargins(0, 0, 0, 0);
        m_appDock = new AppDockIsland(m_coordinator, slot);
        layout->addWidget(m_appDock);
        // Folders dropped on the dock come in near the top-left corner of what the canvas shows, one after another.
        m_appDock->setFolderIngest([this](const QList<QUrl> &folders) {
            const CanvasView *view = m_host->canvasView();
            if (!view)
                return false;
            return m_coordinator->viewRequests().ingestFoldersFromDock(
                folders, view->canvasPoint(AppDock::folderIngestViewPoint));
        });
        // Queued: the dock measures itself while the islands are placed.
        connect(m_appDock, &AppDockIsland::placementChanged, this, [this] {
            island(Island::AppDock)->setVisible(m_appDock->mode() != AppDockIsland::Mode::Hidden);
            layoutIslands();
        }, Qt::QueuedConnection);
        slot->setVisible(m_appDock->mode() != AppDockIsland::Mode::Hidden);
    }
    // The preview's page, video or PDF cannot draw through a shadow effect: its shadow is a backdrop below it.
    new IslandShadowBackdrop(m_islands.value(Island::Preview), ViewStyle::islandContainer());

    m_notices = new NoticeStack(this);
    m_notices->setObjectName(QStringLiteral("sessionWindow.noticeStack"));
    m_notices->installEventFilter(this);
    if (m_services.readNotices)
        m_notices->follow(m_coordinator, m_services.readNotices);
    connect(m_notices, &NoticeStack::commandTriggered, this, &CanvasArea::performNoticeCommand);

    // Search results and the compare overlay stand above the notices.
    m_islands.insert(Island::SearchResults, makeIsland(Island::SearchResults));
    m_islands.insert(Island::Compare, makeIsland(Island::Compare));
    {
        QWidget *slot = m_islands.value(Island::Compare);
        auto *layout = new QVBoxLayout(slot);
        layout->setContentsMargins(0, 0, 0, 0);
        m_compare = new CompareOverlay(std::shared_ptr<ViewRequests>(m_coordinator, &m_coordinator->viewRequests()),
                                       m_services.makeCompareTileContent, slot);
        layout->addWidget(m_compare);
    }

    m_prompts = new SessionPrompts(this, m_coordinator,
                                   std::make_shared<CoordinatorPromptOperations>(m_coordinator));
    connect(m_coordinator.get(), &SessionCoordinator::changed, this, &CanvasArea::syncWithCoordinator);
    syncWithCoordinator();
    if (m_services.attachQuickPreview)
        m_services.attachQuickPreview(m_coordinator, this);
}

CanvasArea::~CanvasArea()
{
    // The canvas parks its layers before anything of the area goes.
    m_host->retire();
}

QWidget *CanvasArea::makeIsland(Island island)
{
    auto *slot = new QWidget(this);
    const QString name = islandIdentifier(island);
    slot->setObjectName(name);
    slot->setAccessibleName(name);
    slot->hide();
    slot->installEventFilter(this);
    return slot;
}

void CanvasArea::syncWithCoordinator()
{
    const CanvasSnapshot &snapshot = m_coordinator->publisher().snapshot();
    m_emptyHint->setVisible(snapshot.cards.isEmpty() && snapshot.groups.isEmpty());
    // A selection being moved elsewhere takes the clicks away from the canvas and the stack browse.
    const bool moving = m_coordinator->audit().selectionMove().has_value();
    m_host->setAttribute(Qt::WA_TransparentForMouseEvents, moving);
    island(Island::StackBrowse)->setAttribute(Qt::WA_TransparentForMouseEvents, moving);
    syncStackBrowseIsland();
    syncCalendarPanel();
    syncPreviewIsland();
    syncCompareOverlay();
}

void CanvasArea::syncCompareOverlay()
{
    QWidget *slot = island(Island::Compare);
    const FileRefRecordList &refs = m_coordinator->viewRequests().compareRefs();
    if (refs.isEmpty()) {
        if (!slot->isHidden())
            slot->hide();
        return;
    }
    m_compare->setRefs(refs);
    if (slot->isHidden()) {
        slot->setGeometry(rect());
        slot->show();
        slot->raise();
    }
}

void CanvasArea::syncCalendarPanel()
{
    const SessionCoordinator &c = *m_coordinator;
    const bool editing = !island(Island::SpaceEditor)->isHidden();
    std::optional<CalendarPanelState> panel;
    if (OverlayGeometry::calendarPanelAllowed(c.audit().selectionMove().has_value(), c.audit().isAuditDocked(),
                                              editing))
        panel = CalendarPanelState::make(c.publisher().snapshot(),
                                         c.viewRequests().preferredCalendarPanelGroupId());
    m_calendarTabs->setTab(c.viewRequests().calendarPanelTab());
    m_calendarPanel = panel;
    if (!panel) {
        for (Island island : {Island::CalendarTabs, Island::CalendarDayList}) {
            if (!this->island(island)->isHidden())
                this->island(island)->hide();
        }
        releaseInspector();
    }
    // The tab, the inspector and the count change the column as much as the day does.
    layoutIslands();
}

void CanvasArea::syncStackBrowseIsland()
{
    // The island stands exactly where the canvas placed the panel, in the canvas's coordinates.
    QWidget *slot = island(Island::StackBrowse);
    const std::optional<StackBrowsePresentation> &presentation =
        m_coordinator->viewRequests().stackBrowsePresentation();
    if (!presentation) {
        if (!slot->isHidden())
            slot->hide();
        return;
    }
    const QPoint canvasOrigin = m_host->mapTo(this, QPoint(0, 0));
    slot->setGeometry(presentation->frame.translated(canvasOrigin).toRect());
    if (slot->isHidden())
        slot->show();
}

void CanvasArea::syncPreviewIsland()
{
    QWidget *slot = island(Island::Preview);
    const std::optional<FileRefRecord> ref =
        m_services.makePreviewIsland ? previewIslandRef(SpaceParts(m_coordinator)) : std::nullopt;
    if (!ref) {
        // The content goes with the island, so its media stops and its document is released.
        delete m_previewIsland;
        if (!slot->isHidden()) {
            slot->hide();
            layoutIslands();
        }
        return;
    }
    // In the calendar column the preview stands in for the day list, narrower and with a way back to it.
    const bool inCalendar = m_calendarPanel.has_value() && bool(m_services.makeCalendarPreviewIsland);
    if (m_previewIsland && inCalendar != m_previewIslandInCalendar)
        delete m_previewIsland;
    if (!m_previewIsland) {
        m_previewIslandInCalendar = inCalendar;
        m_previewIsland = inCalendar ? m_services.makeCalendarPreviewIsland(m_coordinator, slot)
                                     : m_services.makePreviewIsland(m_coordinator, slot);
        auto *layout = slot->layout() ? slot->layout() : new QVBoxLayout(slot);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_previewIsland);
    }
    m_previewIsland->showRef(*ref);
    if (slot->isHidden()) {
        slot->show();
        layoutIslands();
    }
}

void CanvasArea::performNoticeCommand(NoticeCommand command)
{
    SessionCoordinator &c = *m_coordinator;
    switch (command) {
    case NoticeCommand::MarkOrganizeHintSeen:
        if (m_services.windowCommand)
            m_services.windowCommand(command);
        break;
    case NoticeCommand::OpenReviewInbox:
        c.openReviewInbox();
        break;
    case NoticeCommand::DismissNewFileToast:
        c.watching().dismissNewFileToast();
        break;
    case NoticeCommand::DismissExternalImportError:
        c.viewRequests().dismissExternalImportError();
        break;
    case NoticeCommand::DismissRecentExportReport:
        c.transfers().dismissRecentExportReport();
        break;
    case NoticeCommand::RevealExportedFiles:
        // Where exported items went is known to the export flow, which reveals them itself.
        if (m_services.windowCommand)
            m_services.windowCommand(command);
        break;
    case NoticeCommand::RevertLastFileMove:
        // The revert runs on the coordinator's apply runner; its outcome reaches the notices through the fields.
        c.audit().revertLastFileMove();
        break;
    case NoticeCommand::ClearLastFileMoveOutcome:
        c.audit().clearLastFileMoveOutcome();
        break;
    case NoticeCommand::DismissTransferFailure:
        c.transfers().dismissTransferFailure();
        break;
    case NoticeCommand::RetryLastRevert:
        c.audit().retryLastRevert();
        break;
    case NoticeCommand::ClearLastRevertFailure:
        c.audit().clearLastRevertFailure();
        break;
    case NoticeCommand::RevertLastIgnore:
        c.watching().revertLastIgnore();
        break;
    case NoticeCommand::ClearLastIgnoreOutcome:
        c.watching().clearLastIgnoreOutcome();
        break;
    }
}

void CanvasArea::setIdentityIslandFrame(const std::optional<QRectF> &frame)
{
    if (m_frames.identityIslandFrame == frame)
        return;
    m_frames.identityIslandFrame = frame;
    layoutIslands();
}

void CanvasArea::setRailFrame(const std::optional<QRectF> &frame)
{
    if (m_frames.railFrame == frame)
        return;
    m_frames.railFrame = frame;
    layoutIslands();
}

void CanvasArea::setSearchState(bool expanded, bool otherResultsExpanded)
{
    if (m_frames.searchExpanded == expanded && m_frames.searchOtherResultsExpanded == otherResultsExpanded)
        return;
    m_frames.searchExpanded = expanded;
    m_frames.searchOtherResultsExpanded = otherResultsExpanded;
    layoutIslands();
}

void CanvasArea::setCommandBarNeedsTop(bool needsTop)
{
    if (m_frames.commandBarNeedsTop == needsTop)
        return;
    m_frames.commandBarNeedsTop = needsTop;
    layoutIslands();
}

QSize CanvasArea::islandSize(const QWidget *widget)
{
    const QSize hint = widget->sizeHint();
    return hint.isValid() ? hint.expandedTo(widget->minimumSize()) : widget->minimumSize();
}

std::optional<QRectF> CanvasArea::frameInRoot(const QWidget *widget) const
{
    if (!widget->isVisibleTo(const_cast<CanvasArea *>(this)))
        return std::nullopt;
    const QWidget *root = m_coordinateRoot ? m_coordinateRoot.data() : window();
    const QPoint origin = widget->mapTo(const_cast<QWidget *>(root), QPoint(0, 0));
    return QRectF(QPointF(origin), QSizeF(widget->size()));
}

void CanvasArea::layoutIslands()
{
    // Placing an island resizes it, which reports back here; one pass at a time.
    if (m_layingOut)
        return;
    m_layingOut = true;
    const QRect area = rect();
    const int width = area.width();
    const int height = area.height();
    m_host->setGeometry(area);
    m_emptyHint->setGeometry(area);
    m_frames.canvasAreaWidth = width;
    m_frames.canvasAreaFrame = frameInRoot(this);

    // The trailing column: the control island at the top right, the inspector below it, the preview island to its
    // left.
    const int pad = int(islandPadding);
    const int spacing = int(columnSpacing);
    QWidget *controls = island(Island::Controls);
    QWidget *inspector = island(Island::Inspector);
    QWidget *preview = island(Island::Preview);
    int columnLeft = width - pad;
    int columnWidth = 0;
    int columnBottom = pad;
    if (!controls->isHidden()) {
        const QSize size = islandSize(controls);
        controls->setGeometry(width - pad - size.width(), pad, size.width(), size.height());
        columnWidth = size.width();
        columnBottom = pad + size.height();
    }
    if (!inspector->isHidden()) {
        const QSize size = islandSize(inspector);
        const int top = controls->isHidden() ? pad : columnBottom + spacing;
        inspector->setGeometry(width - pad - size.width(), top, size.width(),
                               std::min(size.height(), std::max(height - top - pad, 0)));
        columnWidth = std::max(columnWidth, size.width());
        columnBottom = inspector->geometry().bottom() + 1;
    }
    columnLeft = width - pad - columnWidth;
    if (!preview->isHidden()) {
        const int left = columnWidth > 0 ? columnLeft - spacing - int(previewIslandWidth) : width - pad - int(previewIslandWidth);
        preview->setGeometry(left, pad, int(previewIslandWidth), std::min(islandSize(preview).height(),
                                                                              std::max(height - 2 * pad, 0)));
    }
    if (m_calendarPanel)
        layoutCalendarColumn(controls->isHidden() ? pad : pad + islandSize(controls).height() + spacing);
    m_frames.controlsFrame = frameInRoot(controls);
    std::optional<QRectF> column;
    for (QWidget *member : {preview, controls, inspector, island(Island::CalendarTabs), island(Island::CalendarDayList)}) {
        if (!area.intersects(member->geometry()))
            continue;
        if (const std::optional<QRectF> frame = frameInRoot(member))
            column = column ? column->united(*frame) : *frame;
    }
    m_frames.controlIslandFrame = column;
    // The identity island shares the top edge with the control island, and with the preview island while that stands
    // on the row rather than in the calendar column.
    const std::optional<qreal> identityRoom =
        OverlayGeometry::identityIslandRoom(m_frames, !preview->isHidden() && !m_calendarPanel);
    const bool identityRoomMoved = identityRoom != m_identityIslandRoom;
    m_identityIslandRoom = identityRoom;

    // The space editor hangs below the island row at the right.
    if (QWidget *editor = island(Island::SpaceEditor); !editor->isHidden()) {
        const int editorWidth = int(std::min<qreal>(std::max(width - 28, 0), spaceEditorMaxWidth));
        const int editorHeight = int(std::min<qreal>(std::max(height - 66 - 8 - 28 - 28, 0), spaceEditorMaxHeight));
        editor->setGeometry(width - pad - editorWidth, int(spaceEditorTop), editorWidth, editorHeight);
    }

    // Search results open below the control island, from its left edge.
    QWidget *results = island(Island::SearchResults);
    if (!results->isHidden() && m_frames.controlsFrame) {
        const QRectF canvas = m_frames.canvasAreaFrame.value_or(QRectF());
        const qreal left = std::max(m_frames.controlsFrame->left() - canvas.left(), 0.0);
        const qreal top = m_frames.controlsFrame->bottom() - canvas.top() + columnSpacing;
        const QSize size = islandSize(results);
        results->setGeometry(int(left), int(top), size.width(), std::min(size.height(), std::max(height - int(top) - pad, 0)));
    }
    m_frames.searchResultsFrame = m_frames.controlsFrame ? frameInRoot(results) : std::nullopt;

    // The bottom row: zoom at the left, the dock centred, the command bar at the right (lifted over the dock).
    if (QWidget *zoom = island(Island::Zoom); !zoom->isHidden()) {
        const QSize size = islandSize(zoom);
        zoom->setGeometry(pad, height - pad - size.height(), size.width(), size.height());
    }
    QWidget *dock = island(Island::AppDock);
    // The dock keeps clear of the zoom island on both sides, so that it stays centred.
    const int zoomRoom = island(Island::Zoom)->isHidden() ? 0 : islandSize(island(Island::Zoom)).width() + spacing;
    if (m_appDock)
        m_appDock->setAvailableWidth(std::max(width - 2 * (pad + zoomRoom), 0));
    if (!dock->isHidden()) {
        const QSize size = islandSize(dock);
        dock->setGeometry((width - size.width()) / 2, height - pad - size.height(), size.width(), size.height());
        m_frames.appDockFrame = QRectF(dock->geometry());
    } else {
        m_frames.appDockFrame.reset();
    }
    if (QWidget *bar = island(Island::CommandBar); !bar->isHidden()) {
        // A window narrower than the bar's width offers it the room between the paddings, and its texts wrap.
        QSize size = islandSize(bar);
        if (const int room = std::max(width - 2 * pad, bar->minimumSizeHint().width()); size.width() > room) {
            size.setWidth(room);
            if (bar->hasHeightForWidth())
                size.setHeight(std::max(bar->heightForWidth(room), bar->minimumSizeHint().height()));
        }
        const int lift = int(OverlayGeometry::commandBarLift(m_frames));
        bar->setGeometry(width - pad - size.width(), height - pad - lift - size.height(), size.width(), size.height());
    }
    syncStackBrowseIsland();
    island(Island::Compare)->setGeometry(area);
    if (m_compare) {
        // The space's capsule and the rail float over the canvas area, the overlay included.
        QList<QRect> floating;
        const QPointF origin = m_frames.canvasAreaFrame ? m_frames.canvasAreaFrame->topLeft() : QPointF();
        for (const std::optional<QRectF> &frame : {m_frames.identityIslandFrame, m_frames.railFrame}) {
            if (frame)
                floating.append(frame->translated(-origin).toAlignedRect());
        }
        m_compare->setFloatingObstacles(floating);
    }

    // The notices: centred between the islands of the top row, or below them when the row has no room.
    const qreal stackWidth = m_notices->sizeHint().width();
    m_frames.noticeStackHeight = m_notices->isHidden() ? 0 : std::max(m_notices->sizeHint().height(), 0);
    m_noticeInsets = OverlayGeometry::noticeStackInsets(
        m_frames, m_frames.controlIslandFrame,
        OverlayGeometry::noticeStackMinimumWidth(isUsable(stackWidth) ? stackWidth : 0));
    const QSize noticeSize = m_notices->sizeHint().expandedTo(QSize(0, 0));
    const qreal noticeTop = m_noticeInsets.top == 0 ? 19 : 14 + m_noticeInsets.top;
    const qreal centre = width / 2.0 + (m_noticeInsets.leading - m_noticeInsets.trailing) / 2;
    m_notices->setGeometry(int(std::lround(centre - noticeSize.width() / 2.0)), int(noticeTop), noticeSize.width(),
                           noticeSize.height());
    m_notices->raise();
    results->raise();
    island(Island::Compare)->raise();

    // What the canvas keeps clear.
    CanvasHostInputs inputs = m_host->inputs();
    // The open search and the space settings panel hold the keyboard: a layout update never takes it from them.
    inputs.preservesKeyboardFocus = m_frames.searchExpanded || !island(Island::SpaceEditor)->isHidden();
    inputs.searchRevealArea = OverlayGeometry::searchRevealArea(m_frames);
    inputs.searchOcclusion.reset();
    if (inputs.searchRevealArea && m_frames.canvasAreaFrame && m_frames.searchResultsFrame)
        inputs.searchOcclusion = m_frames.searchResultsFrame->translated(-m_frames.canvasAreaFrame->topLeft());
    inputs.stackBrowseLeftInset = 74;
    inputs.stackBrowseObstacles = OverlayGeometry::stackBrowseObstacles(m_frames);
    m_host->setInputs(inputs);
    m_layingOut = false;
    if (identityRoomMoved)
        Q_EMIT identityIslandRoomChanged();
}

void CanvasArea::layoutCalendarColumn(int top)
{
    QWidget *tabs = island(Island::CalendarTabs);
    QWidget *dayList = island(Island::CalendarDayList);
    QWidget *inspector = island(Island::Inspector);
    QWidget *preview = island(Island::Preview);
    const int pad = int(islandPadding);
    const int islandWidth = int(CalendarPanelColumn::islandWidth);
    const CalendarPanelColumn column = CalendarPanelColumn::decide(
        {QSizeF(size()), m_coordinator->docks().inspectorOpen(), !preview->isHidden(),
         m_coordinator->viewRequests().calendarPanelTab(), m_calendarPanel->itemCount});
    const int right = width() - pad;
    int y = top;
    tabs->setVisible(column.showsTabBar);
    if (column.showsTabBar) {
        const int h = islandSize(tabs).height();
        tabs->setGeometry(right - islandWidth, y, islandWidth, h);
        y += h + 8;
    }
    // Beside the inspector when it shows; a hidden inspector keeps no room in the column.
    int rowRight = right;
    if (column.showsInspector)
        releaseInspector();
    if (!inspector->isHidden()) {
        if (column.showsInspector) {
            const QSize size = islandSize(inspector);
            inspector->setGeometry(right - size.width(), y, size.width(),
                                   std::min(size.height(), std::max(height() - y - pad, 0)));
            rowRight = right - size.width() - int(columnSpacing);
        } else {
            // Where the column has no room for it the inspector is hidden (its place stays where it was), and
            // shown again once the column has room or goes.
            m_inspectorHeldBack = true;
            inspector->setProperty(inspectorHeldBackProperty, true);
            inspector->hide();
        }
    }
    dayList->setVisible(column.showsDayList);
    if (column.showsDayList)
        dayList->setGeometry(rowRight - islandWidth, y, islandWidth, int(column.dayListHeight));
    if (column.showsPreview)
        preview->setGeometry(rowRight - islandWidth, y, islandWidth, int(column.heightBudget));
}

void CanvasArea::releaseInspector()
{
    if (!m_inspectorHeldBack)
        return;
    m_inspectorHeldBack = false;
    QWidget *inspector = island(Island::Inspector);
    inspector->setProperty(inspectorHeldBackProperty, QVariant());
    // Only an inspector that is still wanted comes back; one closed meanwhile stays closed.
    if (m_coordinator->docks().inspectorOpen() && !m_coordinator->audit().isAuditDocked())
        inspector->show();
}

void CanvasArea::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutIslands();
}

void CanvasArea::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    layoutIslands();
}

bool CanvasArea::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::LayoutRequest:
        // An island appeared, went, or changed what it wants: place everything again once this turn is over.
        if (watched->parent() == this)
            QMetaObject::invokeMethod(this, &CanvasArea::layoutIslands, Qt::QueuedConnection);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace zelvo
