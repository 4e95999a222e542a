// Rule partitions as organize tasks: the buckets of the chosen files, then one materialization of them as a proposal
// (new groups below what stays), as one recorded step, and what is said of it. The buckets come from the rule itself,
// made on a worker. A group's split by a rule is produced as a command and holds the same task (`runAsOrganizeTask`).

#include "kit/coordinator/organize/organize.h"

#include "kit/base/named_pools.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/coordinator/core/canvas_step.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/language_anchor_prediction.h"
#include "kit/coordinator/session_coordinator_types.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/canvas_feedback_localization.h"
#include "kit/vocabulary/partition_verb.h"
#include "kit/vocabulary/timeline_localization.h"

#include <QFileInfo>

#include <memory>

namespace zelvo {

namespace {

/// The files a partition sorts: each file of the cards in scope (none: every card) once, in canvas order.
QList<PartitionFact> partitionFactsOf(const CanvasSnapshot &snapshot, const std::optional<QSet<QString>> &cardIds)
{
    QList<PartitionFact> facts;
    QSet<QString> seen;
    for (const CardRecord &card : snapshot.cards) {
        if ((cardIds && !cardIds->contains(card.id)) || seen.contains(card.fileRefId))
            continue;
        const auto ref = snapshot.refsById.constFind(card.fileRefId);
        if (ref == snapshot.refsById.cend())
            continue;
        seen.insert(card.fileRefId);
        facts.append({card.fileRefId, QFileInfo(ref->currentPath).fileName(), ref->mtime});
    }
    return facts;
}

/// On a worker: the buckets, named in the language generated names take in the space; none (logged) when that
/// language cannot be read.
std::optional<PartitionBuckets> partitionProduce(const std::shared_ptr<DatabaseQueue> &db,
                                                 const QList<PartitionFact> &facts, PartitionDimension dimension,
                                                 CanonicalLanguage interfaceAnchor)
{
    try {
        const CanonicalLanguage anchor = predictedAnchor(SessionStore(db), interfaceAnchor);
        return PartitionBuckets::of(facts, dimension, anchor);
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        return std::nullopt;
    }
}

} // namespace

OrganizeProposal Organize::proposalFromPartition(const QList<PartitionBucket> &buckets, const QStringList &unsorted)
{
    OrganizeProposal proposal;
    for (const PartitionBucket &bucket : buckets)
        proposal.groups.append({QStringLiteral("partition-") + bucket.name, bucket.name, bucket.fileRefIds,
                                std::nullopt, std::nullopt});
    proposal.unsorted = unsorted;
    proposal.origin = OrganizeProposal::Model{};
    return proposal;
}

template<typename Body>
bool Organize::startPartitionTask(Body body)
{
    // A partition holds the task field as a run does: no run starts while it works, nor it while one runs.
    if (m_runFlow.isRunning())
        return false;
    setOrganizeGeneration(m_organizeGeneration + 1);
    m_runFlow.start(std::move(body));
    return true;
}

void Organize::runPartition(PartitionDimension dimension, const PartitionRequest &request)
{
    assertGuiThread();
    startPartitionTask([dimension, cardIds = request.cardIds](FlowSlot::Flow flow) {
        return applyPartition(flow, dimension, cardIds);
    });
}

bool Organize::runAsOrganizeTask(std::function<QCoro::Task<void>(FlowSlot::Flow)> body)
{
    assertGuiThread();
    Q_ASSERT(body);
    return startPartitionTask(std::move(body));
}

QCoro::Task<void> Organize::applyPartition(FlowSlot::Flow flow, PartitionDimension dimension,
                                           std::optional<QSet<QString>> cardIds)
{
    std::shared_ptr<Organize> self = flow.resume<Organize>();
    if (!self || (cardIds && cardIds->isEmpty()))
        co_return;
    const QList<PartitionFact> facts = partitionFactsOf(self->m_host.publishedSnapshot(), cardIds);
    const std::shared_ptr<DatabaseQueue> db = self->m_host.db();
    const CanonicalLanguage interfaceAnchor = interfaceLanguageAnchor();
    self.reset();

    auto producing = flow.run(NamedPools::userInitiated(), [db, facts, dimension, interfaceAnchor] {
        return partitionProduce(db, facts, dimension, interfaceAnchor);
    });
    const std::optional<std::optional<PartitionBuckets>> produced = co_await producing;
    self = flow.resume<Organize>();
    if (!self || !produced)
        co_return;
    if (!*produced) {
        self->m_host.showCanvasHint(spaceDataUnwritableMessage());
        co_return;
    }
    self->landPartition(dimension, cardIds, **produced);
}

void Organize::landPartition(PartitionDimension dimension, const std::optional<QSet<QString>> &cardIds,
                             const PartitionBuckets &buckets)
{
    assertGuiThread();
    if (buckets.buckets.isEmpty() && buckets.unsorted.isEmpty())
        return;
    const OrganizeProposal proposal = proposalFromPartition(buckets.buckets, buckets.unsorted);
    const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
    QSet<QString> scope;
    if (cardIds) {
        scope = *cardIds;
    } else {
        for (const CardRecord &card : snapshot.cards)
            scope.insert(card.id);
    }
    // The counts the label and the hint give leave out the files that stay where they are.
    const proposal_layout::CardResolution resolution =
        proposal_layout::resolveProposalCards(proposal, snapshot.cards, scope, m_host.selectedCardIds());
    const OrganizeProposal filtered = proposal_layout::proposalExcludingRefIds(proposal, resolution.multiReferenceRefIds);
    const qint64 groupCount = filtered.groups.size();
    const qint64 dissolvedCount = m_host.doomedGroups(filtered).size();
    const PartitionVerb verb = cardIds ? PartitionVerb::Selection : PartitionVerb::WholeSpace;
    const QString label = TimelineLocalization::partition(dimension, verb, groupCount);

    // The groups are written off the GUI thread; what is said of them follows once they landed.
    const std::weak_ptr<Organize> self = m_self;
    m_host.materializeProposalInBackground(
        proposal, [label](const OrganizeProposal &) { return label; }, CanvasOperationKind::Partition, scope,
        [self, dimension, verb, groupCount, dissolvedCount, chosen = cardIds.has_value()](
            const ProposalMaterialization &result) {
            const std::shared_ptr<Organize> part = self.lock();
            if (!part)
                return;
            switch (result.result) {
            case ProposalMaterialization::Result::Applied:
                // A step stopped half way was said so by the materialization; that stays the word.
                if (!result.interrupted)
                    part->m_host.showCanvasHint(
                        CanvasFeedbackLocalization::partitionApplied(dimension, verb, groupCount, dissolvedCount),
                        result.skippedCount > 0
                            ? std::optional(CanvasFeedbackLocalization::multiReferenceSkipped(result.skippedCount))
                            : std::nullopt);
                break;
            case ProposalMaterialization::Result::TargetsMissing:
                part->m_host.showCanvasHint(CanvasFeedbackLocalization::partitionAllMultiReference(chosen));
                break;
            case ProposalMaterialization::Result::NotApplied:
                // A refusal said its own text, if it had one.
                break;
            }
        });
}

} // namespace zelvo
