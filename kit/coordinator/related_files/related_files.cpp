// The related-files controller's fields, and the relation scans: when the detection pass runs for a space, and how
// its findings reach the published snapshot.

#include "kit/coordinator/related_files/related_files.h"

#include "kit/base/clock.h"
#include "kit/base/pooled_run.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/database/database_queue.h"
#include "kit/relations/relation_scanner.h"

#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <memory>
#include <mutex>

namespace zelvo {

namespace {

constexpr bool relatedFilesFieldObserved[] = {
#define ZELVO_FIELD ZELVO_FIELD_OBSERVED_FLAG
#include "kit/coordinator/related_files/related_files_fields.h"
#undef ZELVO_FIELD
};

QThreadPool &relationScanPool()
{
    static QThreadPool &pool = NamedPools::create(QStringLiteral("relation-scan"), QThread::LowPriority);
    return pool;
}

/// One coordinator pass at a time in the process, whatever pass the coordinator was given. The relation scanner
/// takes its own lock inside, so other users of the scanner wait as well.
std::mutex &coordinatorRelationPassLock()
{
    static std::mutex lock;
    return lock;
}

void runScannerPass(const std::shared_ptr<DatabaseQueue> &db, const QDateTime &now,
                    const std::function<bool()> &shouldContinue)
{
    RelationScanner::Config config;
    config.largeFileHashThreshold = 268'435'456;
    RelationScanner(db, config, shouldContinue).runDetectionPass(now);
}

} // namespace

RelatedFiles::RelatedFiles(const SpaceContext &space, const EditGate &gate, CanvasHistory &history, Host &host,
                           QObject *parent)
    : QObject(parent), m_space(space), m_gate(gate), m_history(history), m_host(host)
{
    assertGuiThread();
}

RelatedFiles::~RelatedFiles() = default;

void RelatedFiles::setSelf(std::weak_ptr<RelatedFiles> self)
{
    m_self = self;
    m_relationScanFlow.setOwner(std::move(self));
}

bool RelatedFiles::isObserved(Field field) { return relatedFilesFieldObserved[int(field)]; }

QString RelatedFiles::fieldName(Field field) { return fieldTableName(field); }

// Relation scans ----------------------------------------------------------------------------------------------------

void RelatedFiles::scheduleRelationScan()
{
    assertGuiThread();
    // New files being placed or an archived space: the scan comes with the next change that asks for one.
    if (!m_gate.orderChangeAvailability().isAvailable())
        return;
    Q_EMIT relationScanRequested();
    if (m_relationScanFlow.isRunning()) {
        setRelationScanPending(true);
        return;
    }
    const SpaceServices &services = m_space.services();
    SpaceServices::RelationPass pass = services.relationPass ? services.relationPass : &runScannerPass;
    QList<CardRecord> cards = m_host.publishedSnapshot().cards;
    m_relationScanFlow.start([pass, db = m_space.db(), now = services.clock->now(),
                              readGroups = m_host.relationGroupsReader(cards), cards,
                              tickets = m_relationGroupsReadTickets](FlowSlot::Flow flow) {
        return runRelationScan(flow, pass, db, now, readGroups, cards, tickets);
    });
}

namespace {

/// Reads of a space's relation groups while its cards keep changing, before the last read is shown as it is.
constexpr int relationGroupsReadAttempts = 3;

/// Whether two card lists hold the same file references (the groups read for one serve the other).
bool relatedFilesSameReferences(const QList<CardRecord> &a, const QList<CardRecord> &b)
{
    if (a.isSharedWith(b))
        return true;
    QSet<QString> left;
    left.reserve(a.size());
    for (const CardRecord &card : a)
        left.insert(card.fileRefId);
    QSet<QString> right;
    right.reserve(b.size());
    for (const CardRecord &card : b)
        right.insert(card.fileRefId);
    return left == right;
}

} // namespace

RelatedFiles::RelationGroupsRead
RelatedFiles::readRelationGroups(const std::function<QList<RelationGroupWithMembers>()> &reader,
                                 std::atomic<qint64> &tickets)
{
    RelationGroupsRead read;
    read.ticket = ++tickets;
    read.groups = reader();
    return read;
}

QCoro::Task<void> RelatedFiles::runRelationScan(FlowSlot::Flow flow, SpaceServices::RelationPass pass,
                                                std::shared_ptr<DatabaseQueue> db, QDateTime now,
                                                std::function<QList<RelationGroupWithMembers>()> readGroups,
                                                QList<CardRecord> cards, std::shared_ptr<std::atomic<qint64>> tickets)
{
    // A coordinator gone before the pass ends hears nothing, and the pass still runs to its end. The groups the
    // canvas will show are read here too, so the GUI thread does not read them when the pass ends.
    auto read = std::make_shared<RelationGroupsRead>();
    auto passing = flow.run(relationScanPool(), [pass, db, now, task = flow.task(), readGroups, read, tickets] {
        if (task.isCancelled())
            return;
        {
            const std::lock_guard guard(coordinatorRelationPassLock());
            try {
                pass(db, now, [task] { return !task.isCancelled(); });
            } catch (const RelationScanner::Cancelled &) {
                // A cancelled pass simply ends; what it stored stays.
            } catch (const std::exception &error) {
                logCoordinatorError(error);
            } catch (...) {
                logCoordinatorError(std::current_exception());
            }
        }
        if (readGroups && !task.isCancelled())
            *read = readRelationGroups(readGroups, *tickets);
    });
    std::optional<FlowSlot::Done> ran = co_await passing;
    std::shared_ptr<RelatedFiles> self = flow.resume<RelatedFiles>();
    if (!ran || !self)
        co_return;
    // The cards changed while the pass ran: their groups are read again on a worker (a few times at most while they
    // keep changing), never on the GUI thread. Whether the cards still hold the same files is told on the worker
    // too: it compares every card's file.
    for (int attempt = 0;
         read->groups && attempt < relationGroupsReadAttempts && !self->m_gate.isIngestPlacementInFlight(); ++attempt) {
        QList<CardRecord> shown = self->m_host.publishedSnapshot().cards;
        if (shown.isSharedWith(cards))
            break;
        auto sameFiles = std::make_shared<bool>(false);
        auto again = flow.run(NamedPools::userInitiated(), [reader = self->m_host.relationGroupsReader(shown), read,
                                                            tickets, before = cards, shown, sameFiles] {
            *sameFiles = relatedFilesSameReferences(before, shown);
            if (!*sameFiles)
                *read = readRelationGroups(reader, *tickets);
        });
        // Either way the groups held now are those of the shown cards' files.
        cards = std::move(shown);
        self.reset();
        ran = co_await again;
        self = flow.resume<RelatedFiles>();
        if (!ran || !self)
            co_return;
        if (*sameFiles)
            break;
    }
    self->relationScanFinished(flow, PassGroups{std::move(cards), std::move(*read)});
}

void RelatedFiles::relationScanFinished(const FlowSlot::Flow &flow, PassGroups read)
{
    assertGuiThread();
    // No longer the running scan: a follow-up may start from here.
    m_relationScanFlow.release(flow);
    setRelationScanGeneration(m_relationScanGeneration + 1);
    // The groups read on the worker serve while the canvas holds the same files; otherwise a refresh reads them.
    if (read.read.groups && !m_gate.isIngestPlacementInFlight()
        && relatedFilesSameReferences(read.cards, m_host.publishedSnapshot().cards))
        publishRelationGroupsRead(std::move(read.read));
    else
        refreshRelationGroupsSnapshot();
    Q_EMIT relationScanEnded();
    if (m_relationScanPending) {
        setRelationScanPending(false);
        scheduleRelationScan();
    }
}

bool RelatedFiles::deferRelationRefreshUntilIngestPlacement()
{
    if (!m_gate.isIngestPlacementInFlight())
        return false;
    // Once after this ingest ends, unless the coordinator is gone or a newer ingest (or none) took its place.
    return m_host.runAfterIngestPlacement([guarded = QPointer<RelatedFiles>(this)] {
        if (guarded)
            guarded->refreshRelationGroupsSnapshot();
    });
}

QCoro::Task<void> RelatedFiles::refreshRelationGroupsSnapshot()
{
    assertGuiThread();
    const std::weak_ptr<RelatedFiles> weak = m_self;
    for (int attempt = 1;; ++attempt) {
        std::shared_ptr<RelatedFiles> self = weak.lock();
        if (!self || self->deferRelationRefreshUntilIngestPlacement())
            co_return;
        const QList<CardRecord> cards = self->m_host.publishedSnapshot().cards;
        // Named before it is awaited: GCC 12 destroys a temporary inside `co_await` twice.
        const QFuture<RelationGroupsRead> reading =
            runPooled(NamedPools::userInitiated(), [reader = self->m_host.relationGroupsReader(cards),
                                                             tickets = self->m_relationGroupsReadTickets] {
                return readRelationGroups(reader, *tickets);
            });
        self.reset(); // nothing of the controller is held across the read
        RelationGroupsRead read = co_await reading;
        self = weak.lock();
        if (!self)
            co_return;
        // A placement that began meanwhile: the next round waits for its end.
        if (self->m_gate.isIngestPlacementInFlight())
            continue;
        if (attempt < relationGroupsReadAttempts
            && !relatedFilesSameReferences(cards, self->m_host.publishedSnapshot().cards))
            continue;
        self->publishRelationGroupsRead(std::move(read));
        co_return;
    }
}

void RelatedFiles::publishRelationGroupsRead(RelationGroupsRead read)
{
    assertGuiThread();
    if (!read.groups || read.ticket <= m_publishedRelationGroupsTicket)
        return;
    m_publishedRelationGroupsTicket = read.ticket;
    publishRelationGroups(std::move(*read.groups));
}

void RelatedFiles::publishRelationGroups(QList<RelationGroupWithMembers> groups)
{
    assertGuiThread();
    if (groups == m_host.publishedSnapshot().relationGroups)
        return;
    m_host.replaceRelationGroups(std::move(groups));
}

} // namespace zelvo
