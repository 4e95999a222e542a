#pragma once

// Renaming files from the canvas: whether a card's file can be renamed, the name field and the template the
// inspector shows for it, the proposal under review with where each of its names would land, the manual rename
// and its re-check of the file, template and AI renames, applying the proposal as one plan, and the error of a
// rename that failed.

#include "kit/apply/apply_engine.h"
#include "kit/base/clock.h"
#include "kit/coordinator/core/field_table.h"
#include "kit/coordinator/core/flow_slot.h"
#include "kit/coordinator/core/space_host.h"
#include "kit/coordinator/renaming/renaming_types.h"
#include "kit/coordinator/session_coordinator_field_types.h"
#include "kit/fileref/file_ref_store.h"

#include <QCoro/QCoroTask>

#include <QFuture>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace zelvo {

class EditGate;
class ModelProvider;
class SpaceContext;
struct LandedTimelineStep;
struct PlanRecord;

/// The rename requests of an open space. Lives on the GUI thread, owned by the space's coordinator; every entry point
/// asserts that.
class Renaming final : public QObject
{
    Q_OBJECT
public:
    /// Every stored field of the part, in table order.
    enum class Field {
#define ZELVO_FIELD(kind, Type, name, Name, initial) name,
#include "kit/coordinator/renaming/renaming_fields.h"
#undef ZELVO_FIELD
    };
    Q_ENUM(Field)

    /// What the renaming reaches of its space beyond the edit gate.
    class Host : public SpaceHost
    {
    public:
        /// No flow of the space holds renames back now.
        virtual bool canBeginRename() const = 0;
        /// Opens the inspector, which shows the name field and the template.
        virtual void openInspector() = 0;
        /// The first reason why the actions the space's flows share are busy, or none.
        virtual std::optional<QString> sharedActionBusyReason() const = 0;
        /// Shows on the canvas at once that a refresh found the reference moved.
        virtual void reflectRefRelocated(const QString &refId, const FileRefStore::RefreshOutcome &outcome) = 0;
        /// Builds the canvas again from the store: a reference's status or path changed.
        virtual void rebuildForChangedRef() = 0;
        /// Shows a hint on the canvas.
        virtual void showCanvasHint(const QString &hint) = 0;
        /// A rename plan ran on the apply runner: takes the landed timeline and the undoable plans it read after
        /// the run (none: unread, the old ones stay) and reloads the canvas; the future completes once the reloaded
        /// snapshot is published.
        virtual QFuture<void> adoptRenamePlanRun(const std::optional<std::vector<LandedTimelineStep>> &landed,
                                                 const std::optional<std::vector<PlanRecord>> &undoable) = 0;
    };

    /// How long the resolution of a proposal waits after its last assignment.
    static constexpr std::chrono::milliseconds resolveDebounce{160};

    Renaming(const SpaceContext &space, const EditGate &gate, Host &host, QObject *parent = nullptr);
    ~Renaming() override;
    /// The part's flows resume only while it lives; set once it is owned by a shared pointer.
    void setSelf(std::weak_ptr<Renaming> self);

#define ZELVO_FIELD ZELVO_FIELD_GETTER
#include "kit/coordinator/renaming/renaming_fields.h"
#undef ZELVO_FIELD

    static bool isObserved(Field field);
    static QString fieldName(Field field);

    /// The card's file can be renamed: the card is on the canvas, its file is there (found or relocated) and not
    /// in the Trash.
    bool canRenameCard(const QString &cardId) const;
    /// The rename of one card by hand, from a menu: opens the inspector on the name field.
    void requestManualRename(const QString &cardId);
    /// Shows the name field of the card; refused while a rename runs or edits are refused.
    void beginManualRename(const QString &cardId);
    /// The rename of the cards by a template (none: the whole space), from a menu: opens the inspector.
    void requestTemplateRename(const QSet<QString> &cardIds);
    void beginTemplateRename(const std::optional<QSet<QString>> &cardIds);
    /// The name field or template was closed without renaming.
    void cancelRenameInput();
    /// The error of a failed rename was closed.
    void dismissRenameError();

    // The proposal and its resolution ---------------------------------------------------------------------------

    /// Stores the proposal under review (none clears it) and schedules its resolution, also for an equal value.
    void assignRenameProposal(const OptRenameProposal &proposal);
    /// A command's proposal goes under review: the failure count and the error of an earlier one go.
    void presentRenameProposal(const RenameProposal &proposal);
    /// Why a command that ends in a file-system plan may not run now, or none: the archived space, else the busy
    /// reason of the shared actions.
    std::optional<QString> fsPlanGateRejection() const;

    // The manual rename -----------------------------------------------------------------------------------------

    /// Turns the typed name into a proposal of one entry once a re-check found the card's file present, in place
    /// and outside the Trash; otherwise says why in `renameError`. Refused silently while a rename task or a
    /// proposal exists, while edits are refused, and for a name that cleans to nothing.
    void runManualRename(const QString &cardId, const QString &newName);
    /// A re-check of the manual input runs. Reads `renameInput`, `renameTask`.
    bool isRenameRecheckInFlight() const { return m_renameInput.has_value() && bool(m_renameTask); }
    /// The file name of the card's file, extension included; none when it cannot be renamed.
    std::optional<QString> currentName(const QString &cardId) const;

    // Template and AI renames, editing and applying (renaming_proposals.cpp, renaming_apply.cpp) ----------------

    /// The rename items of the chosen cards (none: all cards) as the published snapshot shows them, with the
    /// files' understanding read on a worker.
    QCoro::Task<RenameItemList> buildRenameItems(std::optional<QSet<QString>> cardIds) const;
    /// Asks the template tool for a proposal of the chosen cards (none: the whole space). Refused silently while a
    /// rename task or a proposal exists or edits are refused; a proposal with entries or skipped files replaces
    /// the input, anything else (an error is logged) leaves the input open.
    void runTemplateRename(const QString &templateText, const std::optional<QSet<QString>> &cardIds);
    /// Asks the text model for names of the chosen cards' files (none: the whole space), showing the progress
    /// until it answers; its failure becomes `renameError`. Refused silently like the template rename, and when
    /// the scope holds no file.
    void runSmartRename(const std::optional<QSet<QString>> &cardIds, std::shared_ptr<ModelProvider> provider);
    /// The AI rename of a menu or the command bar: the settings choose the text model (on a worker), then
    /// `runSmartRename` runs with it. An empty set means the whole space.
    void requestSmartRename(const QSet<QString> &cardIds);
    /// Replaces the new name of the proposal's first entry of the file, as typed; nothing without such an entry or
    /// while the proposal's plan runs.
    void updateRenameEntry(const QString &fileRefId, const QString &newName);
    /// Applies the proposal as one frozen rename plan on the space's apply runner; the space is applying
    /// meanwhile. The report of the run, or none when nothing ran: no proposal, edits refused, another run on the
    /// runner, nothing that would change on disk (the proposal is cleared), the content-language anchor not
    /// writable (a hint; the proposal stays), or an engine or store error (a hint; the proposal keeps the entries
    /// not renamed and `renameApplyFailedCount` counts them). After a partial run the proposal keeps the failed
    /// and pending files, so that accepting again retries them.
    QCoro::Task<std::optional<ApplyEngine::ExecutionReport>> acceptRenameProposal();
    /// Abandons the proposal and the running rename task, and clears the progress, the failure count and the error.
    void cancelRenameProposal();
    /// The canvas snapshot was published again: the open template input's items are read again.
    void snapshotChanged();

Q_SIGNALS:
    /// An observed field changed. Emitted synchronously.
    void fieldChanged(zelvo::Renaming::Field field);
    /// Something observed changed during this event-loop turn. Emitted once per turn.
    void changed();

private:
#define ZELVO_FIELD ZELVO_FIELD_SETTER
#include "kit/coordinator/renaming/renaming_fields.h"
#undef ZELVO_FIELD
    ZELVO_FIELD_TABLE_SUPPORT(Renaming)

    /// A rename input may open: no rename runs or awaits review and edits are accepted.
    bool renameInputMayOpen() const;
    void didSetRenameProposal(const OptRenameProposal &previous);
    void didSetRenameInput(const OptRenameInput &previous);
    /// Debounces the resolution: a schedule supersedes the pending one, and clearing the proposal empties the
    /// resolution at once.
    void scheduleRenameResolve();
    /// Resolves the current proposal against the space's references and the disk on a worker.
    void recomputeRenameResolved();
    static QCoro::Task<void> runResolution(FlowSlot::Flow flow, QList<RenameProposal::RenameEntry> entries);

    /// What the re-check of a manual rename captured when it started.
    struct ManualRecheck;
    /// What the re-check found of the reference; none when the refresh or its read-back threw.
    struct RecheckedRef;
    static QCoro::Task<void> runManualRecheck(FlowSlot::Flow flow, ManualRecheck recheck);
    /// Shows on the canvas what a successful re-check found, current or not.
    void reflectRecheck(const ManualRecheck &recheck, const RecheckedRef &found);
    /// Turns a current re-check's finding into the proposal or the error.
    void decideManualRename(const ManualRecheck &recheck, const std::optional<RecheckedRef> &found);
    /// The card's file reference id when the card and its reference are in the published snapshot.
    std::optional<QString> snapshotRefIdOf(const QString &cardId) const;

    /// Reads the items of the open template input on a worker; clears them when no template input is open.
    void refreshRenameInputItems();
    static QCoro::Task<void> runInputItemsRead(FlowSlot::Flow flow, std::optional<QSet<QString>> cardIds);

    /// One template or AI rename as it started.
    struct ProposalRequest;
    /// What the producer gave on its worker.
    struct ProducedProposal;
    void startProposal(ProposalRequest request);
    static QCoro::Task<void> runProposal(FlowSlot::Flow flow, ProposalRequest request);
    static ProducedProposal produceOnWorker(const ProposalRequest &request, std::stop_token stop);
    void publishTemplateAnswer(const ProducedProposal &produced);
    void publishSmartAnswer(const ProducedProposal &produced);
    static QCoro::Task<void> chooseModelAndRun(FlowSlot::Flow flow, std::optional<QSet<QString>> cardIds);

    /// What the apply run did on the runner.
    struct ApplyRun;
    static void applyOnRunner(ApplyEngine &engine, ApplyRun &run);
    /// The proposal's entries of the files the run's plan left failed or pending, in proposal order, without
    /// skipped files.
    RenameProposal unrenamedPart(const ApplyRun &run) const;

    const SpaceContext &m_space;
    const EditGate &m_gate;
    Host &m_host;
    std::weak_ptr<Renaming> m_self;
    /// The debounce of the pending resolution, while it waits.
    std::optional<Clock::TimerId> m_resolveTimer;
    FlowSlot m_resolveFlow;
    FlowSlot m_recheckFlow;
    FlowSlot m_proposalFlow;
    FlowSlot m_chooseFlow;
    FlowSlot m_itemsFlow;

#define ZELVO_FIELD ZELVO_FIELD_MEMBER
#include "kit/coordinator/renaming/renaming_fields.h"
#undef ZELVO_FIELD
};

} // namespace zelvo
