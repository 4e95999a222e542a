#pragma once

#include "app/window/notice_stack_model.h"
#include "app/window/overlay_geometry.h"
#include "kit/canvas_model/calendar_panel_state.h"
#include "kit/database/file_ref_record.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace zelvo {

class AppDockIsland;
class CalendarPanelHost;
class CalendarPanelTabBar;
class CanvasHostView;
class CompareOverlay;
class CanvasPreparationLot;
class EmptyStateView;
class NoticeStack;
class PreviewIslandContent;
class SessionCoordinator;
class SessionPrompts;
class ThumbnailCache;

/// What the canvas area needs from the window around it.
struct CanvasAreaServices
{
    /// The application's shared thumbnail cache; empty: the canvas makes its own.
    std::shared_ptr<ThumbnailCache> thumbnails;
    /// The application's parking lot of left canvases.
    std::shared_ptr<CanvasPreparationLot> parkingLot;
    /// Reads the notices' input of the space (the first-run flags come from the window).
    std::function<NoticeStackInput(const SessionCoordinator &)> readNotices;
    /// The notice commands that belong to the window rather than the space (the organize hint's flag).
    std::function<void(NoticeCommand)> windowCommand;
    /// Makes the preview island's content for the space; empty: the area shows no preview island.
    std::function<PreviewIslandContent *(const std::shared_ptr<SessionCoordinator> &, QWidget *parent)>
        makePreviewIsland;
    /// Binds the space's quick preview to the area (an object the area keeps as its child); empty: none.
    std::function<QObject *(const std::shared_ptr<SessionCoordinator> &, QWidget *area)> attachQuickPreview;
    /// Makes the preview island that stands in the calendar column in place of the day list; empty: the canvas's
    /// preview island is used there too.
    std::function<PreviewIslandContent *(const std::shared_ptr<SessionCoordinator> &, QWidget *parent)>
        makeCalendarPreviewIsland;
    /// Makes what a compare tile shows of its file; empty: only the unavailable texts of a missing or trashed file.
    std::function<QWidget *(const FileRefRecord &ref, QWidget *parent)> makeCompareTileContent;
};

/// Everything over the canvas of the open space: the canvas host filling the area, the empty-canvas hint, the
/// floating islands placed by the overlay geometry, the notice stack and the space's prompts. Built once per space
/// (it carries the space as its identity). Islands whose content comes later are empty, hidden slots; a slot takes
/// part in the layout once it is shown, at its size hint (or minimum size).
class CanvasArea final : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char *identifier = "sessionWindow.canvasArea";
    static constexpr const char *emptyCanvasIdentifier = "sessionWindow.emptyCanvasHint";

    enum class Island {
        StackBrowse,
        SpaceEditor,
        Preview,
        Controls,
        Inspector,
        SearchResults,
        Zoom,
        AppDock,
        CommandBar,
        Compare,
        CalendarTabs,
        CalendarDayList,
    };
    /// The accessibility identifier of an island's slot.
    static QString islandIdentifier(Island island);

    static constexpr qreal islandPadding = 14;
    static constexpr qreal columnSpacing = 12;
    static constexpr qreal spaceEditorTop = 74;
    static constexpr qreal spaceEditorMaxWidth = 292;
    static constexpr qreal spaceEditorMaxHeight = 840;
    static constexpr qreal previewIslandWidth = 480;

    /// `coordinateRoot`: the session window, in whose coordinates island frames are measured (this area's window
    /// when none).
    CanvasArea(std::shared_ptr<SessionCoordinator> coordinator, CanvasAreaServices services,
               QWidget *coordinateRoot = nullptr, QWidget *parent = nullptr);
    ~CanvasArea() override;

    const std::shared_ptr<SessionCoordinator> &coordinator() const { return m_coordinator; }
    CanvasHostView *host() const { return m_host; }
    EmptyStateView *emptyCanvasHint() const { return m_emptyHint; }
    NoticeStack *noticeStack() const { return m_notices; }
    SessionPrompts *prompts() const { return m_prompts; }
    QWidget *island(Island island) const { return m_islands.value(island); }
    /// The tool dock in the `AppDock` island; its `agentContextSheetRequested` asks for the hand-off sheet.
    AppDockIsland *appDockIsland() const { return m_appDock; }
    CompareOverlay *compareOverlay() const { return m_compare; }
    CalendarPanelHost *calendarPanelHost() const { return m_calendarHost; }
    CalendarPanelTabBar *calendarTabBar() const { return m_calendarTabs; }
    /// The calendar day whose files the column lists; none while no day is focused or the panel gives way.
    const std::optional<CalendarPanelState> &calendarPanel() const { return m_calendarPanel; }
    /// The dynamic property of the inspector island set while the calendar column hides it: its owner leaves it
    /// hidden until the column has room for it again.
    static constexpr const char *inspectorHeldBackProperty = "calendarColumnHoldsBack";
    /// Shows the inspector again when the calendar column had hidden it.
    void releaseInspector();

    /// The frames the islands last reported and the flags the placement reads.
    const SessionWindowFrames &frames() const { return m_frames; }
    /// Where the notice stack was placed by the last layout.
    const NoticeStackInsets &noticeInsets() const { return m_noticeInsets; }
    /// The room the identity island may take on the top edge beside this area's trailing islands, in the window's
    /// coordinates; none until the control island is placed.
    std::optional<qreal> identityIslandRoom() const { return m_identityIslandRoom; }

    /// Inputs from the window: the identity island's capsule, and whether the cross-space search is expanded.
    void setIdentityIslandFrame(const std::optional<QRectF> &frame);
    /// The rail of spaces with its open flyout, in the window's coordinates; the notices keep clear of it.
    void setRailFrame(const std::optional<QRectF> &frame);
    void setSearchState(bool expanded, bool otherResultsExpanded);
    void setCommandBarNeedsTop(bool needsTop);

    /// Places the islands and the notice stack from the current frames and hands the canvas its inputs.
    void layoutIslands();

Q_SIGNALS:
    /// The trailing islands of the top edge moved: `identityIslandRoom` changed.
    void identityIslandRoomChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *makeIsland(Island island);
    void syncWithCoordinator();
    void syncPreviewIsland();
    void syncStackBrowseIsland();
    void syncCompareOverlay();
    void syncCalendarPanel();
    /// Places the calendar column (tab bar, day list or preview, inspector) at the trailing edge.
    void layoutCalendarColumn(int top);
    void performNoticeCommand(NoticeCommand command);
    std::optional<QRectF> frameInRoot(const QWidget *widget) const;
    static QSize islandSize(const QWidget *widget);

    std::shared_ptr<SessionCoordinator> m_coordinator;
    CanvasAreaServices m_services;
    QPointer<QWidget> m_coordinateRoot;
    CanvasHostView *m_host = nullptr;
    EmptyStateView *m_emptyHint = nullptr;
    NoticeStack *m_notices = nullptr;
    SessionPrompts *m_prompts = nullptr;
    QHash<Island, QWidget *> m_islands;
    QPointer<PreviewIslandContent> m_previewIsland;
    bool m_previewIslandInCalendar = false;
    CompareOverlay *m_compare = nullptr;
    AppDockIsland *m_appDock = nullptr;
    CalendarPanelHost *m_calendarHost = nullptr;
    CalendarPanelTabBar *m_calendarTabs = nullptr;
    std::optional<CalendarPanelState> m_calendarPanel;
    /// The narrow calendar column hid the inspector to show the day list in its place; it shows it again.
    bool m_inspectorHeldBack = false;
    SessionWindowFrames m_frames;
    NoticeStackInsets m_noticeInsets;
    std::optional<qreal> m_identityIslandRoom;
    bool m_layingOut = false;
};

} // namespace zelvo
