#pragma once

// A model for organize runs in tests: grouping requests get a scripted reply, every other file is described alike;
// and the wait for a menu command and the organize run it starts.

#include "kit/ai_providers/client/model_provider.h"
#include "kit/coordinator/command/command_controller.h"
#include "kit/coordinator/core/flow_slot.h"
#include "kit/coordinator/session_coordinator_command.h"
#include "kit/coordinator/session_coordinator_organize.h"

#include "tests/support/pool_drain.h"

#include <QCoreApplication>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace zelvo::test {

/// A grouping reply of one group per entry: its name and its files.
inline QString scriptedGroupingReply(const QList<std::pair<QString, QStringList>> &groups)
{
    QJsonArray list;
    for (const auto &[name, refs] : groups)
        list.append(QJsonObject{{"name", name}, {"files", QJsonArray::fromStringList(refs)}});
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"groups", list}}).toJson(QJsonDocument::Compact));
}

/// Answers grouping requests with its reply and describes every other file it is asked about alike; keeps the
/// grouping requests.
class ScriptedGroupingModel final : public ModelProvider
{
public:
    explicit ScriptedGroupingModel(QString grouping = QString()) : grouping(std::move(grouping)) {}
    bool isAvailable() const override { return true; }
    QCoro::Task<QString> complete(ModelRequest request, CommitCallback onRequestCommitted = {},
                                  std::stop_token stop = {}) override
    {
        Q_UNUSED(stop);
        if (onRequestCommitted)
            onRequestCommitted();
        if (!request.system().startsWith(QStringLiteral("你是文件整理助手")))
            co_return QStringLiteral(R"({"summary":"概括","purpose":"笔记","topic":"测试","entities":[]})");
        groupingRequests.append(request.user());
        // A copy: the awaiting side takes what is returned.
        const QString reply = grouping;
        co_return reply;
    }
    QString grouping;
    QStringList groupingRequests;
};

/// Serves events until the space's menu command was produced, the models were chosen and the organize run or task
/// they started (if any) has ended; bounded, as no fake model waits.
inline void settleOrganizeMenuCommand(SessionCoordinator &coordinator)
{
    const Organize &organizing = organize(coordinator);
    for (int i = 0; i < 5000; ++i) {
        const TaskHandle choosing = organizing.choosingModelsTask();
        const TaskHandle running = organizing.smartOrganizeTask();
        const CommandController *commands = existingCommandController(coordinator);
        const bool producing = commands && commands->menuCommandsInFlight() > 0;
        if (!producing && (!choosing || choosing.isFinished()) && (!running || running.isFinished()))
            break;
        drainPoolsServingEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    drainPoolsServingEvents();
    QCoreApplication::processEvents();
}

} // namespace zelvo::test
