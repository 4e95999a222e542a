// The preflight: the check of a review before anything moves. The space, its references and relations are read and
// the maps over them worked out on the reconcile pool, which also reconciles the references with the disk; the draft
// with its relation precheck is built on a pool of its own. What the steps share is passed on by pointer, so the GUI
// thread only decides and publishes: it never waits on the disk nor walks the space's files.

#include "kit/coordinator/audit/audit.h"
#include "kit/coordinator/core/language_anchor_prediction.h"

#include "kit/base/canonical_language.h"
#include "kit/base/named_pools.h"
#include "kit/coordinator/core/canvas_step.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/database/card_record.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/group_record.h"
#include "kit/database/session_record.h"
#include "kit/fileref/file_ref_drift_reconciler.h"
#include "kit/relations/relation_store.h"
#include "kit/store/session_store.h"

#include <QThreadPool>

#include <algorithm>

namespace zelvo {

namespace {

QThreadPool &preflightPool()
{
    static QThreadPool &pool = NamedPools::create(QStringLiteral("audit-preflight"), QThread::NormalPriority);
    return pool;
}

QThreadPool &preflightReconcilePool()
{
    static QThreadPool &pool = NamedPools::create(QStringLiteral("audit-reconcile"), QThread::LowPriority);
    return pool;
}

/// The reference rows with these ids that still exist, ids in ascending order. Throws the database's error.
std::vector<FileRefRecord> readRefsById(const std::shared_ptr<DatabaseQueue> &db, QStringList ids)
{
    std::sort(ids.begin(), ids.end());
    return db->read([&](Database &connection) {
        std::vector<FileRefRecord> rows;
        for (const QString &id : ids) {
            if (std::optional<FileRefRecord> row = FileRefRecord::fetchOne(connection, id))
                rows.push_back(std::move(*row));
        }
        return rows;
    });
}

/// The references of every row of a draft: the moves, the skipped moves and the files already in place.
QSet<QString> preflightDraftRefIds(const PlanBuilder::Draft &draft)
{
    QSet<QString> ids;
    for (const auto *rows : {&draft.items, &draft.skippedItems, &draft.alreadyAtDestinationItems}) {
        for (const PlanBuilder::DraftItem &item : *rows)
            ids.insert(item.fileRefId);
    }
    return ids;
}

/// The scope grown over the asserted and confirmed relation groups until no group adds a member.
QSet<QString> closedOverRelations(QSet<QString> scope, const QList<RelationGroupWithMembers> &relations)
{
    bool grew = true;
    while (grew) {
        grew = false;
        for (const RelationGroupWithMembers &relation : relations) {
            const RelationGroupRecord::Status status = relation.group.status;
            if (status != RelationGroupRecord::Status::Asserted && status != RelationGroupRecord::Status::Confirmed)
                continue;
            const bool touches = std::any_of(relation.members.cbegin(), relation.members.cend(),
                                             [&](const RelationMemberRecord &m) { return scope.contains(m.refId); });
            if (!touches)
                continue;
            for (const RelationMemberRecord &member : relation.members) {
                if (!scope.contains(member.refId)) {
                    scope.insert(member.refId);
                    grew = true;
                }
            }
        }
    }
    return scope;
}

} // namespace

/// Everything a build works from, copied on the GUI thread when it starts.
struct Audit::PreflightInput
{
    PlanBuilder::FSProbe probe;
    QString sessionId;
    std::shared_ptr<DatabaseQueue> db;
    std::vector<GroupRecord> groups;
    std::vector<CardRecord> cards;
    std::optional<DirectoryMoveRequest> directoryMove;
    std::optional<GroupDestResolver::FlowMoveResolution> flowMove;
    std::optional<SelectionMove::Resolution> selectionMove;
    QHash<QString, PlanBuilder::ConflictPolicy> conflictPolicies;
    QSet<QString> splitSetIds;
    QSet<QString> scope;
    /// Each file's group and each group's parent, worked out with the scope off the GUI thread.
    QHash<QString, QString> refGroups;
    QHash<QString, QString> groupParents;
    QHash<QString, QString> defaultDests;
    /// The interface's language, taken on the GUI thread for a space without a stored anchor.
    CanonicalLanguage interfaceAnchor = CanonicalLanguage::ZhHans;
    /// Why the language anchor could not be read; the build stops then.
    std::exception_ptr anchorError;
};

void Audit::leaveFailedReview()
{
    if (isDirectMoveReview())
        closeAuditDock();
    else
        dismissPreflight();
}

void Audit::buildPreflight(const PlanBuilder::FSProbe &probe)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable())
        return;
    m_preflightFlow.cancel();
    PreflightInput input;
    input.probe = probe;
    input.sessionId = m_space.sessionId();
    input.db = m_space.db();
    input.directoryMove = m_pendingDirectoryMove;
    input.flowMove = m_pendingFlowMove;
    input.selectionMove = m_pendingSelectionMove;
    input.interfaceAnchor = interfaceAnchor();
    beginPreflightState(input);
    startPreflightFlow(std::move(input));
}

void Audit::beginPreflightState(PreflightInput &input)
{
    setAuditError(std::nullopt);
    setAuditSessionActive(true);
    setPreflightProbe(input.probe);
    setPreflightLoading(true);
    setApplyResultSummary(std::nullopt);
    setLastAuditPlanId(std::nullopt);
    setLastAuditPlanApplied(false);
    setRollbackFailedCount(0);
    input.conflictPolicies = m_conflictPolicies;
    input.splitSetIds = m_splitFileSetIds;
}

void Audit::readPreflightSpace(PreflightInput &input)
{
    const SessionStore store(input.db);
    try {
        input.groups = store.groups(input.sessionId);
    } catch (...) {
        logCaught(); // no groups read: the build plans without them
    }
    try {
        input.cards = store.cards(input.sessionId);
    } catch (...) {
        logCaught(); // no cards read: nothing to plan
    }
    for (const CardRecord &card : input.cards) {
        if (card.groupId)
            input.refGroups.insert(card.fileRefId, *card.groupId);
        const bool inScope = input.directoryMove ? input.directoryMove->cardIds.contains(card.id)
            : input.selectionMove               ? input.selectionMove->directoriesByCardId.contains(card.id)
            : input.flowMove                    ? input.flowMove->directoriesByCardId.contains(card.id)
                                                : true;
        if (inScope)
            input.scope.insert(card.fileRefId);
    }
    for (const GroupRecord &group : input.groups) {
        if (group.parentId)
            input.groupParents.insert(group.id, *group.parentId);
    }
    // The model's folders are checked against the disk here, once, for the draft and the default folders alike.
    input.groups = withUsableDestinations(std::move(input.groups), input.probe);
    if (input.flowMove) {
        input.defaultDests = input.flowMove->groupDirectories;
        return;
    }
    if (input.directoryMove || input.selectionMove)
        return;
    CanonicalLanguage anchor = input.interfaceAnchor;
    try {
        anchor = predictedAnchor(store, input.interfaceAnchor);
    } catch (...) {
        input.anchorError = std::current_exception();
        return;
    }
    std::optional<QString> baseDir;
    try {
        baseDir = store.session(input.sessionId).effectiveBaseDir();
    } catch (...) {
        // Without the space's record there is no base folder: only groups with their own folder get one.
        logCaught();
    }
    input.defaultDests = GroupDestResolver::resolve(input.groups, baseDir, anchor);
}

void Audit::adoptPreflightSpace(const PreflightInput &input)
{
    setPreflightRefGroups(input.refGroups);
    setPreflightGroupParents(input.groupParents);
    setPreflightDefaultDests(input.defaultDests);
}

void Audit::startPreflightFlow(PreflightInput input)
{
    m_preflightFlow.start([input = std::move(input)](FlowSlot::Flow flow) { return runPreflight(flow, input); });
}

/// What a build reads of the relations and the file references before the reconciliation, with the scope closed
/// over the relations; worked out off the GUI thread and shared, never copied, by the steps after it.
struct Audit::PreflightReads
{
    QList<RelationGroupWithMembers> relations;
    std::vector<FileRefRecord> cardRefs;
    /// The references the closed scope names, the card references' included, ids in ascending order.
    std::vector<FileRefRecord> sortedRefs;
    std::exception_ptr error;
};

/// Reads the relations and the space's card references, and the references of the scope closed over the relations
/// that no card shows. Logs and keeps the first error.
std::shared_ptr<const Audit::PreflightReads> Audit::readPreflightRefs(const std::shared_ptr<DatabaseQueue> &db,
                                                                      const QString &sessionId,
                                                                      const QSet<QString> &scope)
{
    auto reads = std::make_shared<PreflightReads>();
    try {
        reads->relations = RelationStore(db).allGroups();
        reads->cardRefs = SessionStore(db).refsForCards(sessionId);
        QHash<QString, FileRefRecord> refsById;
        for (const FileRefRecord &ref : reads->cardRefs)
            refsById.insert(ref.id, ref);
        QStringList missing;
        for (const QString &id : closedOverRelations(scope, reads->relations)) {
            if (!refsById.contains(id))
                missing << id;
        }
        if (!missing.isEmpty()) {
            for (FileRefRecord &ref : readRefsById(db, missing))
                refsById.insert(ref.id, std::move(ref));
        }
        reads->sortedRefs.assign(refsById.cbegin(), refsById.cend());
        std::sort(reads->sortedRefs.begin(), reads->sortedRefs.end(),
                  [](const auto &a, const auto &b) { return a.id < b.id; });
    } catch (...) {
        logCaught();
        reads->error = std::current_exception();
    }
    return reads;
}

QCoro::Task<void> Audit::runPreflight(FlowSlot::Flow flow, PreflightInput input)
{
    // The space's groups and cards, the maps over them and the folder probes behind the default folders are worked
    // out off the GUI thread.
    auto readingSpace = flow.run(preflightReconcilePool(), [input = std::move(input)]() mutable {
        readPreflightSpace(input);
        return std::make_shared<const PreflightInput>(std::move(input));
    });
    const std::optional<std::shared_ptr<const PreflightInput>> readSpace = co_await readingSpace;
    if (!readSpace)
        co_return;
    // Shared by the steps below, never copied on the GUI thread.
    const std::shared_ptr<const PreflightInput> space = *readSpace;

    // A relation scan in flight changes what the precheck reads: its end comes first.
    QFuture<void> scanEnded;
    {
        const auto self = flow.resume<Audit>();
        if (!self)
            co_return;
        if (space->anchorError) {
            self->failPreflightAnchor(flow, space->anchorError);
            co_return;
        }
        self->adoptPreflightSpace(*space);
        scanEnded = self->m_host.relationScanFinished();
    }
    auto scanned = flow.until(scanEnded);
    if (!co_await scanned)
        co_return;

    qint64 scanGeneration = 0;
    {
        const auto self = flow.resume<Audit>();
        if (!self || !self->preflightMayGoOn(flow, *space))
            co_return;
        scanGeneration = self->m_host.relationScanGeneration();
    }
    // The relations, the file references and the scope closed over the relations, off the GUI thread.
    auto reading = flow.run(preflightReconcilePool(), [db = space->db, sessionId = space->sessionId,
                                                       scope = space->scope] {
        return readPreflightRefs(db, sessionId, scope);
    });
    const std::optional<std::shared_ptr<const PreflightReads>> read = co_await reading;
    if (!read)
        co_return;
    const std::shared_ptr<const PreflightReads> reads = *read;
    if (reads->error) {
        if (const auto self = flow.resume<Audit>())
            self->failPreflight(flow, reads->error);
        co_return;
    }

    // What the reconciliation finds reaches the space even when this build was cancelled meanwhile.
    auto reconciling = flow.run(
        preflightReconcilePool(),
        [db = space->db, reads, stop = flow.stopToken()] {
            return FileRefDriftReconciler::reconcile(db, reads->sortedRefs, {}, stop);
        },
        FlowSlot::Resume::WhileOwnerLives);
    const std::optional<FileRefDriftReconciler::Result> reconciled = co_await reconciling;
    {
        const auto self = flow.owner<Audit>();
        if (!self || !reconciled)
            co_return;
        if (!flow.isCancelled())
            self->m_host.publishExternalRefReconciliation(*reconciled);
        if (!self->preflightMayGoOn(flow, *space))
            co_return;
    }

    // The references read again after the reconciliation, and the draft with its precheck, off the GUI thread.
    auto checking = flow.run(preflightPool(), [space, reads]() -> std::optional<RelationPrecheck::Result> {
        QStringList ids;
        ids.reserve(qsizetype(reads->sortedRefs.size()));
        for (const FileRefRecord &ref : reads->sortedRefs)
            ids << ref.id;
        QHash<QString, FileRefRecord> fresh;
        try {
            for (FileRefRecord &ref : readRefsById(space->db, ids))
                fresh.insert(ref.id, std::move(ref));
        } catch (...) {
            logCaught();
            return std::nullopt;
        }
        return checkPreflight(*space, reads->relations, fresh, reads->cardRefs);
    });
    std::optional<std::optional<RelationPrecheck::Result>> checked = co_await checking;
    if (!checked)
        co_return;
    const auto self = flow.resume<Audit>();
    if (!self)
        co_return;
    if (!*checked) {
        self->failPreflight(flow, std::make_exception_ptr(std::runtime_error("reading file references")));
        co_return;
    }
    if (!self->preflightMayGoOn(flow, *space))
        co_return;
    // Relations that changed while the draft was built make it stale: the build starts again with the same probe.
    if (self->m_host.relationScanGeneration() != scanGeneration || self->m_host.relationScanRunning()) {
        self->m_preflightFlow.release(flow);
        self->buildPreflight(space->probe);
        co_return;
    }
    self->publishPreflight(flow, std::move(**checked));
}

RelationPrecheck::Result Audit::checkPreflight(const PreflightInput &input,
                                               const QList<RelationGroupWithMembers> &relations,
                                               const QHash<QString, FileRefRecord> &fresh,
                                               const std::vector<FileRefRecord> &cardRefs)
{
    // The card references that still have a row, with the fresh row's values.
    std::vector<FileRefRecord> refs;
    QSet<QString> eligible;
    for (const FileRefRecord &ref : cardRefs) {
        const auto found = fresh.constFind(ref.id);
        if (found == fresh.cend())
            continue;
        refs.push_back(*found);
        eligible.insert(ref.id);
    }
    for (const FileRefRecord &ref : fresh) {
        if (ref.sessionId == input.sessionId)
            eligible.insert(ref.id);
    }
    const auto cardsIn = [&](const auto &directories) {
        std::vector<CardRecord> kept;
        for (const CardRecord &card : input.cards) {
            if (directories.contains(card.id))
                kept.push_back(card);
        }
        return kept;
    };
    PlanBuilder::Draft draft;
    const bool groupPlan = !input.directoryMove && !input.selectionMove && !input.flowMove;
    if (input.directoryMove) {
        QHash<QString, QString> directories;
        for (const QString &cardId : input.directoryMove->cardIds)
            directories.insert(cardId, input.directoryMove->directory);
        draft = PlanBuilder::buildMoveToDirectories(cardsIn(directories), refs, input.probe, directories,
                                                    input.conflictPolicies, false);
    } else if (input.selectionMove) {
        const QHash<QString, QString> &directories = input.selectionMove->directoriesByCardId;
        draft = PlanBuilder::buildMoveToDirectories(cardsIn(directories), refs, input.probe, directories,
                                                    input.conflictPolicies, true);
    } else if (input.flowMove) {
        const QHash<QString, QString> &directories = input.flowMove->directoriesByCardId;
        draft = PlanBuilder::buildMoveToDirectories(cardsIn(directories), refs, input.probe, directories,
                                                    input.conflictPolicies, true);
    } else {
        draft = PlanBuilder::build(input.groups, input.cards, refs, input.probe, {}, input.conflictPolicies,
                                   input.defaultDests);
    }
    RelationPrecheck::Input check;
    // A group plan reads every card, but its review tells of the duplicates among the files it lists: copies
    // lying outside the groups it moves stay where they are. A direct move's scope is its batch already.
    check.scopeRefIds = groupPlan ? preflightDraftRefIds(draft).intersect(input.scope) : input.scope;
    check.draft = std::move(draft);
    check.relations = relations;
    check.refsById = fresh;
    check.splitSetIds = input.splitSetIds;
    check.probe = input.probe;
    check.conflictPolicies = input.conflictPolicies;
    check.planEligibleRefIds = eligible;
    check.preserveMoveDestinations = input.selectionMove || input.flowMove;
    return RelationPrecheck::run(check);
}

bool Audit::preflightMayGoOn(const FlowSlot::Flow &flow, const PreflightInput &input)
{
    if (!flow.isCurrent())
        return false;
    if (m_gate.orderChangeAvailability().isAvailable())
        return true;
    // Refused while new files are placed: the build starts again once they are. Refused for good (an archived
    // space): the review is left as a failed build leaves it, so the dock never stays loading.
    m_preflightFlow.release(flow);
    const std::weak_ptr<Audit> weak = m_self;
    const bool deferred = m_host.runAfterIngestPlacement([weak, probe = input.probe] {
        if (const auto self = weak.lock(); self && self->m_preflightLoading)
            self->buildPreflight(probe);
    });
    if (!deferred)
        leaveFailedReview();
    return false;
}

void Audit::failPreflight(const FlowSlot::Flow &flow, std::exception_ptr error)
{
    if (flow.isCancelled())
        return;
    logCoordinatorError(error);
    m_preflightFlow.release(flow);
    setAuditError(ReportedError::from(error));
    leaveFailedReview();
}

void Audit::failPreflightAnchor(const FlowSlot::Flow &flow, std::exception_ptr error)
{
    if (flow.isCancelled())
        return;
    m_host.showCanvasHint(spaceDataUnwritableMessage(), ReportedError::from(error));
    failPreflight(flow, error);
}

void Audit::publishPreflight(const FlowSlot::Flow &flow, RelationPrecheck::Result checked)
{
    // Moved in: a draft of thousands of items is not copied on the GUI thread.
    setPreflightDraft(std::move(checked.draft));
    setPreflightRelationNotices(checked.notices);
    // Followers of a file set that stays together are shown under their primary's group.
    QHash<QString, QString> refGroups = m_preflightRefGroups;
    for (const RelationPrecheck::FileSetNotice &notice : checked.notices.fileSets) {
        if (notice.isSplit || !m_preflightRefGroups.contains(notice.primaryRefId))
            continue;
        for (const RelationPrecheck::FileSetNotice::Member &member : notice.followed)
            refGroups.insert(member.refId, m_preflightRefGroups.value(notice.primaryRefId));
    }
    setPreflightRefGroups(refGroups);
    setPreflightLoading(false);
    m_preflightFlow.release(flow);
}

void Audit::rebuildPreflight()
{
    buildPreflight(m_preflightProbe ? *m_preflightProbe : PlanBuilder::FSProbe::live());
}

void Audit::toggleFileSetSplit(const QString &setId)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable())
        return;
    QSet<QString> split = m_splitFileSetIds;
    if (!split.remove(setId))
        split.insert(setId);
    setSplitFileSetIds(split);
    rebuildPreflight();
}

void Audit::setConflictPolicy(PlanBuilder::ConflictPolicy policy, const QString &refId)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable())
        return;
    QHash<QString, PlanBuilder::ConflictPolicy> policies = m_conflictPolicies;
    policies.insert(refId, policy);
    setConflictPolicies(policies);
    rebuildPreflight();
}

void Audit::relationsChanged()
{
    assertGuiThread();
    if (m_gate.orderChangeAvailability().isAvailable() && m_preflightDraft && !m_preflightLoading)
        rebuildPreflight();
}

} // namespace zelvo
