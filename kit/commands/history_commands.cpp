// The canvas history (undo, redo, jumps, the rows of the operation history) and the space's applied plans.

#include "kit/apply/apply_engine.h"
#include "kit/commands/command_json.h"
#include "kit/commands/space_commands.h"
#include "kit/history/operation_history_projection.h"
#include "kit/coordinator/audit/audit.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/database/plan_record.h"

namespace zelvo {

using namespace command_json;

namespace {

/// Undo, redo and jumps go through the restore queue as the canvas view's actions do; the answer waits for it.
json historyCursorResult(CommandSpace &space, bool accepted)
{
    // The wait is bounded: each round fires the due timers and then settles the space, and the
    // loop ends as soon as no restore task is left. If one is still there after 200 rounds, the
    // answer goes out anyway with the cursor as it stands then.
    for (int round = 0; round < 200 && space.history().historyRestoreTask(); ++round) {
        space.fireDueTimers();
        space.settle();
    }
    // The cursor, entry count and hint are read after the wait, so they describe the restored
    // state. The accepted flag was worked out by the caller before the wait and passes through
    // unchanged: it says the request was taken, not that the restore finished.
    return json{{"accepted", accepted},
                {"cursor", space.history().canvasTimelineCursor()},
                {"entries", space.history().canvasUndoStack().size()},
                {"hint", optionalText(space.canvasUndoHint())}};
}

// Only reads, with no wait for a running restore. Here "entries" is the array of rows, while in
// historyCursorResult the same key holds a plain count.
json historyRows(const CommandSpace &space)
{
    // Starts as an explicit array so that an empty history prints [] and not null.
    json rows = json::array();
    for (const OperationHistoryEntry &entry : space.operationHistory().entries) {
        json row{{"performedAt", text(entry.performedAt.toString(Qt::ISODateWithMs))},
                 {"isCurrent", entry.isCurrent},
                 {"isRedoable", entry.isRedoable}};
        // The source is a variant, and the kind decides which further keys a row has. Canvas steps
        // carry id, label, operation and canvasIndex, landed steps only an id. Whatever is neither
        // falls through to "baseline" without an id, so a new alternative needs its own branch
        // here.
        if (const auto *canvas = std::get_if<CanvasTimelineStep>(&entry.source.value)) {
            row["kind"] = "canvas";
            row["id"] = canvas->id;
            row["label"] = text(canvas->label);
            row["operation"] = text(canvasOperationKindRawValue(canvas->kind));
            // The key stays in every canvas row: an entry without an index gets null.
            row["canvasIndex"] = entry.canvasIndex ? json(*entry.canvasIndex) : json();
        } else if (const auto *landed = std::get_if<LandedTimelineStep>(&entry.source.value)) {
            row["kind"] = "landed";
            row["id"] = landed->id;
        } else {
            row["kind"] = "baseline";
        }
        rows.push_back(row);
    }
    return json{{"entries", rows}, {"cursor", space.history().canvasTimelineCursor()}};
}

/// The plan a row of the operation history names; none: the newest one the operation applies to.
ArgumentSchema planArgument()
{
    return ArgumentSchema({optionalArgument("plan", ArgumentType::Text)}, R"({"plan": "P1"})");
}

// Keeps an omitted plan apart from a given one. An empty text still counts as named, because only
// the presence of the argument is tested.
std::optional<QString> namedPlan(const CommandArguments &arguments)
{
    return arguments.contains("plan") ? std::optional(arguments.text("plan")) : std::nullopt;
}

} // namespace

// Commands that answer at once are registered with run, those that await the apply engine with
// runTask. The space is passed by reference and undo uses it again after its await, so it has to
// outlive the running task.
void registerHistoryCommands(CommandRegistry &registry)
{
    using T = ArgumentType;
    // Undo takes back the newest action in effect, a canvas step or an applied plan (which runs as a task).
    registry.add({
        .id = "undo",
        .area = CommandArea::History,
        .runTask = [](CommandSpace &space, const CommandArguments &) -> QCoro::Task<json> {
            // Three outcomes follow: no plan on top means a canvas undo, a plan that cannot be
            // undone now means a refusal, and otherwise the plan is undone and awaited.
            const std::optional<Audit::PlanUndo> plan = space.audit().planForUndo();
            if (!plan)
                co_return historyCursorResult(space, space.history().canvasViewUndoCanvasMutation());
            // Refuses here and does not fall back to a canvas undo, which would take back an older
            // step while the newer plan stays in effect.
            if (!space.audit().canUndoPlanNow())
                co_return historyCursorResult(space, false);
            QCoro::Task<std::optional<ApplyEngine::ExecutionReport>> running = space.audit().undoApplied(plan->planId);
            const std::optional<ApplyEngine::ExecutionReport> report = co_await running;
            // Any report counts as accepted, whatever it lists; only a missing one gives false.
            // The update below merges the report's keys into the same object, and on an equal key
            // the report's value wins.
            json result = historyCursorResult(space, report.has_value());
            result.update(executionReport(report));
            co_return result;
        },
    });
    registry.add({
        .id = "redo",
        .area = CommandArea::History,
        .run = [](CommandSpace &space, const CommandArguments &) {
            // Redo has no plan branch, unlike undo: it only moves along the canvas steps.
            return historyCursorResult(space, space.history().canvasViewRedoCanvasMutation());
        },
    });
    registry.add({
        .id = "jump",
        .area = CommandArea::History,
        .arguments = ArgumentSchema({requiredArgument("position", T::Integer).atLeast(0)}, R"({"position": 0})"),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // Position 0 is the starting point; position n the state after the n-th entry.
            const qint64 position = arguments.integer("position");
            // Has to be worked out before the scrub is requested, because it compares with the
            // cursor requested so far. With 3 entries, positions 0 to 3 are in range and 4 is not;
            // asking for the position already requested also gives false.
            const bool queued = position <= space.history().canvasUndoStack().size()
                && position != space.history().requestedHistoryCursor();
            // The scrub takes a zero-based entry index, so position 3 becomes index 2, and
            // position 0 becomes no index at all. The request is made even when queued is false;
            // the flag only shapes the answer.
            space.history().requestCanvasTimelineScrub(position == 0 ? std::nullopt
                                                                           : std::optional<qint64>(position - 1));
            // The pending targets are looked at while the argument is evaluated, before
            // historyCursorResult starts its wait. Checked after the wait, the queue could already
            // be empty and an accepted jump would read as refused.
            return historyCursorResult(space, queued && !space.history().pendingHistoryTargets().isEmpty());
        },
    });
    registry.add({
        .id = "history",
        .area = CommandArea::History,
        .run = [](CommandSpace &space, const CommandArguments &) { return historyRows(space); },
    });
    // The apply engine works on the coordinator's runner; these run as tasks (a script waits for them).
    registry.add({
        .id = "undoApply",
        .area = CommandArea::History,
        .arguments = planArgument(),
        .runTask = [](CommandSpace &space, const CommandArguments &arguments) -> QCoro::Task<json> {
            // Unlike undo, this does not ask canUndoPlanNow first and answers with the report
            // alone, without cursor or hint. Both arms give the same task type, so a single await
            // serves the named and the unnamed case.
            QCoro::Task<std::optional<ApplyEngine::ExecutionReport>> running =
                namedPlan(arguments) ? space.audit().undoApplied(*namedPlan(arguments))
                                        : space.audit().undoLastApply();
            co_return executionReport(co_await running);
        },
    });
    registry.add({
        .id = "retry",
        .area = CommandArea::History,
        .arguments = planArgument(),
        .runTask = [](CommandSpace &space, const CommandArguments &arguments) -> QCoro::Task<json> {
            // A named plan is retried by its id; without one, retryFailed is left to choose what
            // to run again.
            QCoro::Task<std::optional<ApplyEngine::ExecutionReport>> running =
                namedPlan(arguments) ? space.audit().retryPlan(*namedPlan(arguments))
                                        : space.audit().retryFailed();
            co_return executionReport(co_await running);
        },
    });
    registry.add({
        .id = "rollback",
        .area = CommandArea::History,
        .arguments = planArgument(),
        .runTask = [](CommandSpace &space, const CommandArguments &arguments) -> QCoro::Task<json> {
            // Same split as in retry: the id goes to rollbackPlan, and no id goes to the plain
            // rollback.
            QCoro::Task<std::optional<ApplyEngine::ExecutionReport>> running =
                namedPlan(arguments) ? space.audit().rollbackPlan(*namedPlan(arguments))
                                        : space.audit().rollback();
            co_return executionReport(co_await running);
        },
    });
}

} // namespace zelvo
