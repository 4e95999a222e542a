// `kitctl plan …`: the plans of a space and their items, and trash, move, retry, rollback, undo and start-up
// recovery through the apply engine, on a database file and the real disk.

#include "tools/kitctl/kitctl.h"

#include "kit/apply/apply_engine.h"
#include "kit/database/card_record.h"
#include "kit/database/database.h"
#include "kit/database/database_error.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/stored_date.h"
#include "kit/fileops/safe_file_operations.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/planner/plan_builder.h"
#include "kit/store/session_store.h"
#include "kit/store/store_error.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <functional>
#include <map>
#include <optional>

namespace zelvo::kitctl {

namespace {

using nlohmann::json;

const char *const kUsage =
    "usage: kitctl plan <subcommand> ... --db FILE\n\n"
    "subcommands:\n"
    "  list SPACE_ID --db FILE                 the plans of a space, oldest first\n"
    "  items PLAN_ID --db FILE                 the items of a plan in run order\n"
    "  trash SPACE_ID CARD_ID... --db FILE     moves the cards' files to the Trash\n"
    "  move SPACE_ID DIR CARD_ID... --db FILE  moves the cards' files into DIR\n"
    "  retry PLAN_ID --db FILE                 runs the failed and pending items of a partial plan again\n"
    "  rollback PLAN_ID --db FILE              puts back what a plan did\n"
    "  undo PLAN_ID --db FILE                  undoes an applied plan through a new plan\n"
    "  recover --db FILE                       start-up recovery of runs that were cut short\n";

/// Raised for a malformed command line; reported as a usage error.
struct UsageError
{
    QString message;
};

struct Arguments
{
    QString database;
    QStringList positional;
};

Arguments parse(const QStringList &args, qsizetype minimum, qsizetype maximum, const char *usage)
{
    Arguments parsed;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (arg == QLatin1String("--db")) {
            if (i + 1 >= args.size())
                throw UsageError{QStringLiteral("missing value for --db")};
            parsed.database = args.at(++i);
        } else if (arg.startsWith(QLatin1String("--"))) {
            throw UsageError{QStringLiteral("unknown option: %1").arg(arg)};
        } else {
            parsed.positional.append(arg);
        }
    }
    if (parsed.database.isEmpty())
        throw UsageError{QStringLiteral("missing --db FILE")};
    if (parsed.positional.size() < minimum || (maximum >= 0 && parsed.positional.size() > maximum))
        throw UsageError{QString::fromLatin1(usage)};
    return parsed;
}

/// Opens an existing, fully migrated database. Plans only make sense over spaces that already exist, so a missing
/// file is an error rather than a new empty database.
std::shared_ptr<DatabaseQueue> openDatabase(const QString &path)
{
    if (!QFileInfo::exists(path))
        throw UsageError{QStringLiteral("no database file: %1").arg(path)};
    auto queue = DatabaseQueue::open(path);
    const DatabaseMigrator migrator = DatabaseManager::migrator();
    if (!queue->read([&](Database &db) { return migrator.hasCompletedMigrations(db); }))
        throw UsageError{QStringLiteral("database is not fully migrated (see kitctl db migrate): %1").arg(path)};
    return queue;
}

std::string text(const QString &value)
{
    return value.toStdString();
}

json optionalText(const std::optional<QString> &value)
{
    return value ? json(value->toStdString()) : json(nullptr);
}

json planJson(const PlanRecord &plan)
{
    return json{{"id", text(plan.id)},
                {"sessionId", text(plan.sessionId)},
                {"kind", text(planKindRawValue(plan.kind))},
                {"status", text(planStatusRawValue(plan.status))},
                {"createdAt", text(formatStoredDate(plan.createdAt))}};
}

json itemJson(const PlanItemRecord &item)
{
    json createdDirs = nullptr;
    if (item.createdDirs) {
        createdDirs = json::array();
        for (const QString &dir : *item.createdDirs)
            createdDirs.push_back(text(dir));
    }
    return json{{"id", text(item.id)},
                {"planId", text(item.planId)},
                {"fileRefId", text(item.fileRefId)},
                {"op", text(planItemOpRawValue(item.op))},
                {"fromPath", text(item.fromPath)},
                {"toPath", text(item.toPath)},
                {"status", text(planItemStatusRawValue(item.status))},
                {"error", optionalText(item.error)},
                {"executedAt", item.executedAt ? json(text(formatStoredDate(*item.executedAt))) : json(nullptr)},
                {"overwrite", item.overwrite},
                {"trashedPath", optionalText(item.trashedPath)},
                {"createdDirs", createdDirs}};
}

json reportJson(const ApplyEngine::ExecutionReport &report)
{
    return json{{"planId", text(report.planId)},
                {"done", report.done},
                {"failed", report.failed},
                {"pending", report.pending},
                {"status", text(planStatusRawValue(report.finalStatus))}};
}

/// The report of a run together with the plan's items as they ended, so a reader sees every item's outcome.
int printRun(const ApplyEngine &engine, const ApplyEngine::ExecutionReport &report)
{
    json items = json::array();
    for (const PlanItemRecord &item : engine.items(report.planId))
        items.push_back(itemJson(item));
    printLine(json{{"report", reportJson(report)}, {"items", items}}.dump());
    return 0;
}

ApplyEngine makeEngine(const std::shared_ptr<DatabaseQueue> &queue)
{
    return ApplyEngine(queue, std::make_shared<SafeFileOperations>(FileSystem::posix()));
}

/// The space of a plan, read before a run so the space can be marked as applying around it.
QString sessionOfPlan(DatabaseQueue &queue, const QString &planId)
{
    const std::optional<PlanRecord> plan = queue.read([&](Database &db) { return PlanRecord::fetchOne(db, planId); });
    if (!plan)
        throw ApplyEngine::EngineError::planNotFound(planId);
    return plan->sessionId;
}

/// Marks the space as applying for the length of a run, as the application does, so a run cut short is found by
/// start-up recovery and no second run starts on the same space meanwhile.
ApplyEngine::ExecutionReport whileApplying(const std::shared_ptr<DatabaseQueue> &queue, const QString &sessionId,
                                           const std::function<ApplyEngine::ExecutionReport()> &run)
{
    SessionStore store(queue);
    store.beginApplying(sessionId);
    try {
        ApplyEngine::ExecutionReport report = run();
        store.endApplying(sessionId);
        return report;
    } catch (...) {
        store.endApplying(sessionId);
        throw;
    }
}

/// The cards named on the command line and their file references; every card must belong to the space.
void loadCards(DatabaseQueue &queue, const QString &sessionId, const QStringList &cardIds,
               std::vector<CardRecord> *cards, std::vector<FileRefRecord> *refs)
{
    queue.read([&](Database &db) {
        for (const QString &cardId : cardIds) {
            const std::optional<CardRecord> card = CardRecord::fetchOne(db, cardId);
            if (!card)
                throw SessionStore::StoreError::cardNotFound(cardId);
            if (card->sessionId != sessionId)
                throw SessionStore::StoreError::sessionMismatch(sessionId, card->sessionId);
            cards->push_back(*card);
            const std::optional<FileRefRecord> ref = FileRefRecord::fetchOne(db, card->fileRefId);
            if (!ref)
                throw SessionStore::StoreError::refNotFound(card->fileRefId);
            refs->push_back(*ref);
        }
    });
}

int freezeAndRun(const std::shared_ptr<DatabaseQueue> &queue, const QString &sessionId, const PlanBuilder::Draft &draft)
{
    ApplyEngine engine = makeEngine(queue);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const ApplyEngine::ExecutionReport report = whileApplying(queue, sessionId, [&] {
        const PlanRecord plan = engine.freeze(draft, sessionId, PlanRecord::Kind::Apply, now);
        return engine.execute(plan.id, std::nullopt, 0, now);
    });
    return printRun(engine, report);
}

int list(const QStringList &args)
{
    const Arguments arguments = parse(args, 1, 1, "usage: kitctl plan list SPACE_ID --db FILE");
    const ApplyEngine engine = makeEngine(openDatabase(arguments.database));
    json plans = json::array();
    for (const PlanRecord &plan : engine.plans(arguments.positional.at(0)))
        plans.push_back(planJson(plan));
    printLine(plans.dump());
    return 0;
}

int items(const QStringList &args)
{
    const Arguments arguments = parse(args, 1, 1, "usage: kitctl plan items PLAN_ID --db FILE");
    const auto queue = openDatabase(arguments.database);
    const QString &planId = arguments.positional.at(0);
    sessionOfPlan(*queue, planId); // an unknown plan is an error, not an empty list
    json items = json::array();
    for (const PlanItemRecord &item : makeEngine(queue).items(planId))
        items.push_back(itemJson(item));
    printLine(items.dump());
    return 0;
}

int trash(const QStringList &args)
{
    const Arguments arguments = parse(args, 2, -1, "usage: kitctl plan trash SPACE_ID CARD_ID... --db FILE");
    const auto queue = openDatabase(arguments.database);
    const QString &sessionId = arguments.positional.at(0);
    std::vector<CardRecord> cards;
    std::vector<FileRefRecord> refs;
    loadCards(*queue, sessionId, arguments.positional.mid(1), &cards, &refs);
    return freezeAndRun(queue, sessionId, PlanBuilder::buildTrash(cards, refs, PlanBuilder::FSProbe::live()));
}

int move(const QStringList &args)
{
    const Arguments arguments = parse(args, 3, -1, "usage: kitctl plan move SPACE_ID DIR CARD_ID... --db FILE");
    const auto queue = openDatabase(arguments.database);
    const QString &sessionId = arguments.positional.at(0);
    const QString directory = QDir::cleanPath(QFileInfo(arguments.positional.at(1)).absoluteFilePath());
    std::vector<CardRecord> cards;
    std::vector<FileRefRecord> refs;
    loadCards(*queue, sessionId, arguments.positional.mid(2), &cards, &refs);
    return freezeAndRun(queue, sessionId,
                        PlanBuilder::buildMoveToDirectory(cards, refs, PlanBuilder::FSProbe::live(), directory, {}));
}

/// retry, rollback and undo: one engine operation on a plan, with its space marked as applying meanwhile.
int onPlan(const QStringList &args, const char *usage,
           const std::function<ApplyEngine::ExecutionReport(ApplyEngine &, const QString &, const QDateTime &)> &op)
{
    const Arguments arguments = parse(args, 1, 1, usage);
    const auto queue = openDatabase(arguments.database);
    const QString &planId = arguments.positional.at(0);
    ApplyEngine engine = makeEngine(queue);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const ApplyEngine::ExecutionReport report
        = whileApplying(queue, sessionOfPlan(*queue, planId), [&] { return op(engine, planId, now); });
    return printRun(engine, report);
}

int retry(const QStringList &args)
{
    return onPlan(args, "usage: kitctl plan retry PLAN_ID --db FILE",
                  [](ApplyEngine &engine, const QString &planId, const QDateTime &now) {
                      return engine.retryFailed(planId, 0, now);
                  });
}

int rollback(const QStringList &args)
{
    return onPlan(args, "usage: kitctl plan rollback PLAN_ID --db FILE",
                  [](ApplyEngine &engine, const QString &planId, const QDateTime &now) {
                      return engine.rollback(planId, now);
                  });
}

int undo(const QStringList &args)
{
    return onPlan(args, "usage: kitctl plan undo PLAN_ID --db FILE",
                  [](ApplyEngine &engine, const QString &planId, const QDateTime &now) {
                      return engine.undo(planId, now);
                  });
}

int recover(const QStringList &args)
{
    const Arguments arguments = parse(args, 0, 0, "usage: kitctl plan recover --db FILE");
    ApplyEngine engine = makeEngine(openDatabase(arguments.database));
    const ApplyEngine::RecoveryReport recovery = engine.recoverInterruptedRuns(QDateTime::currentDateTimeUtc());
    json sessions = json::array();
    for (const QString &id : recovery.reactivatedSessionIds)
        sessions.push_back(text(id));
    json plans = json::array();
    for (const ApplyEngine::ExecutionReport &report : recovery.closedPlans)
        plans.push_back(reportJson(report));
    printLine(json{{"reactivatedSessionIds", sessions}, {"closedPlans", plans}}.dump());
    return 0;
}

const char *engineCaseName(ApplyEngine::EngineError::Case errorCase)
{
    switch (errorCase) {
    case ApplyEngine::EngineError::Case::DraftBlocked:
        return "draftBlocked";
    case ApplyEngine::EngineError::Case::PlanNotFound:
        return "planNotFound";
    case ApplyEngine::EngineError::Case::PlanNotInExpectedStatus:
        return "planNotInExpectedStatus";
    case ApplyEngine::EngineError::Case::SessionNotFound:
        return "sessionNotFound";
    case ApplyEngine::EngineError::Case::RefNotInSession:
        return "refNotInSession";
    case ApplyEngine::EngineError::Case::EmptyDraft:
        return "emptyDraft";
    case ApplyEngine::EngineError::Case::AlreadyUndone:
        return "alreadyUndone";
    }
    return "other";
}

int failWithEngineError(const ApplyEngine::EngineError &error)
{
    json detail = {{"kind", "engine"}, {"case", engineCaseName(error.errorCase())}, {"message", error.what()}};
    if (!error.id().isEmpty())
        detail["id"] = text(error.id());
    if (!error.sessionId().isEmpty()) {
        const bool namesUndoPlan = error.errorCase() == ApplyEngine::EngineError::Case::AlreadyUndone;
        detail[namesUndoPlan ? "undoPlanId" : "sessionId"] = text(error.sessionId());
    }
    if (error.errorCase() == ApplyEngine::EngineError::Case::DraftBlocked)
        detail["count"] = error.count();
    if (error.actualStatus())
        detail["actual"] = text(planStatusRawValue(*error.actualStatus()));
    std::fprintf(stderr, "%s\n", json{{"error", detail}}.dump().c_str());
    return 1;
}

int failWithStoreError(const SessionStore::StoreError &error)
{
    json detail = {{"kind", "store"},
                   {"case", text(SessionStore::StoreError::caseName(error.errorCase()))},
                   {"message", text(error.description())}};
    std::fprintf(stderr, "%s\n", json{{"error", detail}}.dump().c_str());
    return 1;
}

int dispatch(const QStringList &args)
{
    static const std::map<QString, std::function<int(const QStringList &)>> subcommands = {
        {QStringLiteral("list"), list},         {QStringLiteral("items"), items},
        {QStringLiteral("trash"), trash},       {QStringLiteral("move"), move},
        {QStringLiteral("retry"), retry},       {QStringLiteral("rollback"), rollback},
        {QStringLiteral("undo"), undo},         {QStringLiteral("recover"), recover},
    };
    if (args.isEmpty()) {
        std::fputs(kUsage, stderr);
        return failWith(QStringLiteral("missing plan subcommand"), QStringLiteral("usage"));
    }
    const auto it = subcommands.find(args.first());
    if (it == subcommands.end()) {
        std::fputs(kUsage, stderr);
        return failWith(QStringLiteral("unknown plan subcommand: %1").arg(args.first()), QStringLiteral("usage"));
    }
    try {
        return it->second(args.mid(1));
    } catch (const UsageError &error) {
        return failWith(error.message, QStringLiteral("usage"));
    } catch (const ApplyEngine::EngineError &error) {
        return failWithEngineError(error);
    } catch (const SessionStore::StoreError &error) {
        return failWithStoreError(error);
    } catch (const FileRefStore::StoreError &error) {
        return failWith(QString::fromUtf8(error.what()), QStringLiteral("fileRefs"));
    } catch (const DatabaseError &error) {
        return failWith(error.description(), QStringLiteral("database"));
    } catch (const RowDecodingError &error) {
        return failWith(error.description(), QStringLiteral("database"));
    }
}

const Registrar planCommand({"plan", "lists plans and items; trashes, moves, retries, rolls back, undoes, recovers",
                             dispatch});

} // namespace

} // namespace zelvo::kitctl
