// The renaming's window onto the space, and the canvas requests of the model's tools and of rule partitions: each
// checks whether it may run now, then runs the menu verb through the space's command part (produce, then route),
// says why no model flow starts, or hands the partition to organize's task.

#include "kit/coordinator/core/flow_slot.h"
#include "kit/coordinator/editing/editing_core.h"
#include "kit/coordinator/editing/group_editing.h"
#include "kit/coordinator/session_coordinator_command.h"
#include "kit/coordinator/session_coordinator_group_ai.h"
#include "kit/coordinator/session_coordinator_organize.h"
#include "kit/coordinator/session_coordinator_relocation.h"
#include "kit/coordinator/watching/watch_and_ingest.h"
#include "kit/coordinator/session_coordinator_part_host.h"

#include "kit/ai_providers/relay_address.h"
#include "kit/base/preferences.h"
#include "kit/vocabulary/kit_localization.h"

#include <QPointer>

#include <algorithm>

namespace zelvo {

namespace {

/// The organize task of a group's split by a rule: the command part produces and lands it while the task is current.
QCoro::Task<void> requestsSubdivideByRule(QPointer<CommandController> commands, QString groupId,
                                          PartitionDimension dimension, FlowSlot::Flow flow)
{
    if (!commands || !flow.mayResume())
        co_return;
    // Named first: GCC 12 destroys a temporary inside `co_await` twice.
    QCoro::Task<void> splitting =
        commands->subdividePartitionMenuRun(groupId, dimension, [flow] { return flow.mayResume(); });
    co_await std::move(splitting);
}

} // namespace

/// The renaming's window onto the space: the flows that hold renames back, and the inspector that shows the input.
class SessionCoordinator::RenamingHost final : public CoordinatorPartHost<Renaming::Host>
{
public:
    using CoordinatorPartHost::CoordinatorPartHost;

    bool canBeginRename() const override { return m_c.canBeginRename(); }
    void openInspector() override { m_c.m_docks->openInspector(); }
    std::optional<QString> sharedActionBusyReason() const override { return m_c.sharedActionBusyReason(); }
    void reflectRefRelocated(const QString &refId, const FileRefStore::RefreshOutcome &outcome) override
    {
        m_c.m_watching->handleChanges({SessionWatcher::RefChanged{refId, outcome}});
    }
    void rebuildForChangedRef() override { m_c.m_editingCore->rebuildSnapshot(RebuildReason::SearchSetMayChange); }
    void showCanvasHint(const QString &hint) override { m_c.showCanvasUndoHint(hint); }
    QFuture<void> adoptRenamePlanRun(const std::optional<std::vector<LandedTimelineStep>> &landed,
                                     const std::optional<std::vector<PlanRecord>> &undoable) override
    {
        if (landed)
            m_c.m_audit->adoptLandedTimeline(*landed);
        m_c.m_audit->adoptUndoableApplyStack(undoable);
        return m_c.m_publisher->reloadAfterFilesChanged();
    }
};

std::unique_ptr<Renaming::Host> SessionCoordinator::Hosts::makeRenamingHost(SessionCoordinator &coordinator)
{
    return std::make_unique<RenamingHost>(coordinator);
}

QString SessionCoordinator::modelFlowUnavailableReason() const
{
    assertGuiThread();
    if (std::optional<QString> busy = canvasActionBusyReason())
        return *busy;
    // The built-in service chosen in a build without its relay never answers: say so, and point to the own key.
    if (builtinServiceChosenWithoutRelay(Preferences::standard()))
        return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "此版本未配置 Zelvo AI：到「设置 › AI」改用自己的密钥"));
    // No text model can be configured in this application yet.
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "还没有可用的文本模型：到「设置 › AI」里配一个"));
}

void SessionCoordinator::runSmartOrganizeTool()
{
    assertGuiThread();
    if (!canBeginSmartOrganize())
        return;
    CommandController &commands = commandController(*this);
    const quint64 startedAt = commands.takeMenuCommandStamp();
    // The space's organize is followed in the inspector's overview, so it is shown before the run starts.
    m_docks->openInspector();
    commands.startOrganizeMenuRun(std::nullopt, std::nullopt, startedAt);
}

bool SessionCoordinator::relocateModelAvailable()
{
    // Without a text model nothing could be asked: the canvas says what is missing instead of starting a run.
    const std::function<bool()> &available = m_services.textModelAvailable;
    if (available && available())
        return true;
    showCanvasUndoHint(modelFlowUnavailableReason());
    return false;
}

void SessionCoordinator::runRelocateTool()
{
    assertGuiThread();
    if (!canBeginRelocate() || !relocateModelAvailable())
        return;
    // The suggestions wait in the inspector's review, also when the command is then refused.
    m_docks->openInspector();
    if (canBeginRelocate())
        commandController(*this).startRelocateMenuRun(std::nullopt);
}

void SessionCoordinator::runRelocateOnCards(const QSet<QString> &cardIds)
{
    assertGuiThread();
    if (!canBeginRelocate() || cardIds.isEmpty() || !relocateModelAvailable())
        return;
    // The suggestions wait in the inspector's review.
    m_docks->openInspector();
    commandController(*this).startRelocateMenuRun(cardIds);
}

void SessionCoordinator::runSmartPartitionOnCards(const QSet<QString> &cardIds)
{
    assertGuiThread();
    if (cardIds.isEmpty() || !canBeginSmartOrganize())
        return;
    CommandController &commands = commandController(*this);
    commands.startOrganizeMenuRun(std::nullopt, cardIds, commands.takeMenuCommandStamp());
}

void SessionCoordinator::runSubdivideGroupTool(const QString &groupId)
{
    assertGuiThread();
    const auto group = std::find_if(m_snapshot.groups.cbegin(), m_snapshot.groups.cend(),
                                    [&groupId](const GroupRecord &group) { return group.id == groupId; });
    if (group == m_snapshot.groups.cend() || !canBeginSmartOrganize())
        return;
    CommandController &commands = commandController(*this);
    const quint64 startedAt = commands.takeMenuCommandStamp();
    // A flow block is not split into groups: its cards get proposed stages, reviewed in the command bar.
    if (group->kind == GroupRecord::Kind::Flow)
        commands.runBlockSubdivideTool(groupId, group->name, startedAt);
    else
        commands.startOrganizeMenuRun(groupId, std::nullopt, startedAt);
}

void SessionCoordinator::requestSmartRename(const QSet<QString> &cardIds)
{
    assertGuiThread();
    m_renaming->requestSmartRename(cardIds);
}

void SessionCoordinator::requestGroupSmartRename(const QString &groupId)
{
    assertGuiThread();
    if (canBeginGroupSmartRename())
        groupAI(*this).requestGroupSmartRename(groupId);
}

void SessionCoordinator::runPartition(PartitionDimension dimension, const PartitionRequest &request)
{
    assertGuiThread();
    if (!m_editGate->orderChangeAvailability().isAvailable() || hasRenameOrOrganizeInFlight() || m_renaming->renameError()
        || m_audit->applyResultSummary())
        return;
    organize(*this).runPartition(dimension, request);
}

void SessionCoordinator::runSubdividePartition(const QString &groupId, PartitionDimension dimension)
{
    assertGuiThread();
    if (!m_editGate->orderChangeAvailability().isAvailable() || hasRenameOrOrganizeInFlight() || m_renaming->renameError()
        || m_audit->applyResultSummary())
        return;
    // The split holds the organize task, so that no run starts while it works; a cancel of organizing (a newer
    // generation) keeps its result off the canvas.
    const QPointer<CommandController> commands(&commandController(*this));
    organize(*this).runAsOrganizeTask([commands, groupId, dimension](FlowSlot::Flow flow) {
        return requestsSubdivideByRule(commands, groupId, dimension, std::move(flow));
    });
}

} // namespace zelvo
