#pragma once

#include "app/dock/agent_context_sheet.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>


class QWidget;

namespace zelvo {

class AgentHandoff;
class SessionCoordinator;

/// How a window shows a space's agent hand-off: the sheet for the pending draft, and the "无法准备材料" alert for a
/// failed attempt to build one. Either call it directly (`present`, `presentError`), or let `follow` watch the
/// coordinator and show both as they are published.
class AgentHandoffSheet final : public QObject
{
    Q_OBJECT

public:
    /// The desktop of the space: its application dock's system side; the rest of `base` as given.
    static AgentContextSheetEnvironment environmentFor(const SessionCoordinator &coordinator,
                                                       AgentContextSheetEnvironment base = {});

    /// Shows the sheet window-modally over `window` for the hand-off's pending draft; none when no draft is pending.
    /// Closing the sheet drops the draft (`cancelAgentContext`). The sheet deletes itself once closed. Pass
    /// `environmentFor(coordinator)` so that the sheet opens the application through the space's own system side.
    static AgentContextSheet *present(QWidget *window, AgentHandoff &handoff,
                                      AgentContextSheetEnvironment environment = {});
    /// Shows the hand-off's error as the "无法准备材料" alert with a "取消" button; closing it dismisses the error.
    /// None when no error is published.
    static QMessageBox *presentError(QWidget *window, AgentHandoff &handoff);

    /// Follows the coordinator's hand-off over `window`: a draft published shows the sheet, a draft dropped closes it,
    /// an error shows the alert. Owned by `window`; ends with the coordinator.
    static AgentHandoffSheet *follow(QWidget *window, SessionCoordinator &coordinator,
                                     AgentContextSheetEnvironment environment = {});

    AgentContextSheet *sheet() const { return m_sheet; }
    QMessageBox *alert() const { return m_alert; }

private:
    AgentHandoffSheet(QWidget *window, AgentHandoff &handoff, AgentContextSheetEnvironment environment);
    void sync();

    QPointer<QWidget> m_window;
    QPointer<AgentHandoff> m_handoff;
    AgentContextSheetEnvironment m_environment;
    QPointer<AgentContextSheet> m_sheet;
    QPointer<QMessageBox> m_alert;
};

} // namespace zelvo
