#include "app/details/group_details_view.h"

#include "app/audit/audit_widgets.h"
#include "app/details/details_localization.h"
#include "app/details/group_details_calendar.h"
#include "app/details/group_details_stages.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/vocabulary/design_tokens.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace zelvo {

GroupDetailsView::GroupDetailsView(std::shared_ptr<SessionCoordinator> coordinator, QWidget *parent)
    : QWidget(parent), m_coordinator(std::move(coordinator))
{
    Q_ASSERT(m_coordinator);
    setObjectName(QStringLiteral("inspector.group"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    m_header = new QLabel(this);
    m_header->setObjectName(QStringLiteral("inspector.group.header"));
    m_header->setFont(DesignTokens::Fonts::body());
    column->addWidget(m_header);
    m_calendar = new CalendarConfigurationEditor(m_coordinator, this);
    column->addWidget(m_calendar);
    m_stages = new FlowStagesBlock(m_coordinator, this);
    column->addWidget(m_stages);
    column->addStretch(1);
    connect(m_coordinator.get(), &SessionCoordinator::changed, this, &GroupDetailsView::scheduleRefresh);
}

void GroupDetailsView::setGroupId(const QString &groupId)
{
    if (groupId == m_groupId)
        return;
    m_groupId = groupId;
    refresh();
}

void GroupDetailsView::scheduleRefresh()
{
    scheduleCoalescedRefresh(this, m_refreshPending, [this] { refresh(); });
}

void GroupDetailsView::refresh()
{
    m_refreshPending = false;
    const CanvasSnapshot &snapshot = m_coordinator->publisher().snapshot();
    const qint64 members = GroupHierarchy::memberCardIds(m_groupId, snapshot.groups, snapshot.cards).size();
    m_header->setText(InspectorLocalization::text(InspectorLocalization::Key::Files, {members}));

    const auto group = std::find_if(snapshot.groups.cbegin(), snapshot.groups.cend(),
                                    [&](const GroupRecord &record) { return record.id == m_groupId; });
    const bool calendar = group != snapshot.groups.cend() && group->kind == GroupRecord::Kind::Calendar;
    if (calendar)
        m_calendar->show(m_groupId);
    else
        m_calendar->hide();
    const bool flow = group != snapshot.groups.cend() && group->kind == GroupRecord::Kind::Flow && group->blockConfig;
    m_stages->setVisible(flow);
    if (flow) {
        m_stages->show(m_groupId, *group->blockConfig);
        m_stages->setRefusal(m_coordinator->editGate().orderChangeAvailability().reason());
    }
}

} // namespace zelvo
