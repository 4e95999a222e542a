// `kitctl plan …`: the plans of a space and their items, and trash, move, retry, rollback, undo and start-up
// recovery through the apply engine, on a database file and the real disk.

#include "tools/kitctl/kitctl.h"

#include "tools/kitctl/blocked_items.h"
#include "tools/kitctl/heap_ahead.h"
#include "tools/kitctl/phase_timings.h"
#include "tools/kitctl/plan_item_json.h"

#include "kit/apply/apply_engine.h"
#include "kit/base/clock.h"
#include "kit/base/log.h"
#include "kit/database/card_record.h"
#include "kit/database/database.h"
#include "kit/database/database_error.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/stored_date.h"
#include "kit/fileops/safe_file_operations.h"
#include "kit/fileref/own_file_operations.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/planner/plan_builder.h"
#include "kit/store/session_store.h"
#include "kit/store/store_error.h"

#include <QAnyStringView>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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

/// The command line of a plan subcommand: positional arguments and `--db FILE` of an existing database.
CommandSpec planSpec(const char *usage, qsizetype minimum, qsizetype maximum)
{
    return CommandSpec{QString::fromLatin1(usage), {}, {}, minimum, maximum, DatabaseUse::Existing};
}

QDateTime now()
{
    return Clock::system()->now();
}

std::string text(const QString &value)
{
    return value.toStdString();
}

json planJson(const PlanRecord &plan)
{
    return json{{"id", text(plan.id)},
                {"sessionId", text(plan.sessionId)},
                {"kind", text(planKindRawValue(plan.kind))},
                {"status", text(planStatusRawValue(plan.status))},
                {"createdAt", text(formatStoredDate(plan.createdAt))}};
}

json reportJson(const ApplyEngine::ExecutionReport &report)
{
    return json{{"planId", text(report.planId)},
                {"done", report.done},
                {"failed", report.failed},
                {"pending", report.pending},
                {"status", text(planStatusRawValue(report.finalStatus))}};
}

/// The report of a run together with the plan's items as they ended, so a reader sees every item's outcome. A run
/// that left items failed or pending exits with `kExitIncompletePlan`, so a script does not take it for success.
int printRun(ApplyEngine &engine, const ApplyEngine::ExecutionReport &report)
{
    // The items as the run left them, equal to their rows; read again only when the run did not keep them (it
    // stopped early, or wrote an item from another's turn).
    std::optional<std::vector<PlanItemRecord>> kept = engine.takeRanItems(report.planId);
    const std::vector<PlanItemRecord> items = kept ? std::move(*kept) : engine.items(report.planId);
    endPhase(kept ? "kept items" : "read items");
    // Written as it goes, one item at a time, in the form (and key order) of the whole object's `dump()`; handed to
    // standard output a piece at a time, so a report of many thousand items reuses one buffer instead of growing a
    // string of megabytes (fresh memory costs more to touch than the text costs to write).
    constexpr std::size_t piece = 64 * 1024;
    std::string line = "{\"items\":[";
    line.reserve(piece + 4096);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            line += ',';
        appendPlanItemJson(line, items[i]);
        if (line.size() >= piece) {
            std::fwrite(line.data(), 1, line.size(), stdout);
            line.clear();
        }
    }
    line += "],\"report\":";
    line += reportJson(report).dump();
    line += '}';
    printLine(line);
    endPhase("report");
    const bool complete = report.failed == 0 && report.pending == 0
        && (report.finalStatus == PlanRecord::Status::Applied || report.finalStatus == PlanRecord::Status::RolledBack);
    return complete ? kExitSuccess : kExitIncompletePlan;
}

ApplyEngine makeEngine(const std::shared_ptr<DatabaseQueue> &queue)
{
    const std::shared_ptr<Clock> clock = Clock::system();
    // No folder watcher runs in kitctl's process to read a record of the engine's own operations.
    return ApplyEngine(queue, std::make_shared<SafeFileOperations>(FileSystem::posix(), clock), clock,
                       OwnFileOperations::unread());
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
        // The run's own error is what the user must see; the space is made active again on the way out.
        store.endApplying(sessionId);
        throw;
    }
}

/// `ids[from, to)` as the text of a JSON array of strings.
std::string planCardIdsJson(const QStringList &ids, qsizetype from, qsizetype to)
{
    std::string text = "[";
    text.reserve(std::size_t(to - from) * 40 + 2);
    for (qsizetype index = from; index < to; ++index) {
        if (text.size() > 1)
            text += ',';
        text += '"';
        for (const char c : ids.at(index).toStdString()) {
            if (c == '"' || c == '\\') {
                text += '\\';
                text += c;
            } else if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(static_cast<unsigned char>(c)));
                text += escaped;
            } else {
                text += c;
            }
        }
        text += '"';
    }
    text += ']';
    return text;
}

/// A text column of a loaded card; NULL is refused as a record's required column is.
QString planCardText(sqlite3_stmt *statement, int column, const char *name)
{
    if (sqlite3_column_type(statement, column) == SQLITE_NULL)
        throw RowDecodingError(QString::fromLatin1(name), QStringLiteral("NULL where a value is required"));
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
}

/// The cards of a stretch of the list named on the command line, as read: the usable ones with their places in
/// the whole list, and the first place in it that cannot be used, with why.
struct CardPart
{
    std::vector<CardRecord> cards;
    std::vector<FileRefRecord> refs;
    std::vector<std::size_t> positions;
    std::size_t refusedAt = std::numeric_limits<std::size_t>::max();
    std::exception_ptr refusal;
    /// What stopped the reading itself (a database or decoding error).
    std::exception_ptr failure;
    /// Its own connection could not be opened: the part is still to be read, on the command's connection.
    bool unread = false;
};

/// Reads the cards `cardIds[from, to)` into `part`. One statement whatever their number: the ids go in as one JSON
/// array, and the columns are read by position straight from the statement. The trash and move planners read a
/// card's id, space and reference and a reference's id, place and status, so only those columns are read; the
/// records' other fields keep their defaults.
void readCardPart(DatabaseQueue &queue, const QString &sessionId, const QStringList &cardIds, qsizetype from,
                  qsizetype to, CardPart *part)
{
    const std::string ids = planCardIdsJson(cardIds, from, to);
    const std::size_t count = std::size_t(to - from);
    part->cards.reserve(count);
    part->refs.reserve(count);
    part->positions.reserve(count);
    const auto refuse = [&](std::size_t position, auto error) {
        if (position < part->refusedAt) {
            part->refusedAt = position;
            part->refusal = std::make_exception_ptr(std::move(error));
        }
    };
    // One row per id, a card or reference that does not exist reading as NULL.
    queue.read([&](Database &db) {
        const QString sql = QStringLiteral("SELECT j.key, c.id, c.session_id, c.file_ref_id, f.id, f.current_path, "
                                           "f.status FROM json_each(?) AS j LEFT JOIN cards AS c ON c.id = j.value "
                                           "LEFT JOIN file_refs AS f ON f.id = c.file_ref_id");
        db.withStatement(sql, [&](sqlite3_stmt *statement) {
            sqlite3 *handle = db.handle();
            if (sqlite3_bind_text(statement, 1, ids.data(), int(ids.size()), SQLITE_STATIC) != SQLITE_OK)
                throw DatabaseError(sqlite3_extended_errcode(handle), QString::fromUtf8(sqlite3_errmsg(handle)), sql);
            int step = SQLITE_ROW;
            while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
                const sqlite3_int64 key = sqlite3_column_int64(statement, 0);
                if (key < 0 || std::size_t(key) >= count)
                    throw RowDecodingError(QStringLiteral("key"), QStringLiteral("a position outside the list"));
                const std::size_t position = std::size_t(from) + std::size_t(key);
                if (position > part->refusedAt)
                    continue;
                if (sqlite3_column_type(statement, 1) == SQLITE_NULL) {
                    refuse(position, SessionStore::StoreError::cardNotFound(cardIds.at(qsizetype(position))));
                    continue;
                }
                const auto *cardSession = reinterpret_cast<const char *>(sqlite3_column_text(statement, 2));
                const QUtf8StringView cardSessionText(cardSession, sqlite3_column_bytes(statement, 2));
                if (!cardSession || !QAnyStringView::equal(cardSessionText, sessionId)) {
                    const QString other = planCardText(statement, 2, "card_session_id");
                    refuse(position, SessionStore::StoreError::sessionMismatch(sessionId, other));
                    continue;
                }
                if (sqlite3_column_type(statement, 4) == SQLITE_NULL) {
                    refuse(position, SessionStore::StoreError::refNotFound(planCardText(statement, 3, "card_file_ref_id")));
                    continue;
                }
                CardRecord &card = part->cards.emplace_back();
                card.id = planCardText(statement, 1, "card_id");
                // The space and the reference id are the texts already held (the join matched them), shared
                // rather than made again for every card.
                card.sessionId = sessionId;
                card.fileRefId = planCardText(statement, 3, "card_file_ref_id");
                FileRefRecord &ref = part->refs.emplace_back();
                ref.id = card.fileRefId;
                ref.currentPath = planCardText(statement, 5, "ref_current_path");
                const QString status = planCardText(statement, 6, "ref_status");
                const std::optional<FileRefRecord::Status> known = fileRefStatusFromRawValue(status);
                if (!known)
                    throw RowDecodingError(QStringLiteral("ref_status"), QStringLiteral("unknown value \"%1\"").arg(status));
                ref.status = *known;
                part->positions.push_back(position);
            }
            if (step != SQLITE_DONE)
                throw DatabaseError(sqlite3_extended_errcode(handle), QString::fromUtf8(sqlite3_errmsg(handle)), sql);
        });
    });
}

/// Reads a part on a connection of its own, opened read-only on the same file; a part it cannot read (the file
/// cannot be opened again) is left unread, and read afterwards on the command's connection.
void readCardPartApart(const QString &path, const QString &sessionId, const QStringList &cardIds, qsizetype from,
                       qsizetype to, CardPart *part)
{
    // This thread's records, texts and database pages come from a heap of its own: taken ahead, as the command's is.
    constexpr std::size_t heapBytesPerCard = 1536;
    takeHeapAhead(std::size_t(to - from) * heapBytesPerCard);
    std::shared_ptr<DatabaseQueue> own;
    try {
        DatabaseQueue::Options options;
        options.readOnly = true;
        options.createIfMissing = false;
        own = DatabaseQueue::open(path, options);
    } catch (const std::exception &error) {
        qCInfo(lcDatabase).noquote() << "kitctl reads the cards on one connection:" << error.what();
        part->unread = true;
        return;
    }
    try {
        readCardPart(*own, sessionId, cardIds, from, to, part);
    } catch (...) {
        part->failure = std::current_exception(); // reported on the command's thread, once the parts are joined
    }
}

/// A long list of cards is read in parts side by side, each part of at least this many cards on its own connection:
/// reading a card is a few index look-ups, and several cores do them in a fraction of the time one does (opening a
/// connection costs about what reading this many cards does).
constexpr qsizetype kCardsInAPart = 768;
constexpr unsigned kMostCardParts = 4;

/// The cards named on the command line and their file references, in the order named; every card must belong to the
/// space. The first id in the order named that cannot be used is refused.
void loadCards(DatabaseQueue &queue, const QString &sessionId, const QStringList &cardIds,
               std::vector<CardRecord> *cards, std::vector<FileRefRecord> *refs)
{
    const qsizetype count = cardIds.size();
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t partCount = queue.path() == QLatin1String(":memory:")
        ? 1
        : std::clamp<std::size_t>(std::size_t(count / kCardsInAPart), 1, std::min(kMostCardParts, cores));
    std::vector<CardPart> parts(partCount);
    const auto bound = [&](std::size_t index) { return qsizetype(std::size_t(count) * index / partCount); };
    {
        // The first part on the command's connection, the others beside it; all are joined before going on.
        std::vector<std::thread> apart;
        apart.reserve(partCount - 1);
        for (std::size_t index = 1; index < partCount; ++index)
            apart.emplace_back(readCardPartApart, queue.path(), std::cref(sessionId), std::cref(cardIds),
                               bound(index), bound(index + 1), &parts[index]);
        try {
            readCardPart(queue, sessionId, cardIds, 0, bound(1), &parts[0]);
        } catch (...) {
            parts[0].failure = std::current_exception(); // reported below, once the other parts are joined
        }
        for (std::thread &thread : apart)
            thread.join();
    }
    for (std::size_t index = 0; index < partCount; ++index) {
        if (parts[index].failure)
            std::rethrow_exception(parts[index].failure);
        if (parts[index].unread)
            readCardPart(queue, sessionId, cardIds, bound(index), bound(index + 1), &parts[index]);
    }
    const CardPart *refused = nullptr;
    for (const CardPart &part : parts) {
        if (part.refusal && (!refused || part.refusedAt < refused->refusedAt))
            refused = &part;
    }
    if (refused)
        std::rethrow_exception(refused->refusal);

    std::vector<std::size_t> positions;
    if (partCount == 1) {
        *cards = std::move(parts[0].cards);
        *refs = std::move(parts[0].refs);
        positions = std::move(parts[0].positions);
    } else {
        cards->reserve(std::size_t(count));
        refs->reserve(std::size_t(count));
        positions.reserve(std::size_t(count));
        for (CardPart &part : parts) {
            std::move(part.cards.begin(), part.cards.end(), std::back_inserter(*cards));
            std::move(part.refs.begin(), part.refs.end(), std::back_inserter(*refs));
            positions.insert(positions.end(), part.positions.begin(), part.positions.end());
            part = {};
        }
    }
    // The rows come in the order of the list, one for each id; should they not, the records are put in that order.
    const auto total = std::size_t(count);
    bool inOrder = positions.size() == total;
    for (std::size_t i = 0; inOrder && i < total; ++i)
        inOrder = positions[i] == i;
    if (!inOrder) {
        std::vector<std::size_t> order(total, total);
        for (std::size_t i = 0; i < positions.size(); ++i) {
            if (order[positions[i]] != total)
                throw RowDecodingError(QStringLiteral("key"), QStringLiteral("a card read twice"));
            order[positions[i]] = i;
        }
        if (positions.size() != total)
            throw RowDecodingError(QStringLiteral("key"), QStringLiteral("a card not read"));
        std::vector<CardRecord> orderedCards;
        std::vector<FileRefRecord> orderedRefs;
        orderedCards.reserve(total);
        orderedRefs.reserve(total);
        for (const std::size_t row : order) {
            orderedCards.push_back(std::move((*cards)[row]));
            orderedRefs.push_back(std::move((*refs)[row]));
        }
        *cards = std::move(orderedCards);
        *refs = std::move(orderedRefs);
    }
}

/// `draft` is let go once frozen: the run then reuses its memory rather than taking fresh pages.
int freezeAndRun(const std::shared_ptr<DatabaseQueue> &queue, const QString &sessionId, PlanBuilder::Draft draft)
{
    // A blocked draft is refused with every blocked item and its issue, before the space is touched.
    if (draft.blockedCount() > 0) {
        json report = errorReport(std::make_exception_ptr(ApplyEngine::EngineError::draftBlocked(draft.blockedCount())));
        report["error"]["message"] = blockedItemsMessage(draft).toStdString();
        report["error"]["items"] = blockedItemsJson(draft);
        printError(report);
        return kExitFailure;
    }
    ApplyEngine engine = makeEngine(queue);
    // The report lists every item: the engine hands over those it ran rather than have them read again.
    engine.setKeepsRanItems(true);
    const QDateTime now = kitctl::now();
    const ApplyEngine::ExecutionReport report = whileApplying(queue, sessionId, [&] {
        endPhase("mark space");
        const PlanRecord plan = engine.freeze(draft, sessionId, PlanRecord::Kind::Apply, now);
        draft = {};
        endPhase("freeze");
        ApplyEngine::ExecutionReport executed = engine.execute(plan.id, std::nullopt, 0, now);
        endPhase("execute");
        return executed;
    });
    endPhase("unmark space");
    return printRun(engine, report);
}

int list(const QStringList &args)
{
    const Invocation invocation = parseAndOpen(args, planSpec("usage: kitctl plan list SPACE_ID --db FILE", 1, 1));
    const ParsedArguments &arguments = invocation.arguments;
    const ApplyEngine engine = makeEngine(invocation.db);
    json plans = json::array();
    for (const PlanRecord &plan : engine.plans(arguments.positional.at(0)))
        plans.push_back(planJson(plan));
    printLine(plans.dump());
    return 0;
}

int items(const QStringList &args)
{
    const Invocation invocation = parseAndOpen(args, planSpec("usage: kitctl plan items PLAN_ID --db FILE", 1, 1));
    const ParsedArguments &arguments = invocation.arguments;
    const auto queue = invocation.db;
    const QString &planId = arguments.positional.at(0);
    sessionOfPlan(*queue, planId); // an unknown plan is an error, not an empty list
    json items = json::array();
    for (const PlanItemRecord &item : makeEngine(queue).items(planId))
        items.push_back(planItemJson(item));
    printLine(items.dump());
    return 0;
}

int trash(const QStringList &args)
{
    const Invocation invocation
        = parseAndOpen(args, planSpec("usage: kitctl plan trash SPACE_ID CARD_ID... --db FILE", 2, -1));
    const ParsedArguments &arguments = invocation.arguments;
    const auto queue = invocation.db;
    const QString &sessionId = arguments.positional.at(0);
    std::vector<CardRecord> cards;
    std::vector<FileRefRecord> refs;
    loadCards(*queue, sessionId, arguments.positional.mid(1), &cards, &refs);
    return freezeAndRun(queue, sessionId, PlanBuilder::buildTrash(cards, refs, PlanBuilder::FSProbe::live()));
}

int move(const QStringList &args)
{
    endPhase("start");
    const Invocation invocation
        = parseAndOpen(args, planSpec("usage: kitctl plan move SPACE_ID DIR CARD_ID... --db FILE", 3, -1));
    endPhase("open");
    const ParsedArguments &arguments = invocation.arguments;
    const auto queue = invocation.db;
    const QString &sessionId = arguments.positional.at(0);
    const QString directory = QDir::cleanPath(QFileInfo(arguments.positional.at(1)).absoluteFilePath());
    // The cards and references are let go once planned, so that the later steps reuse their memory.
    PlanBuilder::Draft draft = [&] {
        std::vector<CardRecord> cards;
        std::vector<FileRefRecord> refs;
        loadCards(*queue, sessionId, arguments.positional.mid(2), &cards, &refs);
        endPhase("read cards");
        return PlanBuilder::buildMoveToDirectory(cards, refs, PlanBuilder::FSProbe::live(), directory, {});
    }();
    endPhase("plan");
    return freezeAndRun(queue, sessionId, std::move(draft));
}

/// retry, rollback and undo: one engine operation on a plan, with its space marked as applying meanwhile.
int onPlan(const QStringList &args, const char *usage,
           const std::function<ApplyEngine::ExecutionReport(ApplyEngine &, const QString &, const QDateTime &)> &op)
{
    const Invocation invocation = parseAndOpen(args, planSpec(usage, 1, 1));
    const ParsedArguments &arguments = invocation.arguments;
    const auto queue = invocation.db;
    const QString &planId = arguments.positional.at(0);
    ApplyEngine engine = makeEngine(queue);
    engine.setKeepsRanItems(true);
    const ApplyEngine::ExecutionReport report
        = whileApplying(queue, sessionOfPlan(*queue, planId), [&] {
              endPhase("mark space");
              return op(engine, planId, kitctl::now());
          });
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
    const Invocation invocation = parseAndOpen(args, planSpec("usage: kitctl plan recover --db FILE", 0, 0));
    ApplyEngine engine = makeEngine(invocation.db);
    const ApplyEngine::RecoveryReport recovery = engine.recoverInterruptedRuns(now());
    json sessions = json::array();
    for (const QString &id : recovery.reactivatedSessionIds)
        sessions.push_back(text(id));
    json plans = json::array();
    for (const ApplyEngine::ExecutionReport &report : recovery.closedPlans)
        plans.push_back(reportJson(report));
    printLine(json{{"reactivatedSessionIds", sessions}, {"closedPlans", plans}}.dump());
    return 0;
}

int dispatch(const QStringList &args)
{
    static const Subcommands subcommands = {
        {QStringLiteral("list"), list},         {QStringLiteral("items"), items},
        {QStringLiteral("trash"), trash},       {QStringLiteral("move"), move},
        {QStringLiteral("retry"), retry},       {QStringLiteral("rollback"), rollback},
        {QStringLiteral("undo"), undo},         {QStringLiteral("recover"), recover},
    };
    return dispatchSubcommand("plan", kUsage, subcommands, args);
}

const Registrar planCommand({"plan", "lists plans and items; trashes, moves, retries, rolls back, undoes, recovers",
                             dispatch});

} // namespace

} // namespace zelvo::kitctl
