// The audit dock: opening and closing it, the preflight of a review, applying it and the result page's retry,
// rollback and undo.

#include "kit/apply/apply_engine.h"
#include "kit/commands/command_json.h"
#include "kit/commands/space_commands.h"
#include "kit/coordinator/core/canvas_step_table.h"
#include "kit/coordinator/audit/audit.h"
#include "kit/database/plan_record.h"

namespace zelvo {

using namespace command_json;

namespace {

// These commands take no arguments and name no canvas step. Opening reports a state, while
// dismissing and closing answer with noResult().
void registerAuditDockCommands(CommandRegistry &registry)
{
    registry.add({
        .id = "openAuditSession",
        .area = CommandArea::Space,
        .menuLabel = QStringLiteral("审阅并移动…"),
        .run = [](CommandSpace &space, const CommandArguments &) {
            // The answer is asked of the audit after the call, so "opened" tells whether a session
            // is active by then and not merely that the command ran.
            space.audit().openAuditSession();
            return json{{"opened", space.audit().auditSessionActive()}};
        },
    });
    registry.add({
        .id = "dismissPreflight",
        .area = CommandArea::Space,
        .run = [](CommandSpace &space, const CommandArguments &) {
            space.audit().dismissPreflight();
            return noResult();
        },
    });
    registry.add({
        .id = "closeAuditDock",
        .area = CommandArea::Space,
        .run = [](CommandSpace &space, const CommandArguments &) {
            space.audit().closeAuditDock();
            return noResult();
        },
    });
}

// Covers the work between opening a review and applying it: building the preflight, splitting file
// sets and choosing what happens on a conflict.
void registerPreflightCommands(CommandRegistry &registry)
{
    using T = ArgumentType;
    // A build publishes on a later turn; "wait" or the next apply sees it.
    registry.add({
        .id = "buildPreflight",
        .area = CommandArea::Space,
        .run = [](CommandSpace &space, const CommandArguments &) {
            // The order matters: the build is started, the space is given the chance to settle,
            // and then the loading flag is read. A true "loading" means the preflight is still
            // being built when the command returns.
            space.audit().buildPreflight(PlanBuilder::FSProbe::live());
            space.settle();
            return json{{"loading", space.audit().preflightLoading()}};
        },
    });
    registry.add({
        .id = "toggleFileSetSplit",
        .area = CommandArea::Space,
        .arguments = ArgumentSchema({requiredArgument("set", T::Text)}, R"({"set": "s1"})"),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            space.audit().toggleFileSetSplit(arguments.text("set"));
            return noResult();
        },
    });
    // The schema takes any text as the policy, since it sets no choices. The function does the
    // check, so a text such as "later" passes validation and is refused there.
    registry.add({
        .id = "setConflictPolicy",
        .area = CommandArea::Space,
        .arguments = ArgumentSchema({requiredArgument("ref", T::Text), requiredArgument("policy", T::Text)},
                                    R"({"ref": "r1", "policy": "skip"})"),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            const std::optional<PlanBuilder::ConflictPolicy> policy =
                PlanBuilder::conflictPolicyFromRawValue(arguments.text("policy"));
            // The dereference below relies on refuse() not returning. The accepted names are
            // written out by hand in this message, so they must be kept in step with
            // conflictPolicyFromRawValue.
            if (!policy)
                arguments.refuse("policy", QStringLiteral("must be \"appendIndex\", \"skip\" or \"overwrite\""));
            // The policy comes first and the file reference second, the reverse of the order in
            // the schema.
            space.audit().setConflictPolicy(*policy, arguments.text("ref"));
            return noResult();
        },
    });
}

// Each function here is a coroutine that takes the space and the arguments by reference, and a
// coroutine frame does not keep such objects alive. As written, none of them touches either after
// its co_await; code added after that point would depend on the caller keeping both alive.
void registerApplyCommands(CommandRegistry &registry)
{
    using T = ArgumentType;
    // The apply engine works on the coordinator's runner; these run as tasks (a script waits for them). Each refuses
    // by doing nothing when there is nothing to apply or the engine is busy.
    registry.add({
        .id = "applyPreflight",
        .area = CommandArea::Space,
        .arguments = ArgumentSchema({optionalArgument("groups", T::Ids)}, R"({"groups": ["g1"]})"),
        .step = CanvasStep::WriteDestinationFacts,
        .runTask = [](CommandSpace &space, const CommandArguments &arguments) -> QCoro::Task<json> {
            // Absent and empty are kept apart: without "groups" the optional stays unset, while
            // {"groups": []} passes on a set that holds nothing.
            std::optional<QSet<QString>> groups;
            if (arguments.contains("groups"))
                groups = arguments.idSet("groups");
            QCoro::Task<std::optional<ApplyEngine::ExecutionReport>> running =
                space.audit().applyPreflight(groups);
            // The report is optional, and executionReport turns either case into the JSON answer.
            co_return executionReport(co_await running);
        },
    });
    // The group plan at once, without a review: what scripts and tools use.
    registry.add({
        .id = "buildDraft",
        .area = CommandArea::Space,
        .runTask = [](CommandSpace &space, const CommandArguments &) -> QCoro::Task<json> {
            QCoro::Task<PlanBuilder::Draft> building = space.audit().buildDraft();
            const PlanBuilder::Draft draft = co_await building;
            // Blocked items stay in the list and carry a flag, so a caller has to look at
            // "blocked" before counting on a move. Skipped items and those already in place are
            // given as numbers: three items and two skipped ones yield three entries and
            // "skipped": 2.
            json items = json::array();
            for (const PlanBuilder::DraftItem &item : draft.items) {
                items.push_back(json{{"fileRefId", item.fileRefId.toStdString()},
                                     {"fromPath", item.fromPath.toStdString()},
                                     {"toPath", item.toPath.toStdString()},
                                     {"blocked", item.blocked()}});
            }
            co_return json{{"items", items},
                           {"skipped", draft.skippedItems.size()},
                           {"alreadyAtDestination", draft.alreadyAtDestinationItems.size()},
                           {"ungroupedCount", draft.ungroupedCount}};
        },
    });
    registry.add({
        .id = "apply",
        .area = CommandArea::Space,
        .arguments = ArgumentSchema({optionalArgument("groups", T::Ids), optionalArgument("export", T::Boolean)},
                                    R"({"groups": ["g1"], "export": false})"),
        .runTask = [](CommandSpace &space, const CommandArguments &arguments) -> QCoro::Task<json> {
            // Makes the same distinction as applyPreflight: leaving out "groups" is not the same
            // as giving an empty list.
            std::optional<QSet<QString>> groups;
            if (arguments.contains("groups"))
                groups = arguments.idSet("groups");
            // The call and both argument reads happen before the coroutine first waits.
            QCoro::Task<std::optional<ApplyEngine::ExecutionReport>> running =
                space.audit().apply(groups, arguments.boolean("export"));
            co_return executionReport(co_await running);
        },
    });
    registry.add({
        .id = "retryAuditFailed",
        .area = CommandArea::Space,
        .runTask = [](CommandSpace &space, const CommandArguments &) -> QCoro::Task<json> {
            // The task yields no value, so a script learns that the retry has ended but not how it
            // went.
            QCoro::Task<void> running = space.audit().retryAuditFailed();
            co_await running;
            co_return noResult();
        },
    });
    registry.add({
        .id = "rollbackAudit",
        .area = CommandArea::Space,
        .runTask = [](CommandSpace &space, const CommandArguments &) -> QCoro::Task<json> {
            // Like the retry, this waits for the end and has no report to hand on.
            QCoro::Task<void> running = space.audit().rollbackAudit();
            co_await running;
            co_return noResult();
        },
    });
    registry.add({
        .id = "undoAudit",
        .area = CommandArea::Space,
        .runTask = [](CommandSpace &space, const CommandArguments &) -> QCoro::Task<json> {
            // This undo yields an execution report, unlike undoAuditFromResult below, whose task
            // gives no value.
            QCoro::Task<std::optional<ApplyEngine::ExecutionReport>> running = space.audit().undoAudit();
            co_return executionReport(co_await running);
        },
    });
    registry.add({
        .id = "undoAuditFromResult",
        .area = CommandArea::Space,
        .runTask = [](CommandSpace &space, const CommandArguments &) -> QCoro::Task<json> {
            // Awaited so that a script continues after the undo has ended, even though there is
            // nothing to return.
            QCoro::Task<void> running = space.audit().undoAuditFromResult();
            co_await running;
            co_return noResult();
        },
    });
}

} // namespace

// The one entry point visible outside the file. The helpers sit in an unnamed namespace, so a new
// one has to be called here or its commands are not registered.
void registerAuditCommands(CommandRegistry &registry)
{
    registerAuditDockCommands(registry);
    registerPreflightCommands(registry);
    registerApplyCommands(registry);
}

} // namespace zelvo
