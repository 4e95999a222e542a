#pragma once

#include "kit/coordinator/core/field_table.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/session_coordinator_field_types.h"
#include "kit/coordinator/transfers/transfer_failure.h"
#include "kit/database/plan_record.h"

#include <QHash>
#include <QList>
#include <QFuture>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace zelvo {

class EditGate;
class SnapshotPublisher;
struct CanvasSnapshot;
struct LandedTimelineStep;
enum class CanonicalLanguage;

using OptTransferFailure = std::optional<TransferFailure>;

/// Sending cards' files to the Trash (after a confirmation) and exporting copies of chosen cards into a folder. Both
/// run as plans through the apply engine on the space's apply runner, so they are logged, can fail item by item and
/// can be undone or rolled back like any applied plan; the GUI thread never waits on the files. Lives on the GUI
/// thread, owned by the space's coordinator; every entry point asserts that.
class FileTransfers final : public QObject
{
    Q_OBJECT
public:
    using Report = ApplyEngine::ExecutionReport;
    /// What one transfer did on the apply runner (file_transfers_runs.cpp).
    struct Run;

    /// Every stored field of the controller, in table order.
    enum class Field {
#define ZELVO_FIELD(kind, Type, name, Name, initial) name,
#include "kit/coordinator/transfers/file_transfers_fields.h"
#undef ZELVO_FIELD
    };
    Q_ENUM(Field)

    /// What the controller reaches of its space beyond the context, the edit gate and the snapshot publisher.
    class Host
    {
    public:
        virtual ~Host() = default;

        virtual const QSet<QString> &selectedCardIds() const = 0;
        virtual const QSet<QString> &spatialSelectionGroupIds() const = 0;
        /// Drops from the selection the cards the published snapshot no longer shows.
        virtual void keepSelectedCardsOnCanvas() = 0;
        /// The audit dock shows the result of an apply.
        virtual bool hasApplyResult() const = 0;
        /// A review whose plan may name files that changed is closed.
        virtual void invalidateOpenPreflightAfterDirectMutation() = 0;
        /// The landed timeline an engine run read after it ended.
        virtual void adoptLandedTimeline(const std::vector<LandedTimelineStep> &landed) = 0;
        /// The undoable applied plans an engine run read after it ended; none when that read failed.
        virtual void adoptUndoableApplyStack(const std::optional<std::vector<PlanRecord>> &stack) = 0;
        /// The outcome of a trash, for the notices (and their revert).
        virtual void reportFileMoveOutcome(const FileMoveOutcome &outcome) = 0;
        virtual void scheduleRelationScan() = 0;
        /// Shows the canvas hint for a few seconds.
        virtual void showCanvasHint(const QString &hint) = 0;
    };

    FileTransfers(const SpaceContext &space, const EditGate &gate, SnapshotPublisher &publisher, Host &host,
                  QObject *parent = nullptr);
    ~FileTransfers() override;

    /// The pointer continuations hold: it shares the owner's count, so it expires when the owner is released. Set
    /// once, before the first transfer starts.
    void setSelf(std::weak_ptr<FileTransfers> self);

#define ZELVO_FIELD ZELVO_FIELD_GETTER
#include "kit/coordinator/transfers/file_transfers_fields.h"
#undef ZELVO_FIELD

    static bool isObserved(Field field);
    static QString fieldName(Field field);

    // Trash ---------------------------------------------------------------------------------------------------------

    /// Asks for the confirmation to trash the files of these cards, and counts the cards of other spaces that show
    /// the same files. A new request replaces a pending one.
    void requestTrashCards(const QSet<QString> &cardIds);
    /// The confirmation's destructive button: trashes the pending request's files; the request is cleared at once.
    QCoro::Task<std::optional<Report>> confirmPendingTrash();
    /// The confirmation was cancelled or dismissed, or its request withdrawn.
    void cancelPendingTrash();
    /// Moves the files of these cards to the Trash as one plan; none when nothing was started or it failed (the
    /// failure is published in `transferFailure`). The task ends once the snapshot no longer shows the trashed cards.
    QCoro::Task<std::optional<Report>> trashFiles(QSet<QString> cardIds);

    // Export --------------------------------------------------------------------------------------------------------

    /// The space is not archived, no groups are marquee-selected and at least one card is selected.
    bool canExportSelectedCards() const;
    /// A subfolder name under `root` for each group that directly holds one of the cards (none: every card); unique
    /// within the export regardless of letter case and never the name of something already in `root`. None when
    /// the language anchor cannot be read (a hint says so).
    std::optional<QHash<QString, QString>> suggestedSubdirNames(const std::optional<QSet<QString>> &cardIds,
                                                                const QString &root);
    /// Copies the cards' files (none: every card) into `root`, a group's cards into its subfolder, as a plan of
    /// kind export. None when nothing was copied because nothing was started or it failed (published in
    /// `transferFailure`).
    QCoro::Task<std::optional<Report>> exportSelection(std::optional<QSet<QString>> cardIds, QString root,
                                                       QHash<QString, QString> subdirNames);
    /// The copies an export made, in item order; empty when the read fails.
    QList<QUrl> exportedURLs(const QString &planId) const;
    void dismissRecentExportReport();
    void dismissTransferFailure();

    /// A group name made usable as a subfolder name.
    static QString sanitizeSubdir(const QString &name, CanonicalLanguage anchor);

Q_SIGNALS:
    /// An observed field changed. Emitted synchronously.
    void fieldChanged(zelvo::FileTransfers::Field field);
    /// Something observed changed during this event-loop turn. Emitted once per turn.
    void changed();

private:
#define ZELVO_FIELD ZELVO_FIELD_SETTER
#include "kit/coordinator/transfers/file_transfers_fields.h"
#undef ZELVO_FIELD
    ZELVO_FIELD_TABLE_SUPPORT(FileTransfers)

    using Work = std::function<Report(ApplyEngine &, Run &)>;
    /// Runs `work` on the apply runner and resumes once the runner reported; null when the runner was busy (the
    /// refusal is published) or the controller went meanwhile.
    QCoro::Task<std::shared_ptr<const Run>> runOnApplyRunner(TransferFailure::Operation operation, Work work);
    /// Another engine operation of the space runs: the transfer the user asked for does not start, and says so.
    void publishBusy(TransferFailure::Operation operation);
    /// Publishes an error that stopped the transfer, or the files an export could not copy.
    void publishFailure(TransferFailure::Operation operation, const Run &run);

    const SpaceContext &m_space;
    const EditGate &m_gate;
    SnapshotPublisher &m_publisher;
    Host &m_host;
    std::weak_ptr<FileTransfers> m_self;

#define ZELVO_FIELD ZELVO_FIELD_MEMBER
#include "kit/coordinator/transfers/file_transfers_fields.h"
#undef ZELVO_FIELD
};

} // namespace zelvo
