/*
 * Keeps commands in the order they were added, with a hash from id to position, and runs them
 * through one gate: availability first, then the argument schema, then the command's own function.
 * `run` blocks until there is a result, while `start` hands back a task; a command with a plain
 * `run` function ends in `runDecoded` either way, which adds the undo details of a recorded step.
 * Whether a command records is settled when it is added, so a spec has to pass through `add`
 * before it is run. The shared registry is built on first use and only read afterwards.
 */
#include "kit/commands/command_registry.h"

#include "kit/commands/command_arguments.h"
#include "kit/commands/command_space.h"
#include "kit/commands/command_unavailable_error.h"
#include "kit/commands/space_commands.h"
#include "kit/coordinator/core/canvas_step_table.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/edit_gate.h"

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <exception>

namespace zelvo {

using nlohmann::json;

namespace {

/// Awaits `task` and keeps what it throws in `*failure` (answering null then). A nested event loop waiting for a task
/// only ends when the task returns: one that throws would leave the wait running for ever.
QCoro::Task<json> commandRegistryAwaitKeepingFailure(QCoro::Task<json> &task, std::exception_ptr *failure)
{
    try {
        json result = co_await task;
        co_return result;
    } catch (...) {
        // The caller of `run` gets it rethrown and reports it; noted here where it is caught.
        logCaught();
        *failure = std::current_exception();
    }
    co_return json();
}

struct AreaName
{
    CommandArea area;
    const char *raw;
};

// Both conversions below read this table, so one row serves an area in both directions. A new area
// needs a row here, or `commandAreaRawValue` runs into its unreachable end.
constexpr AreaName areaNames[] = {
    {CommandArea::Space, "space"},
    {CommandArea::Selection, "selection"},
    {CommandArea::Cards, "cards"},
    {CommandArea::Groups, "groups"},
    {CommandArea::GroupLayout, "groupLayout"},
    {CommandArea::Blocks, "blocks"},
    {CommandArea::Associations, "associations"},
    {CommandArea::CanvasView, "canvasView"},
    {CommandArea::History, "history"},
    {CommandArea::Watching, "watching"},
    {CommandArea::Workspaces, "workspaces"},
    {CommandArea::App, "app"},
};

/// The policy of the step the command runs, from the step's row.
CommandStepPolicy stepPolicyOf(const CommandSpec &spec)
{
    // A command that names no step and one whose row does not record both get the default policy;
    // in the second case the row's label is dropped.
    if (!spec.step)
        return {};
    const CanvasStepRow &row = stepRow(*spec.step);
    if (!row.records)
        return {};
    return CommandStepPolicy{true, row.label};
}

} // namespace

QString commandAreaRawValue(CommandArea area)
{
    for (const AreaName &name : areaNames) {
        if (name.area == area)
            return QString::fromLatin1(name.raw);
    }
    // Reached only by an area without a row. The compiler may assume that this never happens, so a
    // release build has undefined behaviour here, not an empty name.
    Q_UNREACHABLE();
}

// The match is exact and case-sensitive: "groupLayout" gives an area, "grouplayout" gives none.
std::optional<CommandArea> commandAreaFromRawValue(QStringView text)
{
    for (const AreaName &name : areaNames) {
        if (text == QLatin1String(name.raw))
            return name.area;
    }
    return std::nullopt;
}

void CommandRegistry::add(CommandSpec spec)
{
    // Comparing the two as booleans refuses a spec with both functions as well as one with
    // neither.
    Q_ASSERT_X(!spec.id.isEmpty() && bool(spec.run) != bool(spec.runTask), "CommandRegistry::add",
               "a command has an id and one way to run");
    // Ends the program in release builds too, unlike the assertions around it. Without it, the
    // insert below would point the id at the later command while the earlier one stayed in the
    // list.
    if (m_indexById.contains(spec.id))
        qFatal("the command %s is registered twice", qPrintable(spec.id));
    // Overwrites whatever policy the caller put in the spec: the step table decides.
    spec.stepPolicy = stepPolicyOf(spec);
    // `runDecoded` detects a recorded step by comparing the history before and after a direct
    // call, and a task does not go through that comparison.
    Q_ASSERT_X(!(spec.runTask && spec.stepPolicy.recorded), "CommandRegistry::add",
               "a command that records a step runs at once");
    // The size before the push is the new command's position, so the first command gets 0. The id
    // is also read here, before the spec is moved away.
    m_indexById.insert(spec.id, m_commands.size());
    m_commands.push_back(std::move(spec));
}

const CommandSpec *CommandRegistry::find(QStringView id) const
{
    // The answer points into the vector, so a later `add` can invalidate it when the vector grows.
    const auto found = m_indexById.constFind(id.toString());
    return found == m_indexById.cend() ? nullptr : &m_commands[*found];
}

ActionAvailability CommandRegistry::availability(const CommandSpec &command, const SessionCoordinator &space)
{
    // A command's own check replaces the edit gate's; the two are not combined, even for a command
    // that records.
    if (command.availability)
        return command.availability(space);
    if (command.stepPolicy.recorded)
        return space.editGate().orderChangeAvailability();
    return ActionAvailability::available();
}

void CommandRegistry::requireAvailable(const CommandSpec &command, const CommandSpace &space)
{
    // Has to come before the availability check, which needs a coordinator that such a context
    // cannot give.
    if (!space.hasSpace()) {
        Q_ASSERT_X(!command.availability && !command.stepPolicy.recorded, "CommandRegistry::requireAvailable",
                   "a command whose availability depends on a space runs in a context with one");
        return;
    }
    const ActionAvailability availability = CommandRegistry::availability(command, space.coordinator());
    // An absent reason becomes an empty string, for which the error words a general message with
    // the command's id.
    if (!availability.isAvailable())
        throw CommandUnavailableError(command.id, availability.reason().value_or(QString()));
}

json CommandRegistry::run(const CommandSpec &command, CommandSpace &space, const json &arguments)
{
    // Availability goes first, so a call that fails both checks is reported as unavailable, not as
    // having wrong arguments.
    requireAvailable(command, space);
    command.arguments.validate(arguments);
    if (command.runTask) {
        // Named before they are awaited: GCC 12 destroys a temporary inside `co_await` twice.
        QCoro::Task<json> running = runChecked(command, space, arguments);
        std::exception_ptr failure;
        // The wrapper holds `running` by reference and writes through `failure`; both are locals
        // of this function and outlive it, because the wait below returns only once it has
        // finished.
        QCoro::Task<json> waited = commandRegistryAwaitKeepingFailure(running, &failure);
        json result = QCoro::waitFor(waited);
        // The pointer tells failure apart from success, since null may also be a command's proper
        // result.
        if (failure)
            std::rethrow_exception(failure);
        return result;
    }
    return runDecoded(command, space, CommandArguments(arguments));
}

// Not a coroutine itself: in one, an exception from either check would be kept in the task and
// surface only when that is awaited.
QCoro::Task<json> CommandRegistry::start(const CommandSpec &command, CommandSpace &space, const json &arguments)
{
    requireAvailable(command, space);
    command.arguments.validate(arguments);
    return runChecked(command, space, arguments);
}

// Only the arguments are copied. The command and the space are held by reference, so both must
// outlive the returned task.
QCoro::Task<json> CommandRegistry::runChecked(const CommandSpec &command, CommandSpace &space, json arguments)
{
    // The arguments are the frame's own copy, so the decoded view stays valid across the command's suspensions.
    const CommandArguments decoded(arguments);
    if (!command.runTask)
        co_return runDecoded(command, space, decoded);
    // Named before it is awaited: GCC 12 destroys a temporary inside `co_await` twice.
    QCoro::Task<json> running = command.runTask(space, decoded);
    co_return co_await running;
}

json CommandRegistry::runDecoded(const CommandSpec &command, CommandSpace &space, const CommandArguments &decoded)
{
    if (!command.stepPolicy.recorded)
        return command.run(space, decoded);
    // A recorded command answers whether it added an entry to the undo stack, and that entry's label.
    SessionCoordinator &coordinator = space.coordinator();
    // If this id reads 7 before the run and 8 after it, the step counts as recorded and the label
    // comes from the last undo entry. If it still reads 7, "recorded" is false and no label is
    // added.
    const qint64 before = coordinator.history().nextCanvasUndoStepId();
    json result = command.run(space, decoded);
    // The keys below are added to the command's own result, which a JSON array, string or number
    // would not accept.
    Q_ASSERT(result.is_object());
    const bool recorded = coordinator.history().nextCanvasUndoStepId() != before;
    result["recorded"] = recorded;
    if (recorded)
        result["label"] = coordinator.history().canvasUndoStack().last().label.toStdString();
    return result;
}

void registerSpaceCommands(CommandRegistry &registry)
{
    // This order is the order `commands()` lists them in. Ids share one namespace across the
    // areas, so a clash between two of them ends the program on first use.
    registerSpaceAreaCommands(registry);
    registerSelectionCommands(registry);
    registerCardCommands(registry);
    registerGroupCommands(registry);
    registerGroupLayoutCommands(registry);
    registerBlockCommands(registry);
    registerAssociationCommands(registry);
    registerCanvasViewCommands(registry);
    registerCanvasZoomCommands(registry);
    registerCanvasActionCommands(registry);
    registerHistoryCommands(registry);
    registerWatchingCommands(registry);
    registerRelocationCommands(registry);
    registerOrganizeCommands(registry);
    registerUnderstandingCommands(registry);
    registerWorkspaceCommands(registry);
    registerAuditCommands(registry);
    registerTransferCommands(registry);
    registerShelfCommands(registry);
    registerSelectionMoveCommands(registry);
    registerNavigationCommands(registry);
    registerDockCommands(registry);
    registerGroupAICommands(registry);
    registerToolDockCommands(registry);
    registerAgentCommands(registry);
    registerCommandResultCommands(registry);
    registerMenuRouteCommands(registry);
}

const CommandRegistry &spaceCommandRegistry()
{
    // The language runs this initialiser once, even when threads race for it. As the registry is
    // const from then on, pointers from `find` stay valid while it lives.
    static const CommandRegistry registry = [] {
        CommandRegistry commands;
        registerSpaceCommands(commands);
        return commands;
    }();
    return registry;
}

} // namespace zelvo
