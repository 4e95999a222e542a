#pragma once

// Commands of an open space: producing a tool decision into a result that has not touched the space yet, and
// applying such a result through the space's own operations (canvas edits, the rename review, the AI flows, search
// hits and file actions).

#include "kit/agent/router_decision.h"
#include "kit/base/canonical_language.h"
#include "kit/command_bar/command_bar_model.h"
#include "kit/command_bar/effect_applier.h"
#include "kit/command_bar/produced.h"
#include "kit/command_bar/resolve_context.h"
#include "kit/coordinator/core/field_table.h"
#include "kit/coordinator/core/nl_block_target_flight.h"
#include "kit/coordinator/core/proposal_layout.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/core/space_host.h"
#include "kit/coordinator/core/task_handle.h"
#include "kit/dock/app_dock_system_performing.h"
#include "kit/tools/partition_buckets.h"
#include "kit/tools/group_stow_direction.h"
#include "kit/tools/slot_assignment.h"
#include "kit/vocabulary/canvas_operation_kind.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

class Clock;
class DatabaseQueue;
class ModelProvider;
class SemanticDecisionRouter;
struct BlockSlotProposal;
struct CanvasSnapshot;
struct OrganizeProposal;
struct RenameProposal;

/// The cards that were selected when a command was produced, with their files.
struct ProducedSelection
{
    QSet<QString> fileRefIds;
    QSet<QString> cardIds;
    friend bool operator==(const ProducedSelection &, const ProducedSelection &) = default;
};
using OptProducedSelection = std::optional<ProducedSelection>;
/// The newest request of a menu command for the command bar, until the bar takes it.
using OptCommandBarPresentationRequest = std::optional<CommandBarModel::PresentationRequest>;
/// The start stamp of a menu command (`commandClock`), if any.
using OptMenuCommandStamp = std::optional<quint64>;

/// A natural-language search in flight: the newest search input when the instruction lifted off, and the search
/// decision produced for it with the cards that stood for the selection. Its hits land only while no newer search
/// input came and the decision is the one produced.
struct NLSearchFlight
{
    qint64 intentSeq = 0;
    std::optional<RouterDecision> decision;
    std::optional<QSet<QString>> selectionOverride;
    friend bool operator==(const NLSearchFlight &, const NLSearchFlight &) = default;
};
using OptNLSearchFlight = std::optional<NLSearchFlight>;

/// What a file action did: the sentence to show and the files it acted on, in order (none when it acted on none).
struct FileActionOutcome
{
    QString message;
    QStringList fileRefIds;
    friend bool operator==(const FileActionOutcome &, const FileActionOutcome &) = default;
};

/// Lives on the GUI thread, owned by the space's coordinator; every entry point asserts that. It keeps only the
/// selections captured when a command was produced.
class CommandController final : public QObject, private CommandEffectHost
{
    Q_OBJECT
public:
    /// Every stored field, in table order.
    enum class Field {
#define ZELVO_FIELD(kind, Type, name, Name, initial) name,
#include "kit/coordinator/command/command_fields.h"
#undef ZELVO_FIELD
    };
    Q_ENUM(Field)

    /// The block a natural-language request in flight aims at, with its utterance.
    struct BlockTargetFlight
    {
        std::optional<QString> utterance;
        std::optional<QString> selectedBlockId;
    };

    /// What commands reach of their space: its state and the operations that carry a result out. Each operation is
    /// the one the space's menus and registry run, never a copy.
    class Host : public SpaceHost
    {
    public:
        virtual std::shared_ptr<DatabaseQueue> db() const = 0;
        virtual QString sessionId() const = 0;
        virtual Clock &clock() const = 0;
        /// Chooses the models of the user's settings; called on a worker. Empty: none is configured.
        virtual std::function<SpaceModels()> modelChooser() const = 0;
        /// The router of semantic decisions of the user's settings; called on a worker (it reads the keychain).
        virtual std::function<std::shared_ptr<SemanticDecisionRouter>()> decisionRouterSource() const = 0;

        // Reading the space.
        virtual const QSet<QString> &selectedCardIds() const = 0;
        /// The files of the override's cards, else of the selected cards.
        virtual QSet<QString> selectedFileRefIds(const std::optional<QSet<QString>> &selectionOverride) const = 0;
        virtual std::optional<BlockTargetFlight> blockTargetFlight() const = 0;
        /// Records the block target of a natural-language request, or ends it with none.
        virtual void recordNLBlockTargetFlight(const OptNLBlockTargetFlight &flight) = 0;
        /// The block holding the whole selection; none while a link is selected.
        virtual std::optional<QString> currentSelectedBlockId() const = 0;
        /// The sequence number of the newest search input, moved on by every edit and clearing of the search.
        virtual qint64 searchIntentSeq() const = 0;
        /// Why a command that ends in a file-system plan may not run now; none when it may.
        virtual std::optional<QString> fsPlanGateRejection() const = 0;
        /// The stored language of generated content, else the interface's; never fails.
        virtual CanonicalLanguage queryAnchor() const = 0;
        virtual bool acceptsEdits() const = 0;
        virtual bool isArchived() const = 0;
        /// A rename or organize is in flight, a rename error or an apply result is shown.
        virtual bool renameOrOrganizeBusy() const = 0;
        /// The organize part's task (a run or a rule partition) exists.
        virtual bool smartOrganizeTaskExists() const = 0;
        virtual bool isAuditDocked() const = 0;
        virtual QSet<QString> collapsedHiddenCardIdsOutsideStackBrowse() const = 0;

        // Feedback.
        virtual std::optional<QString> lastCommandMessage() const = 0;
        virtual void setLastCommandMessage(const QString &message) = 0;
        virtual void clearLastCommandMessage() = 0;
        virtual void clearLastCommandFeedbackDetail() = 0;
        virtual void showCanvasHint(const QString &hint, const std::optional<QString> &detail = {}) = 0;
        /// Moves on with every canvas hint shown.
        virtual qint64 canvasUndoHintSerial() const = 0;

        // Canvas edits, each one recorded step.
        /// A grouping and a partition, as organize lands a proposal: planned and written on the edits' write thread
        /// while the edit gate holds other edits off. `finished` runs with the result at once when refused at once
        /// (the gate's reason then in the command message), else on a later turn once it landed (not when the space
        /// is gone by then). The groups a partition made come into view and the relocation suggestions that no
        /// longer hold go; a grouping's one created group is the one it made.
        virtual void materializeCreateGroupInBackground(const QString &name, const QSet<QString> &fileRefIds,
                                                        std::function<void(const ProposalMaterialization &)> finished) = 0;
        virtual void materializeProposalInBackground(const OrganizeProposal &proposal,
                                                     const std::function<QString(const OrganizeProposal &)> &undoLabel,
                                                     CanvasOperationKind kind,
                                                     const std::optional<QSet<QString>> &scopeCardIds,
                                                     std::function<void(const ProposalMaterialization &)> finished) = 0;
        virtual std::optional<SubdivisionMaterialization>
        materializeSubdivision(const OrganizeProposal &proposal, const QString &groupId,
                               const QSet<QString> &multiReferenceRefIds) = 0;
        virtual std::optional<QString> materializeGroupVisibility(const QSet<QString> &groupIds, bool collapsed,
                                                                  bool requestedAll) = 0;
        virtual std::optional<QString> materializeGroupStow(GroupStowDirection direction) = 0;
        virtual std::optional<QString> materializeAssignSlots(const QString &blockId,
                                                              const QList<SlotAssignment> &assignments) = 0;
        /// The reviewed stage placements still describe the canvas: the block as proposed, every card where found.
        virtual bool slotProposalFits(const BlockSlotProposal &proposal) const = 0;
        /// One proposed group per bucket, as the rule partitions build it.
        virtual OrganizeProposal proposalFromPartition(const QList<PartitionBucket> &buckets,
                                                       const QStringList &unsorted) const = 0;

        // Flows.
        virtual QString startManualRelocate(const QSet<QString> &fileRefIds,
                                            const std::optional<QSet<QString>> &selectedCardIds,
                                            std::shared_ptr<ModelProvider> provider) = 0;
        virtual std::optional<QString> startSmartOrganize(const SpaceModels &models,
                                                          const std::optional<QString> &groupId,
                                                          const std::optional<QString> &instruction,
                                                          const std::optional<QSet<QString>> &cardIds) = 0;
        virtual std::optional<QString> startSmartGroupRename(const QString &groupId,
                                                             std::shared_ptr<ModelProvider> provider) = 0;
        /// Puts the proposal under review (a fresh failure count, no error) and opens the inspector on it.
        virtual void presentRenameProposal(const RenameProposal &proposal) = 0;

        // Search.
        /// Ends the canvas search and removes the dimming.
        virtual void clearSearch() = 0;
        /// The command's files as the search's hits, under the decision they came from and the cards that stood for
        /// the selection then; the feedback text.
        virtual QString showSearchHits(const QStringList &orderedFileRefIds,
                                       const std::optional<RouterDecision> &decision,
                                       const std::optional<QSet<QString>> &selectionOverride) = 0;

        // Files.
        virtual SystemFileActionPerforming &systemFileActions() const = 0;
        virtual AppDockSystemPerforming &appDockSystem() const = 0;
        /// The compare overlay over these files (2 to 6), its limit hint cleared.
        virtual void showCompareFiles(const QList<FileRefRecord> &refs) = 0;
        /// The file alone in the separate preview panel.
        virtual void previewFile(const QUrl &url) = 0;
        /// Selects the card alone (no group, no link), opens the inspector and the preview island; whether the
        /// island then shows.
        virtual bool previewCardInIsland(const QString &cardId) = 0;
    };

    explicit CommandController(std::unique_ptr<Host> host, QObject *parent = nullptr);
    ~CommandController() override;

#define ZELVO_FIELD ZELVO_FIELD_GETTER
#include "kit/coordinator/command/command_fields.h"
#undef ZELVO_FIELD

    static bool isObserved(Field field);
    static QString fieldName(Field field);

    /// Where produce takes the semantic decision router from (called on a worker); empty: the space's settings.
    void setDecisionRouterSource(std::function<std::shared_ptr<SemanticDecisionRouter>()> source)
    {
        m_routerSource = std::move(source);
    }

    // Producing -------------------------------------------------------------------------------------------------------

    /// A typed instruction lifts off: opens a natural-language search flight at the newest search input and makes
    /// the selected block the target of the instruction, with no utterance yet.
    void stampNLSearchIntent();

    /// Runs the decision through the command pipeline over the space as it is now, and answers the result without
    /// applying it. Refusals of the space are `CommandGateError`s; the pipeline's errors pass unchanged. The
    /// models, the decision router and the stored facts are read on a worker. `fillsNLSearchFlight` marks the
    /// natural-language search path, whose search decision is recorded on the search flight in flight; `selectionOverride` stands for the selected cards; `slotProgress` reaches
    /// the flow-block tools and may be called from any thread.
    QCoro::Task<Produced> produceCommand(RouterDecision decision, bool fillsNLSearchFlight,
                                         std::optional<QSet<QString>> selectionOverride,
                                         std::function<void(const SlotProposalProgress &)> slotProgress);
    /// The space as a command sees it, from the published snapshot: every field but the space's name and the
    /// understanding facts, which are read from the database (`readStoredFacts`), and the decision router. Without
    /// `drawsCanvas` the canvas's part is left to `describeCanvas`, for a caller that draws it on a worker.
    ResolveContext makeResolveContext(const std::optional<QSet<QString>> &selectionOverride,
                                      std::shared_ptr<ModelProvider> provider, CanonicalLanguage languageAnchor,
                                      const std::optional<QString> &selectedBlockId, const QString &utterance,
                                      std::function<void(const SlotProposalProgress &)> slotProgress,
                                      bool drawsCanvas = true) const;
    /// The canvas's part of the context: the files, the groups with their members, the blocks and the placements.
    /// Any thread: it reads only the snapshot given.
    static void describeCanvas(ResolveContext &context, const CanvasSnapshot &snapshot);
    /// Fills the space's name and the files' understanding facts of the context from the database, each its own
    /// read; a failed read leaves its field empty. Never on the GUI thread.
    static void readStoredFacts(ResolveContext &context, const std::shared_ptr<DatabaseQueue> &db,
                                const QString &sessionId);
    /// The produced value without the targets of an `open` file action that cannot be opened.
    Produced filteringUnactionableOpenTargets(Produced produced) const;

    // Applying --------------------------------------------------------------------------------------------------------

    /// Carries the result out on the space and answers the sentence to show, if any; longer-lived texts stay in the
    /// space's command message and canvas hint. Never throws.
    std::optional<QString> applyCommand(const Produced &produced);
    /// Opens the rename review of the plan, or says why not.
    std::optional<QString> presentPlanProposal(const PlanProposal &proposal);

    // Menu commands (menu_routes.cpp) ----------------------------------------------------------------------------------
    // The organize and relocate verbs of the menus build the decision the bar's agent would have made, produce it,
    // then apply the result at once or hand it to the command bar for confirmation.

    /// How a menu command produces; `produceCommand` with `fillsNLSearchFlight` set unless replaced.
    using MenuProducer = std::function<QCoro::Task<Produced>(
        RouterDecision decision, std::optional<QSet<QString>> selectionOverride,
        std::function<void(const SlotProposalProgress &)> slotProgress)>;
    void setMenuProducer(MenuProducer producer) { m_menuProducer = std::move(producer); }

    /// A new start stamp: the clock's `commandClock`, and always later than the stamp before it in this space.
    quint64 takeMenuCommandStamp();
    /// A result that changes the canvas, plans file changes or opens files that ask first goes to the command bar
    /// under the stamp; anything else is applied here.
    void routeMenuProduced(const Produced &produced, const QSet<QString> &selection, quint64 startedAt);
    /// Applies the result here; the command message (else, with `showsStartText`, the text applying returned) is
    /// shown as the hint when applying showed none.
    void applyMenuProduced(const Produced &produced, bool showsStartText = false);
    /// Clears the pending request when it is the one with that id.
    void consumeCommandBarPresentationRequest(const QUuid &id);
    /// Cancels the flow-block split started at that stamp, when it is the one running.
    void cancelMenuCommand(quint64 startedAt);

    /// Organizes the space, the chosen cards or a plain group (split): produce, then route. Not stored.
    void startOrganizeMenuRun(const std::optional<QString> &groupId, const std::optional<QSet<QString>> &cardIds,
                              quint64 startedAt);
    /// Proposes the stages of a flow block's cards for review in the bar: started, progress, then the result or the
    /// failure. Cancels the split before it.
    void runBlockSubdivideTool(const QString &blockId, const QString &blockName, quint64 startedAt);
    /// Produces the split of the group by the dimension over its member cards and applies it here. Awaited inside
    /// the organize task; `stillCurrent` tells whether that task may still land its result.
    QCoro::Task<void> subdividePartitionMenuRun(QString groupId, PartitionDimension dimension,
                                                std::function<bool()> stillCurrent);
    /// Relocates the space's loose cards (none given) or the chosen ones: produce, then apply here. Not stored.
    void startRelocateMenuRun(const std::optional<QSet<QString>> &cardIds);

    /// The flow-block split that runs; empty when none does.
    const TaskHandle &menuProduceTask() const { return m_menuProduceTask; }
    /// Menu commands started and not yet routed, the flow-block split's included.
    int menuCommandsInFlight() const { return m_menuCommandsInFlight; }

    // File actions ----------------------------------------------------------------------------------------------------

    /// The files of these ids the canvas knows and that are neither missing nor in the Trash, in the given order.
    QList<FileRefRecord> actionableFileRefs(const QStringList &orderedFileRefIds) const;
    FileActionOutcome performFileAction(FileActionVerb verb, const QStringList &orderedFileRefIds);
    FileActionOutcome presentFileActionPreview(const QList<FileRefRecord> &orderedFileRefs);
    /// Opens the files with the application; none when it is not installed, no file can be opened or the system
    /// refused.
    std::optional<QString> performAppDockOpen(const QString &bundleIdentifier,
                                              const std::optional<QString> &lastKnownPath,
                                              const QStringList &orderedFileRefIds);
    /// Whether opening the file runs code (an executable, a script, a desktop entry…): such an open always asks
    /// first. False for a file the canvas does not know.
    bool opensRunnableFile(const QString &fileRefId) const;

    /// The files of the group's cards (its own and those of its direct child groups) that have several of them.
    QSet<QString> memberMultiReferenceRefIds(const QString &groupId) const;

Q_SIGNALS:
    /// An observed field changed. Emitted synchronously.
    void fieldChanged(zelvo::CommandController::Field field);
    /// Something observed changed during this event-loop turn. Emitted once per turn.
    void changed();

private:
#define ZELVO_FIELD ZELVO_FIELD_SETTER
#include "kit/coordinator/command/command_fields.h"
#undef ZELVO_FIELD
    ZELVO_FIELD_TABLE_SUPPORT(CommandController)

    /// The refusal of the space before the pipeline runs, if any, and whether the tool gets the text model.
    struct ProduceGate;
    ProduceGate produceGate(const RouterDecision &decision) const;
    /// Remembers the selection of a produced smart-organize or relocate action.
    void captureProducedSelection(const Produced &produced, const RouterDecision &decision,
                                  const std::optional<QSet<QString>> &selectionOverride);

    // CommandEffectHost: the four kinds of result.
    void clearCommandFeedbackDetail() override;
    std::optional<QString> materializeCommandCanvas(const CanvasMutation &mutation) override;
    void showCommandMessage(const QString &text) override;
    std::optional<QString> runCommandImperative(const ImperativeAction &action) override;
    std::optional<QString> presentCommandPlan(const PlanProposal &proposal) override;

    std::optional<QString> applyCreateGroup(const CanvasMutation::CreateGroup &grouping);
    std::optional<QString> applyPartition(const CanvasMutation::Partition &partition);
    /// What a canvas change answers at once: none once it runs, else what it was refused with.
    std::optional<QString> startedOrRefused(const std::optional<ProposalMaterialization> &atOnce) const;
    /// Says what a partition that landed came to; a refusal with nothing shown since `hintSerial` as the hint.
    void partitionLanded(const ProposalMaterialization &outcome, qint64 hintSerial);
    std::optional<QString> applySubdivide(const CanvasMutation::Subdivide &subdivide);
    std::optional<QString> applyReviewSlots(const BlockSlotProposal &proposal);
    std::optional<QString> runSmartOrganize(const ImperativeAction::SmartOrganize &action);
    /// The hits of a search command, unless a newer search input came since its instruction lifted off.
    std::optional<QString> runRevealSearchHits(const ImperativeAction::RevealSearchHits &hits);
    std::optional<QString> runFileAction(const ImperativeAction::FileAction &action);

    // Menu commands (menu_routes.cpp).
    void publishCommandBarRequest(CommandBarModel::PresentationRequest::Content content, quint64 startedAt);
    QCoro::Task<Produced> produceMenuCommand(RouterDecision decision, std::optional<QSet<QString>> selectionOverride,
                                             std::function<void(const SlotProposalProgress &)> slotProgress);
    /// What producing a menu command came to: the result, or the failure (already logged).
    struct MenuProduceOutcome
    {
        std::optional<Produced> produced;
        std::exception_ptr failure;
    };
    QCoro::Task<MenuProduceOutcome> produceMenuCommandLogged(RouterDecision decision,
                                                             std::optional<QSet<QString>> selectionOverride);
    /// Produces, then routes the result under `routedAt`, or applies it here without one (a relocation: its start
    /// text is the hint). A command routed under a stamp that fails says why in the command bar.
    QCoro::Task<void> menuRun(RouterDecision decision, std::optional<QSet<QString>> selectionOverride,
                              QSet<QString> selection, std::optional<quint64> routedAt);
    QCoro::Task<void> blockSubdivideRun(RouterDecision decision, QString blockName, quint64 startedAt,
                                        TaskHandle task);

    std::unique_ptr<Host> m_ownedHost;
    Host &m_host;
    /// Tasks see the part through this (it deletes nothing); it goes first when the part does.
    std::shared_ptr<CommandController> m_self;
    /// The models the settings chose for the last produced command other than a search; the flows a command starts
    /// use them.
    SpaceModels m_modelsAtProduce;
    std::function<std::shared_ptr<SemanticDecisionRouter>()> m_routerSource;
    /// The decision of the command being applied now (for the search it reveals).
    const Produced *m_applying = nullptr;
    MenuProducer m_menuProducer;
    /// The flow-block split that runs (`menuProduceStartedAt` is its stamp).
    TaskHandle m_menuProduceTask;
    quint64 m_lastMenuCommandStamp = 0;
    int m_menuCommandsInFlight = 0;

#define ZELVO_FIELD ZELVO_FIELD_MEMBER
#include "kit/coordinator/command/command_fields.h"
#undef ZELVO_FIELD
};

} // namespace zelvo
