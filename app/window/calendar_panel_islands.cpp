/*
 * Decides which parts of the calendar column fit the room at hand, and draws the two widgets that
 * column needs: a frame for the canvas's day drawer and a tab bar. The decision is a pure function
 * of its inputs, while the widgets hold the coordinator through weak pointers and reach it through
 * its view requests. Tab clicks only send a request; the highlighted tab changes when the owner
 * passes the coordinator's tab back through `setTab`.
 */
#include "app/window/calendar_panel_islands.h"

#include "kit/canvas_model/calendar_localization.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/view_style.h"

#include <QChildEvent>
#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>

namespace zelvo {

namespace {

/// A borderless tab button: its title in the accent colour when it is the current tab, else in the secondary one.
class CalendarPanelTabButton final : public QAbstractButton
{
public:
    CalendarPanelTabButton(const QString &title, const char *identifier, QWidget *parent) : QAbstractButton(parent)
    {
        setText(title);
        setObjectName(QString::fromLatin1(identifier));
        setAccessibleName(title);
        setCursor(Qt::PointingHandCursor);
        setFont(DesignTokens::Fonts::bodyEmphasis());
    }

    void setCurrent(bool current)
    {
        // The canvas area passes the tab again on every coordinator change, so an unchanged value
        // must not cause a repaint.
        if (m_current == current)
            return;
        m_current = current;
        update();
    }
    bool isCurrent() const { return m_current; }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // The text is drawn centred, so the extra 4 px leave 2 px on each side.
        return QSize(metrics.horizontalAdvance(text()) + 4, metrics.height() + 4);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(m_current ? DesignTokens::Colors::accent().resolved()
                                   : DesignTokens::Colors::textSecondary().resolved());
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    }

private:
    bool m_current = false;
};

} // namespace

// The column ----------------------------------------------------------------------------------------------------------

CalendarPanelColumn CalendarPanelColumn::decide(const Input &input)
{
    CalendarPanelColumn column;
    // The limit itself counts as narrow: at 760 px with the inspector open the two islands share
    // one place, at 761 px they stand side by side.
    const bool narrow = input.available.width() <= narrowWidth;
    // Without the inspector there is nothing to switch to, so a narrow column then shows the day
    // list even if the stored tab is Details.
    const bool compact = narrow && input.inspectorVisible;
    // The reserved rows take 162 px: a height of 900 leaves 738, and a height of 150 gives 0
    // rather than a negative budget.
    column.heightBudget = std::max<qreal>(input.available.height() - reservedHeight, 0);
    column.showsTabBar = compact && !input.previewing;
    column.showsPreview = input.previewing;
    column.showsDayList = !input.previewing && (!compact || input.tab == CalendarPanelTab::Files);
    // In a narrow column a preview takes the whole place, so the inspector is left out whichever
    // tab is stored.
    column.showsInspector = input.inspectorVisible
                            && (!narrow || (!input.previewing && input.tab == CalendarPanelTab::Details));
    // Only the item count is filled in, as a throwaway state from which to ask the list's full
    // height.
    const CalendarPanelState panel{{}, {}, input.itemCount};
    column.dayListHeight = std::min(column.heightBudget, panel.contentHeight());
    return column;
}

// The drawer's host ---------------------------------------------------------------------------------------------------

CalendarPanelHost::CalendarPanelHost(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("calendarPanel.host"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

CalendarPanelHost::~CalendarPanelHost()
{
    // The weak pointer is null if the coordinator went first. Unhosting happens here, before the
    // QWidget base destructor deletes the children still in this host.
    if (m_owner)
        m_owner->viewRequests().unhostCalendarPanel(this);
}

void CalendarPanelHost::setCoordinator(SessionCoordinator *coordinator)
{
    if (m_owner == coordinator)
        return;
    // The old coordinator lets go before the new one hosts, so two drawers never compete for this
    // widget. Passing null only unhosts.
    if (m_owner)
        m_owner->viewRequests().unhostCalendarPanel(this);
    m_owner = coordinator;
    if (m_owner)
        m_owner->viewRequests().hostCalendarPanel(this);
}

void CalendarPanelHost::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ViewStyle::paintIsland(painter, QRectF(rect()), ViewStyle::islandContainer(), currentAppearance());
}

void CalendarPanelHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fillWithChildren();
}

void CalendarPanelHost::childEvent(QChildEvent *event)
{
    QWidget::childEvent(event);
    // The host has no layout, so a drawer moved in later is sized here instead of waiting for the
    // next resize.
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished)
        fillWithChildren();
}

void CalendarPanelHost::fillWithChildren()
{
    for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        child->setGeometry(rect());
}

// The tab bar ---------------------------------------------------------------------------------------------------------

CalendarPanelTabBar::CalendarPanelTabBar(QWidget *parent)
    : QWidget(parent),
      m_files(new CalendarPanelTabButton(CalendarLocalization::dayFiles(), filesIdentifier, this)),
      m_details(new CalendarPanelTabButton(CalendarLocalization::details(), detailsIdentifier, this))
{
    setObjectName(QStringLiteral("calendarPanel.tabBar"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    layout->addWidget(m_files);
    layout->addWidget(m_details);
    // The stretch takes the spare width, keeping both tabs at the left edge.
    layout->addStretch(1);
    connect(m_files, &QAbstractButton::clicked, this, [this] {
        if (m_coordinator)
            m_coordinator->viewRequests().showCalendarFiles();
    });
    connect(m_details, &QAbstractButton::clicked, this, [this] {
        if (m_coordinator)
            m_coordinator->viewRequests().showCalendarDetails();
    });
    // Both buttons start out not current, so without this neither would be accented until the
    // first `setTab` from outside.
    setTab(CalendarPanelTab::Files);
}

// The casts hold because the constructor creates both buttons as `CalendarPanelTabButton`; the
// header exposes them only as `QAbstractButton`.
void CalendarPanelTabBar::setTab(CalendarPanelTab tab)
{
    // The buttons show the coordinator's tab, not their own click state.
    static_cast<CalendarPanelTabButton *>(m_files)->setCurrent(tab == CalendarPanelTab::Files);
    static_cast<CalendarPanelTabButton *>(m_details)->setCurrent(tab == CalendarPanelTab::Details);
}

QSize CalendarPanelTabBar::sizeHint() const
{
    // The width is fixed to match the island below, while the height comes from the layout: the
    // taller button plus 24 px of margins.
    return QSize(int(CalendarPanelColumn::islandWidth), QWidget::sizeHint().height());
}

void CalendarPanelTabBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ViewStyle::paintIsland(painter, QRectF(rect()), ViewStyle::islandContainer(), currentAppearance());
}

} // namespace zelvo
