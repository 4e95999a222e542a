// The group plan without a review: a draft of it built at once, and the same plan applied (or exported) without the
// preflight's relation check. The application's own views always go through the review; scripts and tools use
// these. The space is read and the draft built on a pool; the run goes to the apply runner like every other.

#include "kit/coordinator/audit/audit.h"
#include "kit/coordinator/core/language_anchor_prediction.h"

#include "kit/base/canonical_language.h"
#include "kit/apply/apply_runner.h"
#include "kit/base/clock.h"
#include "kit/base/named_pools.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/database/card_record.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/group_record.h"
#include "kit/database/plan_record.h"
#include "kit/database/session_record.h"
#include "kit/store/session_store.h"
#include "kit/base/pooled_run.h"

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace zelvo {

namespace {

QThreadPool &groupPlanPool()
{
    static QThreadPool &pool = NamedPools::create(QStringLiteral("audit-group-plan"), QThread::NormalPriority);
    return pool;
}

} // namespace

Audit::GroupPlan Audit::readGroupPlan(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId,
                                      const PlanBuilder::FSProbe &probe, CanonicalLanguage interfaceAnchor,
                                      bool strictAnchor, const std::optional<QSet<QString>> &selectedGroupIds)
{
    const SessionStore store(db);
    GroupPlan plan;
    std::vector<GroupRecord> groups;
    std::vector<CardRecord> cards;
    std::vector<FileRefRecord> refs;
    // Each read that fails counts as empty.
    try {
        groups = store.groups(sessionId);
    } catch (...) {
        logCaught();
    }
    CanonicalLanguage anchor = interfaceAnchor;
    if (strictAnchor) {
        try {
            anchor = predictedAnchor(store, interfaceAnchor);
        } catch (...) {
            logCaught();
            plan.error = std::current_exception();
            return plan;
        }
    } else {
        // The draft's language: the stored anchor, else the interface's; Chinese when the stored one is unreadable.
        try {
            anchor = store.languageAnchor().value_or(interfaceAnchor);
        } catch (...) {
            logCaught();
            anchor = CanonicalLanguage::ZhHans;
        }
    }
    std::optional<QString> baseDir;
    try {
        baseDir = store.session(sessionId).effectiveBaseDir();
    } catch (...) {
        logCaught(); // without the space's record only groups with their own folder get one
    }
    groups = withUsableDestinations(std::move(groups), probe);
    // Every group's default folder, whichever groups are planned.
    plan.dests = GroupDestResolver::resolve(groups, baseDir, anchor);
    if (selectedGroupIds) {
        std::erase_if(groups, [&](const GroupRecord &group) { return !selectedGroupIds->contains(group.id); });
    }
    try {
        cards = store.cards(sessionId);
    } catch (...) {
        logCaught();
    }
    try {
        refs = store.refsForCards(sessionId);
    } catch (...) {
        logCaught();
    }
    // A file shown by several cards with a group counts for the last of them.
    for (const CardRecord &card : cards) {
        if (card.groupId)
            plan.refGroups.insert(card.fileRefId, *card.groupId);
    }
    plan.draft = PlanBuilder::build(groups, cards, refs, probe, {}, {}, plan.dests);
    return plan;
}

QCoro::Task<PlanBuilder::Draft> Audit::buildDraft() const
{
    assertGuiThread();
    QFuture<GroupPlan> reading =
        runPooled(groupPlanPool(), &Audit::readGroupPlan, m_space.db(), m_space.sessionId(),
                          PlanBuilder::FSProbe::live(), interfaceAnchor(), false, std::optional<QSet<QString>>());
    const GroupPlan plan = co_await reading;
    co_return plan.draft;
}

QCoro::Task<std::optional<ApplyEngine::ExecutionReport>>
Audit::apply(std::optional<QSet<QString>> selectedGroupIds, bool exportMode)
{
    assertGuiThread();
    using Report = ApplyEngine::ExecutionReport;
    // An archived space applies nothing, not even an export; an export leaves the canvas as it is, so the gate's
    // other refusals do not hold it back.
    if (m_gate.isArchived() || (!exportMode && !m_gate.orderChangeAvailability().isAvailable()) || !mayRunEngine())
        co_return std::nullopt;
    // The dock counts as busy from the read on, so nothing else starts a run meanwhile.
    setAuditRunInFlight(true);
    const std::weak_ptr<Audit> weak = m_self;
    QFuture<GroupPlan> reading =
        runPooled(groupPlanPool(), &Audit::readGroupPlan, m_space.db(), m_space.sessionId(),
                          PlanBuilder::FSProbe::live(), interfaceAnchor(), true, selectedGroupIds);
    GroupPlan plan = co_await reading;
    std::shared_ptr<Audit> self = weak.lock();
    if (!self)
        co_return std::nullopt;
    self->setAuditRunInFlight(false);
    if (plan.error) {
        self->setAuditError(ReportedError::from(plan.error));
        co_return std::nullopt;
    }
    if (plan.draft.items.empty())
        co_return std::nullopt;
    // The space may have been archived, or started placing files, while the space was read.
    if (self->m_gate.isArchived() || (!exportMode && !self->m_gate.orderChangeAvailability().isAvailable()))
        co_return std::nullopt;
    const PlanRecord::Kind kind = exportMode ? PlanRecord::Kind::Export : PlanRecord::Kind::Apply;
    const std::optional<CanonicalLanguage> anchor = adoptsGeneratedGroupNames(plan.draft.items)
        ? std::optional<CanonicalLanguage>(interfaceAnchor())
        : std::nullopt;
    const std::shared_ptr<DatabaseQueue> db = self->m_space.db();
    const QString sessionId = self->m_space.sessionId();
    const QDateTime now = self->m_space.services().clock->now();
    // Filled on the runner: the default folders stored for the groups whose files landed in them (a move only).
    const auto storedDests = std::make_shared<QHash<QString, QString>>();
    // A draft with a blocked item is refused by the freeze, and reported like every engine error.
    QCoro::Task<std::shared_ptr<const EngineRun>> running = self->runAuditOperation(
        [draft = plan.draft, refGroups = plan.refGroups, dests = plan.dests, db, sessionId, anchor, kind, now,
         storedDests](ApplyEngine &engine) {
            return whileApplying(db, sessionId, anchor, [&](SessionStore &store) {
                const PlanRecord frozen = engine.freeze(draft, sessionId, kind, now);
                const Report report = engine.execute(frozen.id, std::nullopt, 0, now);
                if (kind == PlanRecord::Kind::Apply)
                    *storedDests = storeLandedDefaultDests(store, sessionId, readItems(engine, report.planId),
                                                           refGroups, dests);
                return report;
            });
        });
    self.reset();
    const std::shared_ptr<const EngineRun> run = co_await running;
    self = weak.lock();
    if (!self)
        co_return std::nullopt;
    QFuture<void> published = self->m_host.reloadAfterFilesChanged();
    std::optional<Report> report;
    if (run && run->report) {
        report = run->report;
        self->adoptStoredDefaultDests(*storedDests);
    }
    self.reset();
    co_await published;
    co_return report;
}

} // namespace zelvo
