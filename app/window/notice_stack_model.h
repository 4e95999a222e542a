#pragma once

#include "app/window/canvas_notice.h"
#include "kit/coordinator/core/audit_outcome_records.h"
#include "kit/coordinator/session_coordinator_types.h"
#include "kit/coordinator/transfers/transfer_failure.h"
#include "kit/vocabulary/kit_text_context.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelvo {

class SessionCoordinator;

/// What the notice stack reads of the open space and of the first-run flags.
struct NoticeStackInput
{
    // First-run flags held by the window.
    bool welcomeSeen = false;
    bool organizeHintSeen = false;

    qint64 cardCount = 0;
    bool auditDocked = false;
    bool newFileToastVisible = false;
    qint64 pendingNewFileCount = 0;
    bool newFileScanTruncated = false;
    qint64 externalImportCount = 0;
    std::optional<QString> externalImportError;
    std::optional<QString> canvasUndoHint;
    /// The description of the hint's reason, when it has one.
    std::optional<QString> canvasUndoHintReason;
    std::optional<QString> canvasUndoHintDetail;
    std::optional<QString> compareLimitHint;
    std::optional<QString> appDockPinLimitHint;
    /// That a dock application did not start; the dock's place shows it while no pin-limit hint does.
    std::optional<QString> appDockLaunchFailure;
    /// Items of the latest export, and the paths they now have.
    std::optional<qint64> recentExportDone;
    QStringList exportedPaths;
    std::optional<FileMoveOutcome> lastFileMoveOutcome;
    /// A trash or export that stopped, or an export some of whose copies failed.
    std::optional<TransferFailure> transferFailure;
    bool applyResultPresent = false;
    std::optional<RevertFailure> lastRevertFailure;
    std::optional<IgnoreOutcome> lastIgnoreOutcome;
    bool lastIgnoreRevertFailed = false;

    /// Reads the coordinator's observed fields; the export paths come from the caller, which knows where a plan's
    /// items went.
    static NoticeStackInput read(const SessionCoordinator &coordinator, bool welcomeSeen, bool organizeHintSeen,
                                 const QStringList &exportedPaths = {});
};

/// The twelve places of the stack, top to bottom; the new-files place has two variants.
enum class NoticeSlot {
    OrganizeHint,
    NewFiles,
    ScanTruncated,
    SavingDroppedFiles,
    ImportError,
    CanvasHint,
    CompareLimit,
    DockPinLimit,
    ExportReceipt,
    FileMoveReceipt,
    TransferFailure,
    RevertFailure,
    IgnoreReceipt,
};

/// What a notice's buttons ask of the window and the coordinator.
enum class NoticeCommand {
    MarkOrganizeHintSeen,
    OpenReviewInbox,
    DismissNewFileToast,
    DismissExternalImportError,
    DismissRecentExportReport,
    RevealExportedFiles,
    RevertLastFileMove,
    ClearLastFileMoveOutcome,
    DismissTransferFailure,
    RetryLastRevert,
    ClearLastRevertFailure,
    RevertLastIgnore,
    ClearLastIgnoreOutcome,
};

/// One notice as values: a `CanvasNotice` whose actions are commands.
struct NoticeSpec
{
    struct Action
    {
        QString title;
        std::optional<QString> help;
        bool isDisabled = false;
        std::optional<QString> disabledHelp;
        NoticeCommand command = NoticeCommand::OpenReviewInbox;
        friend bool operator==(const Action &, const Action &) = default;
    };

    NoticeSlot slot = NoticeSlot::OrganizeHint;
    QString message;
    std::optional<QString> detail;
    CanvasNotice::DetailTone detailTone = CanvasNotice::DetailTone::Secondary;
    bool leadingDot = false;
    QList<Action> actions;
    std::optional<NoticeCommand> close;
    QString closeHelp;

    friend bool operator==(const NoticeSpec &, const NoticeSpec &) = default;
};

/// Builds the notices of the stack from what it reads: every eligible slot at once, in the fixed order, except that
/// the visible new-files notice replaces the truncation-only one.
class NoticeStackModel final
{
public:
    NoticeStackModel() = delete;

    static QList<NoticeSpec> notices(const NoticeStackInput &input,
                                     const KitTextContext &context = KitTextContext::current());
    /// The export receipt: where the items went (when known) and a button that shows them.
    static NoticeSpec exportedPill(qint64 count, const QStringList &destinations,
                                   const KitTextContext &context = KitTextContext::current());
    /// The text of the file-move receipt: success, failures, or both joined.
    static QString fileMoveMessage(const FileMoveOutcome &outcome,
                                   const KitTextContext &context = KitTextContext::current());
    /// Why the review's buttons are unavailable while the audit dock is open.
    /// The notice of a failed trash or export: what stopped it, or how many copies failed.
    static NoticeSpec transferFailureNotice(const TransferFailure &failure,
                                            const KitTextContext &context = KitTextContext::current());
    static QString auditDockedBusyReason(const KitTextContext &context = KitTextContext::current());
};

} // namespace zelvo
