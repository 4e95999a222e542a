// The menu verbs of organizing and relocating as commands: each builds its decision, produces it through the command
// pipeline and then applies the result here or leaves it, as a request, for the command bar to confirm. Requests are
// ordered by their command's start stamp; only the flow-block split is tracked, so that a newer one or the bar can
// cancel it.

#include "kit/coordinator/command/command_controller.h"
#include "kit/coordinator/command/menu_routes.h"

#include "kit/agent/json_value.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/command_bar/command_clock.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/request_cancellation.h"
#include "kit/tools/canvas_mutation.h"
#include "kit/tools/partition_tool.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <exception>
#include <utility>

namespace zelvo {

namespace {

using MenuRequest = CommandBarModel::PresentationRequest;

MenuToolDecision menuRoutesInvoke(const char *toolId, ScopeSpec scope, JSONValue::Object params,
                                  std::optional<QSet<QString>> selectionOverride = std::nullopt)
{
    ToolParams toolParams = params.empty() ? ToolParams::empty() : ToolParams{JSONValue::fromObject(std::move(params))};
    return {RouterDecision::invoke(QString::fromLatin1(toolId), std::move(scope), std::move(toolParams)),
            std::move(selectionOverride)};
}

} // namespace

namespace MenuDecisions {

MenuToolDecision organizeSpace()
{
    return menuRoutesInvoke("smart-organize", ScopeSpec::wholeSpace(), {});
}

MenuToolDecision organizeCards(const QSet<QString> &cardIds)
{
    return menuRoutesInvoke("smart-organize", ScopeSpec::currentSelection(), {}, cardIds);
}

MenuToolDecision splitGroup(const QString &groupId)
{
    return menuRoutesInvoke("smart-organize", ScopeSpec::wholeSpace(),
                            {{QStringLiteral("groupId"), JSONValue::fromString(groupId)}});
}

MenuToolDecision splitByDimension(const QString &groupId, PartitionDimension dimension,
                                  const QSet<QString> &memberCardIds)
{
    return menuRoutesInvoke(
        "partition", ScopeSpec::currentSelection(),
        {{QStringLiteral("dimension"), JSONValue::fromString(PartitionTool::dimensionRawValue(dimension))},
         {QStringLiteral("parentGroupId"), JSONValue::fromString(groupId)}},
        memberCardIds);
}

MenuToolDecision relocateSpace()
{
    return menuRoutesInvoke("relocate", ScopeSpec::wholeSpace(), {});
}

MenuToolDecision relocateCards(const QSet<QString> &cardIds)
{
    return menuRoutesInvoke("relocate", ScopeSpec::currentSelection(), {}, cardIds);
}

} // namespace MenuDecisions

// Stamps, routing and the requests ---------------------------------------------------------------------------------

quint64 CommandController::takeMenuCommandStamp()
{
    assertGuiThread();
    // Two commands never share a stamp, even within one tick of the clock: a stamp names its command.
    const quint64 now = quint64(std::max<qint64>(0, commandClock(m_host.clock())));
    m_lastMenuCommandStamp = std::max(now, m_lastMenuCommandStamp + 1);
    return m_lastMenuCommandStamp;
}

void CommandController::routeMenuProduced(const Produced &produced, const QSet<QString> &selection,
                                          quint64 startedAt)
{
    assertGuiThread();
    // A canvas change or a plan waits for the user, and so does an open of many files or of one that runs code.
    const bool asksFirst = produced.effect == Effect::Canvas || produced.effect == Effect::FsPlan
        || needsOpenConfirmation(produced.result, [this](const QString &refId) { return opensRunnableFile(refId); });
    if (asksFirst) {
        publishCommandBarRequest(MenuRequest::ProducedContent{produced, selection}, startedAt);
        return;
    }
    applyMenuProduced(produced);
}

void CommandController::applyMenuProduced(const Produced &produced, bool showsStartText)
{
    assertGuiThread();
    m_host.clearLastCommandMessage();
    const qint64 hintSerial = m_host.canvasUndoHintSerial();
    const std::optional<QString> feedback = applyCommand(produced);
    // A refusal that applying did not show itself is shown as the hint; so is a relocation's start text, which the
    // relocation only returns.
    if (m_host.canvasUndoHintSerial() != hintSerial)
        return;
    std::optional<QString> message = m_host.lastCommandMessage();
    if ((!message || message->isEmpty()) && showsStartText)
        message = feedback;
    if (message && !message->isEmpty())
        m_host.showCanvasHint(*message);
}

void CommandController::publishCommandBarRequest(MenuRequest::Content content, quint64 startedAt)
{
    assertGuiThread();
    // A late result of an older command never replaces the request of a newer one.
    if (m_commandBarPresentationRequest && m_commandBarPresentationRequest->startedAt > startedAt)
        return;
    setCommandBarPresentationRequest(MenuRequest::make(std::move(content), startedAt, CommandBarModel::PresentationOrigin::Menu));
}

void CommandController::consumeCommandBarPresentationRequest(const QUuid &id)
{
    assertGuiThread();
    if (m_commandBarPresentationRequest && m_commandBarPresentationRequest->id == id)
        setCommandBarPresentationRequest(std::nullopt);
}

void CommandController::cancelMenuCommand(quint64 startedAt)
{
    assertGuiThread();
    if (!m_menuProduceStartedAt || *m_menuProduceStartedAt != startedAt)
        return;
    m_menuProduceTask.cancel();
    m_menuProduceTask = TaskHandle();
    setMenuProduceStartedAt(std::nullopt);
}

QCoro::Task<Produced> CommandController::produceMenuCommand(
    RouterDecision decision, std::optional<QSet<QString>> selectionOverride,
    std::function<void(const SlotProposalProgress &)> slotProgress)
{
    if (m_menuProducer)
        return m_menuProducer(std::move(decision), std::move(selectionOverride), std::move(slotProgress));
    return produceCommand(std::move(decision), true, std::move(selectionOverride), std::move(slotProgress));
}

// Organizing the space, chosen cards or a group --------------------------------------------------------------------

void CommandController::startOrganizeMenuRun(const std::optional<QString> &groupId,
                                             const std::optional<QSet<QString>> &cardIds, quint64 startedAt)
{
    assertGuiThread();
    const MenuToolDecision made = groupId ? MenuDecisions::splitGroup(*groupId)
        : cardIds                         ? MenuDecisions::organizeCards(*cardIds)
                                          : MenuDecisions::organizeSpace();
    ++m_menuCommandsInFlight;
    // Not stored: the coroutine frees itself when it ends.
    menuRun(made.decision, made.selectionOverride, cardIds.value_or(QSet<QString>()), startedAt);
}

QCoro::Task<CommandController::MenuProduceOutcome> CommandController::produceMenuCommandLogged(
    RouterDecision decision, std::optional<QSet<QString>> selectionOverride)
{
    MenuProduceOutcome outcome;
    try {
        // Named first: GCC 12 destroys a temporary inside `co_await` twice.
        QCoro::Task<Produced> producing = produceMenuCommand(std::move(decision), std::move(selectionOverride), {});
        outcome.produced = co_await std::move(producing);
    } catch (...) {
        logCaught();
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

QCoro::Task<void> CommandController::menuRun(RouterDecision decision, std::optional<QSet<QString>> selectionOverride,
                                             QSet<QString> selection, std::optional<quint64> routedAt)
{
    const std::weak_ptr<CommandController> weak = m_self;
    QCoro::Task<MenuProduceOutcome> producing =
        produceMenuCommandLogged(std::move(decision), std::move(selectionOverride));
    const MenuProduceOutcome outcome = co_await std::move(producing);
    const std::shared_ptr<CommandController> self = weak.lock();
    if (!self)
        co_return;
    --self->m_menuCommandsInFlight;
    if (!outcome.produced) {
        // A tool's refusal (a calendar block cannot be split, say) is the user's to read, as the block split's is.
        if (routedAt && outcome.failure && !isModelRequestCancellation(outcome.failure))
            self->publishCommandBarRequest(MenuRequest::Failed{outcome.failure}, *routedAt);
        co_return;
    }
    // Routed under its stamp, or applied here (a relocation's start text or refusal is then the hint).
    if (routedAt)
        self->routeMenuProduced(*outcome.produced, selection, *routedAt);
    else
        self->applyMenuProduced(*outcome.produced, true);
}

// Splitting a flow block -------------------------------------------------------------------------------------------

void CommandController::runBlockSubdivideTool(const QString &blockId, const QString &blockName, quint64 startedAt)
{
    assertGuiThread();
    cancelMenuCommand(m_menuProduceStartedAt.value_or(startedAt));
    publishCommandBarRequest(MenuRequest::Started{blockName}, startedAt);
    setMenuProduceStartedAt(startedAt);
    const TaskHandle task = TaskHandle::started();
    m_menuProduceTask = task;
    ++m_menuCommandsInFlight;
    blockSubdivideRun(MenuDecisions::splitGroup(blockId).decision, blockName, startedAt, task);
}

QCoro::Task<void> CommandController::blockSubdivideRun(RouterDecision decision, QString blockName, quint64 startedAt,
                                                       TaskHandle task)
{
    const std::weak_ptr<CommandController> weak = m_self;
    // Reports may come from any thread: each is shown from the GUI thread while this split is still the one running.
    auto progress = [weak, blockName, startedAt](const SlotProposalProgress &report) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak, blockName, startedAt, report] {
                const std::shared_ptr<CommandController> self = weak.lock();
                if (self && self->m_menuProduceStartedAt == std::optional<quint64>(startedAt))
                    self->publishCommandBarRequest(MenuRequest::Progress{report, blockName}, startedAt);
            },
            Qt::QueuedConnection);
    };
    std::optional<Produced> produced;
    std::exception_ptr failure;
    try {
        QCoro::Task<Produced> producing = produceMenuCommand(std::move(decision), std::nullopt, std::move(progress));
        produced = co_await std::move(producing);
    } catch (...) {
        failure = std::current_exception();
    }
    task.finish();
    const std::shared_ptr<CommandController> self = weak.lock();
    if (!self)
        co_return;
    --self->m_menuCommandsInFlight;
    // A split cancelled or replaced meanwhile lands nothing and says nothing.
    if (self->m_menuProduceStartedAt != std::optional<quint64>(startedAt))
        co_return;
    self->setMenuProduceStartedAt(std::nullopt);
    self->m_menuProduceTask = TaskHandle();
    if (task.isCancelled())
        co_return;
    if (produced) {
        self->routeMenuProduced(*produced, {}, startedAt);
        co_return;
    }
    if (isModelRequestCancellation(failure))
        co_return;
    logCoordinatorError(failure);
    self->publishCommandBarRequest(MenuRequest::Failed{failure}, startedAt);
}

// Splitting a group by a dimension ---------------------------------------------------------------------------------

QCoro::Task<void> CommandController::subdividePartitionMenuRun(QString groupId, PartitionDimension dimension,
                                                               std::function<bool()> stillCurrent)
{
    assertGuiThread();
    Q_ASSERT(stillCurrent);
    const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
    const QStringList members = GroupHierarchy::memberCardIds(groupId, snapshot.groups, snapshot.cards);
    if (members.isEmpty()) {
        // Nothing to sort: the subdivision of no files says why it cannot be made (the group is gone, or empty).
        Produced nothing;
        nothing.result = SkillResult::canvas(CanvasMutation::subdivide(groupId, {}, {}));
        nothing.effect = Effect::Canvas;
        applyMenuProduced(nothing);
        co_return;
    }
    const MenuToolDecision made =
        MenuDecisions::splitByDimension(groupId, dimension, QSet<QString>(members.cbegin(), members.cend()));
    const std::weak_ptr<CommandController> weak = m_self;
    ++m_menuCommandsInFlight;
    QCoro::Task<MenuProduceOutcome> producing = produceMenuCommandLogged(made.decision, made.selectionOverride);
    const MenuProduceOutcome outcome = co_await std::move(producing);
    const std::shared_ptr<CommandController> self = weak.lock();
    if (!self)
        co_return;
    --self->m_menuCommandsInFlight;
    // Never sent to the bar: the rule's split lands at once, while its organize task is still the current one.
    if (outcome.produced && stillCurrent())
        self->applyMenuProduced(*outcome.produced);
}

// Relocating loose cards -------------------------------------------------------------------------------------------

void CommandController::startRelocateMenuRun(const std::optional<QSet<QString>> &cardIds)
{
    assertGuiThread();
    const MenuToolDecision made = cardIds ? MenuDecisions::relocateCards(*cardIds) : MenuDecisions::relocateSpace();
    ++m_menuCommandsInFlight;
    menuRun(made.decision, made.selectionOverride, {}, std::nullopt);
}

} // namespace zelvo
