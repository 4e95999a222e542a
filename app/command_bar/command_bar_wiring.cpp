// The command bar model's operations wired to an open space: what the space's command controller answers goes
// through `CommandBarSpaceOperations`, the rest through the coordinator's parts.

#include "app/command_bar/command_bar_wiring.h"

#include "app/command_bar/command_bar_space_operations.h"
#include "kit/base/caught_exception.h"
#include "kit/base/command_gate_error.h"
#include "kit/command_bar/unsupported_event_log.h"
#include "kit/commands/command_space.h"
#include "kit/coordinator/agent/agent_command.h"
#include "kit/coordinator/command/command_controller.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/session_coordinator_agent.h"
#include "kit/coordinator/session_coordinator_command.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/understanding/understanding_models.h"
#include "kit/coordinator/understanding/understanding_tasks.h"
#include "kit/database/file_type.h"

#include <QLoggingCategory>
#include <QUuid>

namespace zelvo {
namespace {

// Builds the function table the command bar model calls, so the model needs no knowledge of the
// session behind it. Running, producing, applying and cancelling commands goes through the space
// operations object, which locks a weak pointer to the session on each call; names, selection,
// understanding and the runnable-file check are read from the coordinator directly. Work that
// suspends is a coroutine holding its own strong pointer, so the session outlives the wait. On a
// closed session the two coroutines of the operations object throw, while its plain methods return
// empty or do nothing.
Q_LOGGING_CATEGORY(lcCommandBarWiring, "commandBar.wiring")

/// Understands the files with the models the space's settings choose now.
QCoro::Task<void> barUnderstand(std::shared_ptr<SessionCoordinator> coordinator, QStringList refIds,
                                CommandBarModel::UnderstandProgress progress)
{
    // Declared outside the block so the chosen models survive it, while the CommandSpace that
    // chose them is gone before the understanding run starts.
    UnderstandingModels models;
    {
        const CommandSpace space(*coordinator);
        // Awaited tasks are named first: GCC 12 destroys a temporary inside `co_await` twice.
        QCoro::Task<UnderstandingModels> choosing = space.understandingModels();
        models = co_await std::move(choosing);
    }
    // The coordinator parameter is a by-value shared pointer in the coroutine frame, so it keeps
    // the object returned by understanding() reachable until the awaited run ends.
    QCoro::Task<void> understanding =
        coordinator->understanding().understandOnDemand(std::move(refIds), std::move(models), std::move(progress));
    co_await std::move(understanding);
}

/// How many of the files are images, and whether the space's settings choose a vision model now (chosen off the GUI
/// thread: it may read the keychain).
QCoro::Task<CommandBarModel::UnderstandingBatchCapability> barBatchCapability(
    std::shared_ptr<SessionCoordinator> coordinator, QStringList refIds)
{
    CommandBarModel::UnderstandingBatchCapability capability;
    // This reference into the snapshot is used only before the first co_await. Keep it that way:
    // after a suspension the publisher may hold another snapshot.
    const auto &refs = coordinator->publisher().snapshot().refsById;
    for (const QString &refId : std::as_const(refIds)) {
        // An id that is no longer in the snapshot is skipped, and a repeated id counts each time.
        // With one image, one file of another type and one unknown id, the count rises by 1.
        const auto ref = refs.constFind(refId);
        if (ref != refs.constEnd() && inferFileType(ref->currentPath) == FileType::Image)
            ++capability.imageCount;
    }
    UnderstandingModels models;
    {
        const CommandSpace space(*coordinator);
        // Awaited tasks are named first: GCC 12 destroys a temporary inside `co_await` twice.
        QCoro::Task<UnderstandingModels> choosing = space.understandingModels();
        models = co_await std::move(choosing);
    }
    // Only the presence of a vision model is reported; the models themselves are dropped.
    // barUnderstand chooses again when the run starts, so a settings change in between can make
    // the two differ.
    capability.isVisionAvailable = models.vision != nullptr;
    co_return capability;
}

/// The space's own command controller and agent behind the bar. Holds the space weakly: a bar outliving its space
/// is refused like any closed space.
class SpaceCommandBarOperations final : public CommandBarSpaceOperations
{
public:
    explicit SpaceCommandBarOperations(std::weak_ptr<SessionCoordinator> coordinator)
        : m_coordinator(std::move(coordinator))
    {
    }

    QCoro::Task<AgentResult> agentCommand(QString utterance, std::optional<QSet<QString>> selectionOverride,
                                          CommandBarModel::StepCallback onStep,
                                          CommandBarModel::SendCallback onSend) override
    {
        // open() throws inside the coroutine, so a closed space shows up when the task is awaited,
        // not at the call. The local strong pointer then holds the session until the agent
        // finishes.
        const std::shared_ptr<SessionCoordinator> coordinator = open();
        // The zelvo:: qualifier is needed: inside this class the plain name finds this method, not
        // the free function that returns the session's agent.
        QCoro::Task<AgentResult> running = zelvo::agentCommand(*coordinator)
            .agentCommand(std::move(utterance), std::move(selectionOverride), std::move(onStep), std::move(onSend));
        co_return co_await std::move(running);
    }

    QCoro::Task<Produced> produceCommand(RouterDecision decision, bool fillsNLSearchFlight,
                                         std::optional<QSet<QString>> selectionOverride,
                                         CommandBarModel::SlotProgressCallback slotProgress) override
    {
        // As in agentCommand, refusal comes through the task, and this pointer must stay alive
        // across the await because the controller belongs to the session.
        const std::shared_ptr<SessionCoordinator> coordinator = open();
        QCoro::Task<Produced> producing = commandController(*coordinator)
            .produceCommand(std::move(decision), fillsNLSearchFlight, std::move(selectionOverride),
                            std::move(slotProgress));
        co_return co_await std::move(producing);
    }

    std::optional<QString> applyCommand(const Produced &produced) override
    {
        // This method is synchronous and does not throw for a closed space; the caller gets
        // nullopt instead.
        const std::shared_ptr<SessionCoordinator> coordinator = m_coordinator.lock();
        if (!coordinator)
            return std::nullopt;
        return commandController(*coordinator).applyCommand(produced);
    }

    void stampNLSearchIntent() override
    {
        if (const std::shared_ptr<SessionCoordinator> coordinator = m_coordinator.lock())
            commandController(*coordinator).stampNLSearchIntent();
    }

    void cancelMenuCommand(quint64 startedAt) override
    {
        if (const std::shared_ptr<SessionCoordinator> coordinator = m_coordinator.lock())
            commandController(*coordinator).cancelMenuCommand(startedAt);
    }

    std::optional<CommandBarModel::PresentationRequest> commandBarPresentationRequest() const override
    {
        const std::shared_ptr<SessionCoordinator> coordinator = m_coordinator.lock();
        if (!coordinator)
            return std::nullopt;
        // Uses the lookup that may return null, as a session without a controller has no request
        // to show. The writing methods use commandController, which returns a reference.
        const CommandController *commands = existingCommandController(*coordinator);
        return commands ? commands->commandBarPresentationRequest() : std::nullopt;
    }

    void consumeCommandBarPresentationRequest(const QUuid &id) override
    {
        if (const std::shared_ptr<SessionCoordinator> coordinator = m_coordinator.lock())
            commandController(*coordinator).consumeCommandBarPresentationRequest(id);
    }

    QMetaObject::Connection observePresentationRequests(const QObject *context, std::function<void()> slot) override
    {
        // A closed space yields a default, invalid connection. Otherwise the slot runs on every
        // controller change, not just on new requests, so it has to read the current request
        // itself. Qt drops the connection when the context object is destroyed.
        const std::shared_ptr<SessionCoordinator> coordinator = m_coordinator.lock();
        if (!coordinator)
            return {};
        return QObject::connect(&commandController(*coordinator), &CommandController::changed, context,
                                std::move(slot));
    }

private:
    // Never returns null: it either throws the rejection or hands out a strong pointer, which the
    // caller must keep for as long as it uses the session.
    std::shared_ptr<SessionCoordinator> open() const
    {
        std::shared_ptr<SessionCoordinator> coordinator = m_coordinator.lock();
        if (!coordinator)
            throw CommandGateError::rejected(QString());
        return coordinator;
    }

    std::weak_ptr<SessionCoordinator> m_coordinator;
};

} // namespace

std::shared_ptr<CommandBarSpaceOperations> makeSpaceCommandBarOperations(std::weak_ptr<SessionCoordinator> coordinator)
{
    return std::make_shared<SpaceCommandBarOperations>(std::move(coordinator));
}

// Scans the current snapshot at each call, so a rename shows on the next lookup. An unknown id
// gives nullopt, which is distinct from a group whose name is empty.
std::optional<QString> commandBarGroupName(const SessionCoordinator &coordinator, const QString &groupId)
{
    for (const GroupRecord &group : coordinator.publisher().snapshot().groups) {
        if (group.id == groupId)
            return group.name;
    }
    return std::nullopt;
}

// The block is a group, so blockId is matched against group ids first and the stage is then sought
// only inside that group.
std::optional<QString> commandBarStageName(const SessionCoordinator &coordinator, const QString &blockId,
                                           const QString &stageId)
{
    for (const GroupRecord &group : coordinator.publisher().snapshot().groups) {
        if (group.id != blockId)
            continue;
        if (!group.blockConfig)
            return std::nullopt;
        for (const BlockConfig::Stage &stage : group.blockConfig->stages) {
            if (stage.id == stageId)
                return stage.name;
        }
        // Once the block is found the search ends here, even without the stage. If block A lacks
        // stage s and block B has it, asking for A and s gives nullopt, not B's name.
        return std::nullopt;
    }
    return std::nullopt;
}

CommandBarModel::Operations makeCommandBarOperations(std::shared_ptr<SessionCoordinator> coordinator,
                                                     std::shared_ptr<CommandBarSpaceOperations> space,
                                                     CommandBarWiringServices services)
{
    // Checked only where Qt assertions are enabled, so callers must pass both pointers non-null;
    // the lambdas below dereference them without testing.
    Q_ASSERT(coordinator && space);
    CommandBarModel::Operations ops;
    // The captured coordinator keeps the session alive as long as this function object exists. The
    // selection becomes a filled optional even when the set is empty, so "nothing selected" stays
    // distinct from "no override".
    ops.agent = [coordinator, space](QString utterance, QSet<QString> selection, CommandBarModel::StepCallback onStep,
                                     CommandBarModel::SendCallback onSend) {
        return space->agentCommand(std::move(utterance), std::move(selection), std::move(onStep), std::move(onSend));
    };
    // The same call as the variant below with an empty progress callback; both pass true for
    // fillsNLSearchFlight.
    ops.produce = [coordinator, space](RouterDecision decision, QSet<QString> selection) {
        return space->produceCommand(std::move(decision), true, std::move(selection), {});
    };
    ops.produceReportingSlotProgress = [coordinator, space](RouterDecision decision, QSet<QString> selection,
                                                            CommandBarModel::SlotProgressCallback progress) {
        return space->produceCommand(std::move(decision), true, std::move(selection), std::move(progress));
    };
    ops.apply = [coordinator, space](const Produced &produced) { return space->applyCommand(produced); };
    // Takes no Produced: it reads whatever detail the coordinator holds at that moment, so read it
    // before another command can replace it.
    ops.applyDetail = [coordinator] { return coordinator->lastCommandFeedbackDetail(); };
    ops.groupName = [coordinator](const QString &groupId) { return commandBarGroupName(*coordinator, groupId); };
    ops.stageName = [coordinator](const QString &blockId, const QString &stageId) {
        return commandBarStageName(*coordinator, blockId, stageId);
    };
    ops.understandables = [coordinator](const QSet<QString> &refIds) {
        return coordinator->understanding().understandableRefIds(refIds);
    };
    // The list arrives by reference but is copied into the coroutine's parameter, so the caller's
    // list may go away while the task is suspended.
    ops.understandingBatchCapability = [coordinator](const QStringList &refIds) {
        return barBatchCapability(coordinator, refIds);
    };
    ops.understand = [coordinator](QStringList refIds, CommandBarModel::UnderstandProgress progress) {
        return barUnderstand(coordinator, std::move(refIds), std::move(progress));
    };
    // Holds no space: the write runs on the log's own thread and nobody waits for it.
    ops.recordUnsupported = [log = services.unsupportedLog](const QString &utterance, const QString &reason) {
        // Falls back to the shared log when none was supplied. The catch covers obtaining the log
        // as well as the append call, so a failure there is logged and the bar carries on.
        try {
            (log ? *log : UnsupportedEventLog::shared()).append(utterance, reason);
        } catch (...) {
            logCaughtException(lcCommandBarWiring(), "CommandBarWiring", QStringLiteral("recordUnsupported"));
        }
    };
    ops.cancelMenuCommand = [coordinator, space](quint64 startedAt) { space->cancelMenuCommand(startedAt); };
    // Read at call time, so the model gets the selection as it is then, not as it was when the
    // table was built.
    ops.snapshotSelection = [coordinator] { return coordinator->selection().selectedCardIds(); };
    ops.stampIntent = [coordinator, space] { space->stampNLSearchIntent(); };
    // An open that would run code asks first, whatever its count.
    ops.opensRunnableFile = [coordinator](const QString &refId) {
        return commandController(*coordinator).opensRunnableFile(refId);
    };
    return ops;
}

} // namespace zelvo
