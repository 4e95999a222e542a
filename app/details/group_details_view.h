#pragma once

#include <QWidget>

#include <memory>

class QLabel;

namespace zelvo {

class CalendarConfigurationEditor;
class FlowStagesBlock;
class SessionCoordinator;

/// The details of one selected group or block: the file count of its members and, for a flow block, its stages. It
/// reads the space's snapshot whenever the space changes and writes only through the space's operations; another
/// group keeps the view and starts its rows afresh.
class GroupDetailsView final : public QWidget
{
    Q_OBJECT
public:
    explicit GroupDetailsView(std::shared_ptr<SessionCoordinator> coordinator, QWidget *parent = nullptr);

    void setGroupId(const QString &groupId);
    const QString &groupId() const { return m_groupId; }

    QLabel *header() const { return m_header; }
    /// Shown for a flow block with a configuration.
    FlowStagesBlock *stages() const { return m_stages; }
    /// Shown for a calendar block with a calendar configuration.
    CalendarConfigurationEditor *calendar() const { return m_calendar; }

    /// Brings the view in step with the space now (normally on the turn after a change).
    void refresh();

private:
    void scheduleRefresh();

    std::shared_ptr<SessionCoordinator> m_coordinator;
    QString m_groupId;
    QLabel *m_header = nullptr;
    CalendarConfigurationEditor *m_calendar = nullptr;
    FlowStagesBlock *m_stages = nullptr;
    bool m_refreshPending = false;
};

} // namespace zelvo
