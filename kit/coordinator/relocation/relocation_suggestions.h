#pragma once

#include "kit/coordinator/core/space_host.h"
#include "kit/coordinator/relocation/relocation_rules.h"
#include "kit/skills/aggregation_suggestion.h"
#include "kit/coordinator/core/canvas_edit_types.h"
#include "kit/coordinator/core/canvas_step.h"
#include "kit/coordinator/core/canvas_step_table.h"
#include "kit/coordinator/core/field_table.h"
#include "kit/coordinator/core/flow_slot.h"
#include "kit/coordinator/session_coordinator_field_types.h"
#include "kit/vocabulary/canvas_operation_kind.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

class Clock;
class DatabaseQueue;
class EditGate;
class ModelProvider;
struct FilePlacement;
struct CanvasSnapshot;
struct SpaceModels;
struct UnderstandingBatchCallbacks;

using AggregationSuggestionList = QList<AggregationSuggestion>;
using OptRelocateCount = std::optional<qint64>;
/// Yields the text model a relocation run asks; called on a worker (choosing may read the keychain).
using RelocateProviderSource = std::function<std::shared_ptr<ModelProvider>()>;

/// Where loose cards of an open space could go: the relocation runs that ask the text model (automatic ones after
/// cards landed, manual ones the user asked for), the suggestions they leave for the user to accept or ignore, one at
/// a time or all at once, and the bookkeeping that keeps automatic runs from offering a decided card again. Lives on the GUI thread, owned by the space's coordinator; every entry point asserts that. Accepting moves
/// cards through the space's canvas editing as recorded steps; the lists live only as long as the coordinator.
class RelocationSuggestions final : public QObject
{
    Q_OBJECT
public:
    /// Every stored field, in table order.
    enum class Field {
#define ZELVO_FIELD(kind, Type, name, Name, initial) name,
#include "kit/coordinator/relocation/relocation_fields.h"
#undef ZELVO_FIELD
    };
    Q_ENUM(Field)

    /// What the suggestions reach of the space.
    class Host : public SpaceHost
    {
    public:
        virtual ~Host() = default;

        // Accepting.
        /// Gives the card a free place and a z-order inside the group, read fresh from the store; false (logged)
        /// when nothing was written. Does not change the card's group.
        virtual bool positionCardInGroup(const QString &cardId, const QString &leafId) = 0;
        /// Places every card in its group as `positionCardInGroup` one after the other would, then makes them members
        /// of their groups as one move (a step of its own), in one write transaction; answers the cards placed and
        /// moved. Each group places in batch (`RelocationRules::placesInBatch`).
        virtual RelocationRules::GroupPlacementOutcome placeCardsInGroups(const QList<RelocationRules::GroupPlacementRequest> &requests) = 0;
        /// As `placeCardsInGroups`, with the writes on a worker and the edit gate held until they landed: `finished`
        /// runs on the GUI thread with what was written, inside one recorded step of the row `AcceptSuggestions`
        /// taken from the rows before, and answers its outcome. False when nothing was started (`finished` never
        /// runs then).
        virtual bool placeCardsInGroupsInBackground(
            const QList<RelocationRules::GroupPlacementRequest> &requests,
            std::function<CanvasStepOutcome(const RelocationRules::GroupPlacementOutcome &)> finished) = 0;
        /// Makes the card a member of the group (the canvas editing's move, a step of its own).
        virtual void moveCardIntoGroup(const QString &cardId, const QString &groupId) = 0;
        /// The group's name for a history label ("组" for a group it cannot find).
        virtual QString canvasUndoGroupName(const QString &groupId) const = 0;
        /// Runs `body` as one canvas step of the row `step`.
        virtual void runStep(CanvasStep step, const std::function<CanvasStepOutcome()> &body) = 0;
        /// Adds the files to the canvas as loose cards.
        virtual void addFiles(const QStringList &paths) = 0;

        // What the runs read of the space.
        virtual bool isArchived() const = 0;
        /// A rename or organize is in flight, a rename error is shown or an apply result is open.
        virtual bool renameOrOrganizeBusy() const = 0;
        virtual std::optional<QString> sharedActionBusyReason() const = 0;
        /// The audit dock holds the space.
        virtual bool isAuditDocked() const = 0;
        virtual bool groupNameSuggestionRunning() const = 0;
        /// Writes the command message (and its detail when given).
        virtual void setCommandMessage(const QString &message, const std::optional<QString> &detail) = 0;
        virtual void showCanvasHint(const QString &hint, const std::optional<QString> &detail) = 0;
        virtual std::shared_ptr<DatabaseQueue> db() const = 0;
        virtual QString sessionId() const = 0;
        virtual QString spaceName() const = 0;
        /// The callbacks every understanding batch of the space takes.
        virtual UnderstandingBatchCallbacks understandingCallbacks() = 0;
        virtual void scheduleRelationScan() = 0;
        /// The models the settings choose now; called on a worker, so it touches no QObject. Empty: none.
        virtual std::function<SpaceModels()> modelChooser() const = 0;
        virtual Clock &clock() const = 0;
    };

    /// Cards one automatic run takes at most.
    static constexpr qsizetype automaticBatchCap = 20;
    /// Cards one manual run takes at most.
    static constexpr qsizetype manualBatchCap = 60;
    /// Candidate groups described to the model.
    static constexpr qsizetype describedTargetCap = 30;

    /// The suggestions own their window onto the space.
    RelocationSuggestions(const EditGate &gate, std::unique_ptr<Host> host, QObject *parent = nullptr);
    ~RelocationSuggestions() override;

#define ZELVO_FIELD ZELVO_FIELD_GETTER
#include "kit/coordinator/relocation/relocation_fields.h"
#undef ZELVO_FIELD

    static bool isObserved(Field field);
    static QString fieldName(Field field);

    /// Understood cards left loose by the latest runs that are still loose and have no pending suggestion; 0 while
    /// nothing is pending.
    qsizetype relocateUnmatchedCount() const;
    /// The loose cards of the published snapshot.
    qsizetype looseCardCount() const;

    /// Makes the list the pending suggestions, without those that keep their card loose (the order stays).
    void ingestSuggestions(const AggregationSuggestionList &suggestions);
    /// Records which understood cards the latest run left loose (the relocation run's report).
    void noteUnmatchedCards(const QSet<QString> &cardIds);
    /// Applies the suggestion; a move that can no longer be made drops it without deciding its card. Nothing while
    /// the space refuses edits.
    void acceptSuggestion(const QString &id);
    /// Drops the suggestion and marks it decided; works also while the space refuses edits.
    void ignoreSuggestion(const QString &id);
    /// Applies every pending suggestion as one recorded step labelled with the number applied; the list empties.
    /// Nothing while the space refuses edits. A list of moves into plain groups alone is written on a worker, the
    /// space refusing other edits meanwhile: the step, the list and the decided cards follow once it landed.
    void acceptAllSuggestions();
    /// The hint after an accept whose writes failed part way: "放进组中途失败，可 ⌘Z 撤销", in the user's language.
    static QString acceptFailedPartwayMessage();
    /// Marks every pending suggestion decided and empties the list; works also while the space refuses edits.
    void ignoreAllSuggestions();
    /// Drops the suggestions that no longer hold: their card is gone or no longer loose, or their target is gone.
    void scrubPendingSuggestions();

    /// The cards judged loose under `fingerprint`.
    QSet<QString> looseJudgedUnchanged(const QString &fingerprint) const;
    /// The fingerprint of the published snapshot's relocation targets.
    QString currentFingerprint() const;

    // Runs (relocation_runs.cpp) --------------------------------------------------------------------------------

    /// The user's request for the loose cards of these files (only the selected ones when given), with the text
    /// model when given (none: the settings choose it on a worker). Answers the text for the user: a refusal, also
    /// the command message, or that the run started.
    QString startManualRelocate(const QSet<QString> &fileRefIds, const std::optional<QSet<QString>> &selectedCardIds,
                                std::shared_ptr<ModelProvider> provider);
    /// New loose cards landed: an automatic run over fresh loose cards 4 s after the last such call, unless every
    /// new card is decided or judged under the current candidates.
    void scheduleRelocate(const QStringList &newCardIds, RelocateProviderSource provider = {});
    /// The pending debounce or retry; empty when none waits.
    TaskHandle relocateDebounceTask() const { return m_debounceFlow.task(); }
    /// The latest manual run; empty when none runs.
    TaskHandle relocateRunTask() const { return m_runFlow.task(); }
    /// The cards of the next automatic run, in snapshot order.
    QStringList incrementalRelocateBatchIds() const;

    /// The suggestions that still hold, in their order: one without a card always; one with a card only when the
    /// card is not decided, is loose, and its placement names no group or one of `validLeafIds`.
    static AggregationSuggestionList suggestionsStillValid(const AggregationSuggestionList &suggestions,
                                                           const QSet<QString> &processed,
                                                           const QSet<QString> &looseCardIds,
                                                           const QSet<QString> &validLeafIds);

Q_SIGNALS:
    /// An observed field changed. Emitted synchronously.
    void fieldChanged(zelvo::RelocationSuggestions::Field field);
    /// Something observed changed during this event-loop turn. Emitted once per turn.
    void changed();

private:
#define ZELVO_FIELD ZELVO_FIELD_SETTER
#include "kit/coordinator/relocation/relocation_fields.h"
#undef ZELVO_FIELD
    ZELVO_FIELD_TABLE_SUPPORT(RelocationSuggestions)

    /// Applies one suggestion; answers the suggestion ids it used up (empty when the move could not be made).
    QSet<QString> applyRelocation(const AggregationSuggestion &suggestion);
    /// The leading suggestions of `remaining` that move a loose card into a group that places in batch, each card
    /// once, as `applyRelocation` would find them one after the other; they leave `remaining`, with every other
    /// suggestion of the same id.
    AggregationSuggestionList takeBatchRun(AggregationSuggestionList &remaining) const;
    /// Applies a run of `takeBatchRun` as one placement and one move; answers the suggestion ids it used up and sets
    /// `interrupted` when the groups' re-layout failed after the cards were placed.
    QSet<QString> applyRelocationBatch(const AggregationSuggestionList &run, bool &interrupted);
    /// Applies a run of `takeBatchRun` that is the whole pending list with the writes on a worker; false when it
    /// could not start (nothing happened then).
    bool acceptBatchInBackground(const AggregationSuggestionList &run);
    /// What an accept of `run` that placed `outcome` leaves: the suggestions decided, the list empty, the hint after
    /// a failure part way; answers the accept's step outcome.
    CanvasStepOutcome finishAccept(const AggregationSuggestionList &run,
                                   const RelocationRules::GroupPlacementOutcome &outcome);
    void markProcessed(const QSet<QString> &ids);
    void enforceRelocateUnmatchedInvariant();
    static QSet<QString> looseCardIdsOf(const CanvasSnapshot &snapshot);
    static QSet<QString> relocationTargetIdsOf(const CanvasSnapshot &snapshot);

    // Runs.
    /// One batch operation's arguments.
    struct Batch;
    /// What a batch read and understood before the model is asked.
    struct BatchFiles;
    static QCoro::Task<void> runManual(FlowSlot::Flow flow, QStringList batch, std::shared_ptr<ModelProvider> provider,
                                       qint64 generation);
    static QCoro::Task<void> waitThenRunAutomatic(FlowSlot::Flow flow, QFuture<void> quiet,
                                                  RelocateProviderSource provider);
    /// The batch operation of every run; `flow` is the run's own. Counts itself in `activeRelocateBatches`.
    static QCoro::Task<void> runBatch(FlowSlot::Flow flow, std::shared_ptr<Batch> batch);
    static QCoro::Task<void> runBatchBody(FlowSlot::Flow flow, std::shared_ptr<Batch> batch);
    /// The batch's cards that go to the model, with their files; none when no card is left.
    std::shared_ptr<BatchFiles> collectBatchFiles(const Batch &batch);
    void fileDecidedAnswer(const Batch &batch, const BatchFiles &files, const QList<FilePlacement> &placements);
    /// No candidate group: understood cards are judged under the empty fingerprint.
    void fileNoTargets(const Batch &batch, const BatchFiles &files);
    void rescheduleRelocateRetry(RelocateProviderSource provider);
    void abortRelocateForAuditDock(bool force, bool suggestionsReady, const RelocateProviderSource &provider);
    void reportRelocateNotRun(const QString &described, bool force);
    /// The batch operation left: one fewer runs.
    void leaveBatch();
    RelocateProviderSource defaultProviderSource() const;

    const EditGate &m_gate;
    std::unique_ptr<Host> m_ownedHost;
    Host &m_host;
    std::shared_ptr<RelocationSuggestions> m_self;
    FlowSlot m_debounceFlow;
    FlowSlot m_runFlow;

#define ZELVO_FIELD ZELVO_FIELD_MEMBER
#include "kit/coordinator/relocation/relocation_fields.h"
#undef ZELVO_FIELD
};

} // namespace zelvo
