#pragma once

// AI organize of an open space: the state of at most one run and of the grouping proposal it leaves for review,
// the decisions on that proposal (rename a group, accept, cancel), and the rule partitions that run in the same task
// field and land through the same materialization.

#include "kit/coordinator/core/field_table.h"
#include "kit/coordinator/core/flow_slot.h"
#include "kit/tools/partition_buckets.h"
#include "kit/coordinator/core/proposal_layout.h"
#include "kit/coordinator/core/space_host.h"
#include "kit/coordinator/organize/organize_types.h"
#include "kit/coordinator/session_coordinator_field_types.h"
#include "kit/database/group_record.h"
#include "kit/vocabulary/canvas_operation_kind.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

class DatabaseQueue;
class ModelProvider;
struct BlockSlotProposal;
struct CanvasSnapshot;
struct PartitionRequest;
struct UnderstandingFacts;
struct UnderstandingBatchCallbacks;

/// The models a run works with, chosen by the caller (choosing may read the keychain).
struct OrganizeModels
{
    /// None: files are not analysed and the proposal groups by file type.
    std::shared_ptr<ModelProvider> text;
    /// None: images get no description.
    std::shared_ptr<ModelProvider> vision;
};

/// Lives on the GUI thread, owned by the space's coordinator; every entry point asserts that. Publishes its fields
/// as the coordinator does: `fieldChanged` at once, one coalesced `changed` per event-loop turn.
class Organize final : public QObject
{
    Q_OBJECT
public:
    /// Every stored field, in table order.
    enum class Field {
#define ZELVO_FIELD(kind, Type, name, Name, initial) name,
#include "kit/coordinator/organize/organize_fields.h"
#undef ZELVO_FIELD
    };
    Q_ENUM(Field)

    /// What organize reaches of its space.
    class Host : public SpaceHost
    {
    public:
        /// Makes the proposal's groups as one recorded step (the canvas editing's materialization), brings them into
        /// view and drops the relocation suggestions that no longer hold. `undoLabel` names the step from the proposal
        /// without its skipped files. The planning and the writes run off the GUI thread, the space taking no other
        /// edit meanwhile: `finished` runs with the result on the GUI thread, at once when it was refused at once,
        /// else on a later turn (not when the space is gone by then).
        virtual void materializeProposalInBackground(
            const OrganizeProposal &proposal, const std::function<QString(const OrganizeProposal &)> &undoLabel,
            CanvasOperationKind kind, const std::optional<QSet<QString>> &scopeCardIds,
            std::function<void(const ProposalMaterialization &)> finished) = 0;
        /// Splits the group into the proposal's top-level groups as one recorded step, brought into view as the
        /// proposal's are; none when refused or stopped half way, the reason in the command message.
        virtual std::optional<SubdivisionMaterialization>
        materializeSubdivision(const OrganizeProposal &proposal, const QString &groupId,
                               const QSet<QString> &multiReferenceRefIds) = 0;
        /// The published snapshot's groups that accepting the proposal would leave empty, in snapshot order.
        virtual QList<GroupRecord> doomedGroups(const OrganizeProposal &proposal) const = 0;
        virtual const QSet<QString> &selectedCardIds() const = 0;
        virtual std::optional<QString> lastCommandMessage() const = 0;
        virtual void setLastCommandMessage(const QString &message) = 0;
        virtual void clearLastCommandMessage() = 0;
        /// Moves on with every canvas hint shown: a flow compares it to see whether it showed one.
        virtual qint64 canvasUndoHintSerial() const = 0;
        virtual void showCanvasHint(const QString &hint, const std::optional<QString> &detail = {}) = 0;
        /// Closes the audit dock, which ends organize (`endOrganize`).
        virtual void closeAuditDock() = 0;
        /// Called after every write of the progress or the proposal: the right dock follows the audit dock.
        virtual void reconcileRightDockForAudit() = 0;

        // What a run reads of the space.
        virtual bool isArchived() const = 0;
        virtual bool acceptsEdits() const = 0;
        /// Another flow holds the space: a preflight, a rename input, progress or error, an apply result, a name
        /// suggestion.
        virtual bool otherFlowBusy() const = 0;
        virtual QSet<QString> collapsedHiddenCardIdsOutsideStackBrowse() const = 0;
        virtual std::shared_ptr<DatabaseQueue> db() const = 0;
        virtual QString sessionId() const = 0;
        /// The callbacks every understanding batch of the space takes.
        virtual UnderstandingBatchCallbacks understandingCallbacks() = 0;
        virtual void scheduleRelationScan() = 0;
        /// Chooses the models the user's settings pick now. Called on a worker (choosing may read the keychain), so
        /// it touches no QObject. Empty: no model is configured.
        virtual std::function<OrganizeModels()> modelChooser() const { return {}; }
    };

    /// Organize owns its window onto the space.
    Organize(std::unique_ptr<Host> host, QObject *parent = nullptr);
    ~Organize() override;

#define ZELVO_FIELD ZELVO_FIELD_GETTER
#include "kit/coordinator/organize/organize_fields.h"
#undef ZELVO_FIELD

    static bool isObserved(Field field);
    static QString fieldName(Field field);

    // Derived values ------------------------------------------------------------------------------------------------

    /// The split group; none unless the scope target is a subdivision. Reads `organizeScopeTarget`.
    std::optional<SubdivideTarget> organizeSubdivideTarget() const;
    /// The chosen cards; none unless the scope target is chosen cards. Reads `organizeScopeTarget`.
    std::optional<QSet<QString>> organizePartitionCardIds() const;
    /// None (not 0) while nothing was skipped. Reads `organizeMultiReferenceSkippedRefIds`.
    std::optional<qint64> organizeMultiReferenceSkippedCount() const;
    /// The groups accepting the pending proposal removes: the split group's children for a subdivision, otherwise
    /// the groups the proposal empties. Reads `organizeProposal`, `organizeScopeTarget`.
    QStringList proposalDissolveGroupNames() const;
    qint64 proposalDissolveGroupCount() const;
    /// A run is running or paused, or a proposal waits: the audit dock holds the space.
    bool holdsDock() const { return m_organizeProgress || m_organizeProposal; }

    // The run ---------------------------------------------------------------------------------------------------------

    /// Starts a run over the chosen cards (when given; the group is then ignored), the group to split, or the whole
    /// space. Answers what to tell the user: a refusal, also kept as the command message, or that the run started.
    std::optional<QString> startSmartOrganize(const OrganizeModels &models, const std::optional<QString> &groupId,
                                              const std::optional<QString> &instruction,
                                              const std::optional<QSet<QString>> &cardIds);
    /// Starts a run as `startSmartOrganize` does, with the models the settings choose now (chosen on a worker; none
    /// configured: the file-type rule). A refusal is shown as the canvas hint. A second start while the models are
    /// being chosen replaces the first.
    void startSmartOrganizeWithChosenModels(const std::optional<QString> &groupId,
                                            const std::optional<QSet<QString>> &cardIds);
    /// The models of a start are being chosen; empty when no start waits for them.
    TaskHandle choosingModelsTask() const { return m_chooseFlow.task(); }
    /// Stops the running run where it stands; its progress stays on the bar.
    void pauseOrganize();
    /// Goes on with a paused run over the same scope, with the models it started with.
    void resumeOrganize();
    /// Stops the run and forgets it; a pending proposal and a stored quota reason stay.
    void cancelOrganize();
    /// A run's task, or a rule partition's, is running.
    bool smartOrganizeRunning() const { return m_runFlow.isRunning(); }
    /// The running run's (or rule partition's) task and completion; empty when none runs.
    TaskHandle smartOrganizeTask() const { return m_runFlow.task(); }

    // Rule partitions -------------------------------------------------------------------------------------------------
    // Each runs as the organize task (`smartOrganizeTask`) under a new generation, and nothing starts while a task
    // exists; the caller has checked that the space may change and that no other flow holds it.

    /// Sorts the files of the chosen cards (or of the whole space) into one new group per type, extension or month,
    /// below what stays, as one recorded step; a file with several cards in scope stays where it is. Says what
    /// happened in the canvas hint. A request of no chosen card does nothing.
    void runPartition(PartitionDimension dimension, const PartitionRequest &request);
    /// Runs `body` as the organize task under a new generation (a rule split produced as a command holds it so); it
    /// goes on after each wait only while `Flow::isCurrent`. False, and nothing runs, when a task exists.
    bool runAsOrganizeTask(std::function<QCoro::Task<void>(FlowSlot::Flow)> body);
    /// One proposed group per bucket, in bucket order, with id "partition-" and the bucket's name.
    static OrganizeProposal proposalFromPartition(const QList<PartitionBucket> &buckets, const QStringList &unsorted);

    // Stages of a flow block ------------------------------------------------------------------------------------------

    /// The proposal still describes the snapshot: the block with its name, note and stages, and every item's card
    /// where the proposal found it.
    static bool blockSlotProposalFits(const BlockSlotProposal &proposal, const CanvasSnapshot &snapshot);

    // The pending proposal ------------------------------------------------------------------------------------------

    /// Renames a group of the pending proposal exactly as typed; an unknown id changes nothing.
    void renameProposalGroup(const QString &groupId, const QString &name);
    /// Makes the pending proposal's groups as one undoable step, written off the GUI thread: the proposal goes once it
    /// landed (a later turn); a refusal keeps it pending.
    void acceptProposal();
    /// Drops the run's progress and proposal and closes the audit dock.
    void cancelProposal();
    /// The audit dock was closed: nothing of organize stays.
    void endOrganize();

Q_SIGNALS:
    /// An observed field changed. Emitted synchronously.
    void fieldChanged(zelvo::Organize::Field field);
    /// Something observed changed during this event-loop turn. Emitted once per turn.
    void changed();

private:
#define ZELVO_FIELD ZELVO_FIELD_SETTER
#include "kit/coordinator/organize/organize_fields.h"
#undef ZELVO_FIELD
    ZELVO_FIELD_TABLE_SUPPORT(Organize)

    void publishProgress(const OptOrganizeProgress &progress);
    void publishProposal(const OptOrganizeProposal &proposal);
    /// A successful accept: the proposal and what described it go.
    void clearAcceptedState();
    /// Accepting a subdivide run's proposal.
    void acceptSubdivision(const SubdivideTarget &target);
    /// What follows the materialization of the accepted proposal: the proposal goes when it landed (unless another
    /// one came meanwhile), a refusal is said.
    void finishAccept(const OrganizeProposal &accepted, const ProposalMaterialization &result);
    /// The refusal of a start, if any, in the order the checks run; sets the scope target when none.
    std::optional<QString> startRefusal(const std::optional<QString> &groupId,
                                        const std::optional<QString> &instruction,
                                        const std::optional<QSet<QString>> &cardIds, OptOrganizeScopeTarget &scope);
    void startRun();
    /// The run's files, restricted to the scope, without files with several cards in it; false when it stops.
    struct RunFiles;
    std::optional<RunFiles> runFiles();
    static QCoro::Task<void> runSmartOrganize(FlowSlot::Flow flow, OrganizeModels models);
    static QCoro::Task<void> chooseModelsAndStart(FlowSlot::Flow flow, std::function<OrganizeModels()> choose,
                                                  std::optional<QString> groupId,
                                                  std::optional<QSet<QString>> cardIds);
    void noteQuotaRefusal(qint64 generation, BuiltinQuotaRecoveryReason reason);
    /// Starts `body` as the organize task under a new generation; false when a task exists.
    template<typename Body>
    bool startPartitionTask(Body body);
    static QCoro::Task<void> applyPartition(FlowSlot::Flow flow, PartitionDimension dimension,
                                            std::optional<QSet<QString>> cardIds);
    /// What follows the buckets, on the GUI thread without a wait: one materialization, written off the GUI thread,
    /// and what is said of it once it landed.
    void landPartition(PartitionDimension dimension, const std::optional<QSet<QString>> &cardIds,
                       const PartitionBuckets &buckets);

    std::unique_ptr<Host> m_ownedHost;
    Host &m_host;
    /// Flows see the part through this (it deletes nothing); it goes first when the part does.
    std::shared_ptr<Organize> m_self;
    FlowSlot m_runFlow;
    /// Choosing the models of a start from the menus, before the run begins.
    FlowSlot m_chooseFlow;
    OrganizeModels m_runModels;

#define ZELVO_FIELD ZELVO_FIELD_MEMBER
#include "kit/coordinator/organize/organize_fields.h"
#undef ZELVO_FIELD
};

} // namespace zelvo
