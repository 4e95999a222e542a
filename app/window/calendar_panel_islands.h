#pragma once

#include "kit/canvas_model/calendar_panel_state.h"

#include <QAbstractButton>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

namespace zelvo {

class SessionCoordinator;

/// What the calendar column shows beside the canvas while a calendar day is focused: the day list (or the preview
/// of the file being previewed in its place) and the inspector, side by side when there is room, else sharing one
/// place behind a two-tab bar. Decided anew from the inputs every time; the column keeps no state of its own.
struct CalendarPanelColumn
{
    static constexpr qreal narrowWidth = 760;
    static constexpr qreal islandWidth = 330;
    /// Taken off the available height: the top row above and the bottom row below.
    static constexpr qreal reservedHeight = 76 + 86;

    struct Input
    {
        QSizeF available;
        bool inspectorVisible = false;
        bool previewing = false;
        CalendarPanelTab tab = CalendarPanelTab::Files;
        int itemCount = 0;
    };

    bool showsTabBar = false;
    bool showsDayList = false;
    bool showsPreview = false;
    bool showsInspector = false;
    qreal heightBudget = 0;
    /// The day list's height: every row without scrolling, within the budget.
    qreal dayListHeight = 0;

    static CalendarPanelColumn decide(const Input &input);
    friend bool operator==(const CalendarPanelColumn &, const CalendarPanelColumn &) = default;
};

/// The island the canvas's day drawer is moved into. It holds its coordinator weakly, hands the drawer from an old
/// coordinator to a new one (unhost, then host), and keeps the drawer filling it.
class CalendarPanelHost final : public QWidget
{
public:
    explicit CalendarPanelHost(QWidget *parent = nullptr);
    ~CalendarPanelHost() override;

    /// Hosts the drawer of `coordinator`'s canvas; the same coordinator again does nothing.
    void setCoordinator(SessionCoordinator *coordinator);
    SessionCoordinator *coordinator() const { return m_owner; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void childEvent(QChildEvent *event) override;

private:
    void fillWithChildren();

    QPointer<SessionCoordinator> m_owner;
};

/// The two tabs of a narrow calendar column: "当天文件" and "详情", the current one in the accent colour.
class CalendarPanelTabBar final : public QWidget
{
public:
    static constexpr const char *filesIdentifier = "calendarPanel.tab.files";
    static constexpr const char *detailsIdentifier = "calendarPanel.tab.details";

    explicit CalendarPanelTabBar(QWidget *parent = nullptr);

    void setCoordinator(SessionCoordinator *coordinator) { m_coordinator = coordinator; }
    void setTab(CalendarPanelTab tab);
    QAbstractButton *filesButton() const { return m_files; }
    QAbstractButton *detailsButton() const { return m_details; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<SessionCoordinator> m_coordinator;
    QAbstractButton *m_files;
    QAbstractButton *m_details;
};

} // namespace zelvo
