/*
 * Turns the state of an open space into the list of notices shown over its canvas, in two steps.
 * `NoticeStackInput::read` copies what matters out of the coordinator and its parts, and
 * `NoticeStackModel::notices` derives the list from that copy alone, without going back to the
 * coordinator. The helpers resolve every text through the given context, so a finished spec holds
 * plain strings. Buttons are described by a `NoticeCommand` value and nothing here carries one
 * out. No state is kept between calls: a notice goes away only when the input it rests on has
 * changed and the list is built again.
 */
#include "app/window/notice_stack_model.h"

#include "app/window/audit_dock_localization.h"
#include "app/window/session_window_localization.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/audit/audit.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/docks/app_dock_controller.h"
#include "kit/coordinator/transfers/file_transfers.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "kit/coordinator/watching/watch_and_ingest.h"

namespace zelvo {
namespace {

using Key = SessionWindowLocalization::Key;
using Tone = CanvasNotice::DetailTone;

// Texts the stack shows that belong to other tables of the application; the same source text shares one entry.
constexpr const char *organizeHintText = QT_TRANSLATE_NOOP("Kit", "试试整理（⇧⌘O）——AI 先给提议，不会直接动文件");
constexpr const char *savingDroppedFilesText = QT_TRANSLATE_NOOP("Kit", "正在保存拖入的文件…");
constexpr const char *importDismissText = QT_TRANSLATE_NOOP("Kit", "关闭");
constexpr const char *auditDockedBusyText = QT_TRANSLATE_NOOP("Kit", "整理审阅进行中：先应用或关闭审阅栏");

QString text(Key key, const KitTextContext &context)
{
    return SessionWindowLocalization::text(key, context);
}

QString format(Key key, qint64 count, const KitTextContext &context)
{
    return SessionWindowLocalization::format(key, count, context);
}

// A passing hint: no dot, no buttons, no close; a reason replaces the detail.
NoticeSpec hint(NoticeSlot slot, const QString &message, const std::optional<QString> &reason,
                const std::optional<QString> &detail, const KitTextContext &context)
{
    NoticeSpec spec;
    spec.slot = slot;
    spec.message = message;
    // The reason goes into a localized template, while the detail is shown just as it came. With
    // neither, the spec keeps an empty detail.
    if (reason)
        spec.detail = AuditDockLocalization::format(AuditDockLocalization::Key::ProposalFallbackReason, {*reason},
                                                    context);
    else
        spec.detail = detail;
    return spec;
}

} // namespace

NoticeStackInput NoticeStackInput::read(const SessionCoordinator &coordinator, bool welcomeSeen, bool organizeHintSeen,
                                        const QStringList &exportedPaths)
{
    NoticeStackInput input;
    input.welcomeSeen = welcomeSeen;
    input.organizeHintSeen = organizeHintSeen;
    input.cardCount = coordinator.publisher().snapshot().cards.size();
    input.auditDocked = coordinator.audit().isAuditDocked();
    // Taken before the visibility test below, which reads it. With files pending, an arrival
    // generation of 3 and a dismissal at 2 show the toast; a dismissal at 3 hides it until a later
    // arrival raises the generation to 4. With nothing pending it stays hidden whatever the
    // generations are.
    input.pendingNewFileCount = coordinator.watching().pendingNewFilePaths().size();
    // New files arrived after the last dismissal.
    input.newFileToastVisible = input.pendingNewFileCount > 0
        && coordinator.watching().dismissedNewFileToastGeneration() < coordinator.watching().newFileArrivalGeneration();
    input.newFileScanTruncated = coordinator.watching().newFileScanTruncated();
    input.externalImportCount = coordinator.viewRequests().externalImportCount();
    input.externalImportError = coordinator.viewRequests().externalImportError();
    input.canvasUndoHint = coordinator.canvasUndoHint();
    // Only the reason's message is kept. Without a reason the field stays unset, which lets `hint`
    // fall back to the detail read next.
    if (coordinator.canvasUndoHintReason())
        input.canvasUndoHintReason = coordinator.canvasUndoHintReason()->message;
    input.canvasUndoHintDetail = coordinator.canvasUndoHintDetail();
    input.compareLimitHint = coordinator.viewRequests().compareLimitHint();
    input.appDockPinLimitHint = coordinator.appDock().appDockPinLimitHint();
    input.appDockLaunchFailure = coordinator.appDock().appDockLaunchFailure();
    // Without a report the field stays unset, and `notices` treats that like a report of 0 items.
    if (coordinator.transfers().recentExportReport())
        input.recentExportDone = coordinator.transfers().recentExportReport()->done;
    input.exportedPaths = exportedPaths;
    input.lastFileMoveOutcome = coordinator.audit().lastFileMoveOutcome();
    input.transferFailure = coordinator.transfers().transferFailure();
    // Only the presence of a summary counts, not its content: it disables the undo of a file move
    // and the retry of a revert.
    input.applyResultPresent = coordinator.audit().applyResultSummary().has_value();
    input.lastRevertFailure = coordinator.audit().lastRevertFailure();
    input.lastIgnoreOutcome = coordinator.watching().lastIgnoreOutcome();
    input.lastIgnoreRevertFailed = coordinator.watching().lastIgnoreRevertFailed();
    return input;
}

QString NoticeStackModel::auditDockedBusyReason(const KitTextContext &context)
{
    return context.text(auditDockedBusyText);
}

QString NoticeStackModel::fileMoveMessage(const FileMoveOutcome &outcome, const KitTextContext &context)
{
    // The switch has no default, so this initial value also serves an operation that matches none
    // of its cases.
    Key successKey = Key::MoveSucceeded;
    switch (outcome.operation) {
    case FileMoveOutcome::Operation::Move:
        successKey = Key::MoveSucceeded;
        break;
    case FileMoveOutcome::Operation::Copy:
        successKey = Key::CopySucceeded;
        break;
    case FileMoveOutcome::Operation::Trash:
        successKey = Key::TrashSucceeded;
        break;
    }
    // Built before the counts are checked, as two of the three results need it. 3 done and 0
    // failed give this text alone, 0 done and 2 failed give the failure alone, 3 done and 1 failed
    // give both joined. 0 and 0 would report a success of zero items; `notices` filters that pair
    // out before calling.
    const QString success = format(successKey, outcome.count, context);
    if (outcome.failed < 1)
        return success;
    const QString failure = format(Key::TrashFailures, outcome.failed, context);
    if (outcome.count < 1)
        return failure;
    return KitTextContext(context).format(SessionWindowLocalization::sourceText(Key::CombinedOutcome),
                                          {success, failure});
}

NoticeSpec NoticeStackModel::transferFailureNotice(const TransferFailure &failure, const KitTextContext &context)
{
    NoticeSpec spec;
    spec.slot = NoticeSlot::TransferFailure;
    // A description means the operation stopped: the operation picks the title, the description
    // becomes the detail, and the failed count is not mentioned. Without one the count is the
    // whole message, so the caller has to make sure it is above 0, as `notices` does.
    if (failure.errorDescription) {
        spec.message = text(failure.operation == TransferFailure::Operation::Trash ? Key::TrashStopped
                                                                                   : Key::ExportStopped,
                            context);
        spec.detail = *failure.errorDescription;
    } else {
        spec.message = format(Key::ExportFailures, failure.failedCount, context);
    }
    spec.detailTone = Tone::Warn;
    spec.close = NoticeCommand::DismissTransferFailure;
    spec.closeHelp = text(Key::Close, context);
    return spec;
}

NoticeSpec NoticeStackModel::exportedPill(qint64 count, const QStringList &destinations, const KitTextContext &context)
{
    NoticeSpec spec;
    spec.slot = NoticeSlot::ExportReceipt;
    const QString label = SessionWindowLocalization::destinationLabel(destinations, context);
    // An empty label means there is no destination to name, so the text falls back to the count
    // alone.
    if (label.isEmpty())
        spec.message = format(Key::Exported, count, context);
    else
        spec.message = context.formatPlural(SessionWindowLocalization::sourceText(Key::ExportedToDestination), count,
                                            {count, label});
    spec.leadingDot = true;
    // Depends on the paths and not on the label: when paths are known but yield no label, the
    // button is still offered.
    if (!destinations.isEmpty())
        spec.actions.append({text(Key::RevealInFinder, context), std::nullopt, false, std::nullopt,
                             NoticeCommand::RevealExportedFiles});
    spec.close = NoticeCommand::DismissRecentExportReport;
    spec.closeHelp = text(Key::Close, context);
    return spec;
}

QList<NoticeSpec> NoticeStackModel::notices(const NoticeStackInput &input, const KitTextContext &context)
{
    // The blocks below append in the order `NoticeSlot` declares, and nothing sorts the list
    // afterwards, so moving a block moves its notice.
    QList<NoticeSpec> result;

    // Waits until the welcome has been seen and there is at least one card to organize, and stays
    // away while the audit is docked.
    if (!input.organizeHintSeen && input.welcomeSeen && input.cardCount >= 1 && !input.auditDocked) {
        NoticeSpec spec;
        spec.slot = NoticeSlot::OrganizeHint;
        spec.message = context.text(organizeHintText);
        spec.close = NoticeCommand::MarkOrganizeHintSeen;
        spec.closeHelp = text(Key::Close, context);
        result.append(spec);
    }

    // A truncated scan is told once: as the detail of this notice while it is visible, otherwise
    // as a notice of its own. Dismissing the toast while the scan is still truncated therefore
    // brings up the second form at the next build.
    if (input.newFileToastVisible) {
        NoticeSpec spec;
        spec.slot = NoticeSlot::NewFiles;
        spec.message = format(Key::NewFiles, input.pendingNewFileCount, context);
        if (input.newFileScanTruncated)
            spec.detail = text(Key::ScanTruncated, context);
        // The values follow the field order of `Action`: title, help, disabled, disabled help,
        // command. The busy reason is filled in even when the button is enabled; the flag before
        // it tells whether it applies.
        spec.actions.append({text(Key::View, context), text(Key::ViewNewFilesHelp, context), input.auditDocked,
                             auditDockedBusyReason(context), NoticeCommand::OpenReviewInbox});
        spec.close = NoticeCommand::DismissNewFileToast;
        spec.closeHelp = text(Key::DismissNewFilesHelp, context);
        result.append(spec);
    } else if (input.newFileScanTruncated) {
        // Has neither a close nor a button, so it stays for as long as the input reports the
        // truncation.
        NoticeSpec spec;
        spec.slot = NoticeSlot::ScanTruncated;
        spec.message = text(Key::ScanTruncated, context);
        result.append(spec);
    }

    // The count only decides whether the hint shows. Going from 5 running imports to 1 gives an
    // equal spec, so no card has to be rebuilt for it.
    if (input.externalImportCount >= 1)
        result.append(hint(NoticeSlot::SavingDroppedFiles, context.text(savingDroppedFilesText), std::nullopt,
                           std::nullopt, context));

    if (input.externalImportError) {
        NoticeSpec spec;
        spec.slot = NoticeSlot::ImportError;
        spec.message = *input.externalImportError;
        spec.close = NoticeCommand::DismissExternalImportError;
        spec.closeHelp = context.text(importDismissText);
        result.append(spec);
    }

    if (input.canvasUndoHint)
        result.append(hint(NoticeSlot::CanvasHint, *input.canvasUndoHint, input.canvasUndoHintReason,
                           input.canvasUndoHintDetail, context));
    if (input.compareLimitHint)
        result.append(hint(NoticeSlot::CompareLimit, *input.compareLimitHint, std::nullopt, std::nullopt, context));
    // Both hints use the same slot, so at most one may be added. The pin limit wins; a launch
    // failure that is still set appears once that hint is gone.
    if (input.appDockPinLimitHint)
        result.append(hint(NoticeSlot::DockPinLimit, *input.appDockPinLimitHint, std::nullopt, std::nullopt, context));
    else if (input.appDockLaunchFailure)
        result.append(hint(NoticeSlot::DockPinLimit, *input.appDockLaunchFailure, std::nullopt, std::nullopt, context));

    if (input.recentExportDone && *input.recentExportDone > 0)
        result.append(exportedPill(*input.recentExportDone, input.exportedPaths, context));

    if (const auto &outcome = input.lastFileMoveOutcome; outcome && (outcome->count > 0 || outcome->failed > 0)) {
        NoticeSpec spec;
        spec.slot = NoticeSlot::FileMoveReceipt;
        spec.message = fileMoveMessage(*outcome, context);
        // Undo needs at least one item that went through: 0 done and 2 failed give a receipt with
        // a close but no undo. While an apply result is present the button stays visible but
        // disabled, with the reason as its help.
        if (outcome->count >= 1)
            spec.actions.append({text(Key::Undo, context), text(Key::UndoThisMove, context), input.applyResultPresent,
                                 text(Key::FinishCurrentResultBeforeUndo, context),
                                 NoticeCommand::RevertLastFileMove});
        spec.close = NoticeCommand::ClearLastFileMoveOutcome;
        spec.closeHelp = text(Key::Close, context);
        result.append(spec);
    }

    // A failure with nothing to say (no error, no failed copy) is not shown.
    if (const auto &failure = input.transferFailure; failure && (failure->errorDescription || failure->failedCount > 0))
        result.append(transferFailureNotice(*failure, context));

    // The presence of the record alone decides; its count only fills the text.
    if (const auto &failure = input.lastRevertFailure) {
        NoticeSpec spec;
        spec.slot = NoticeSlot::RevertFailure;
        spec.message = format(Key::RevertFailures, failure->failed, context);
        spec.actions.append({text(Key::Retry, context), text(Key::RetryRevertFailures, context),
                             input.applyResultPresent, text(Key::FinishCurrentResultBeforeRetry, context),
                             NoticeCommand::RetryLastRevert});
        spec.close = NoticeCommand::ClearLastRevertFailure;
        spec.closeHelp = text(Key::Close, context);
        result.append(spec);
    }

    if (const auto &ignore = input.lastIgnoreOutcome) {
        NoticeSpec spec;
        spec.slot = NoticeSlot::IgnoreReceipt;
        // Files that were already ignored before are not counted.
        spec.message = SessionWindowLocalization::ignoreOutcome(ignore->directoryCount(), ignore->fileCount(), context);
        // A failed undo keeps the receipt and adds this detail, and the undo button below remains,
        // so it can be tried again.
        if (input.lastIgnoreRevertFailed)
            spec.detail = text(Key::IgnoreRevertFailed, context);
        spec.detailTone = Tone::Warn;
        // Unlike the undo of a file move, this one is not held back by a present apply result,
        // hence the fixed false and no disabled help.
        spec.actions.append({text(Key::Undo, context), text(Key::UndoThisIgnore, context), false, std::nullopt,
                             NoticeCommand::RevertLastIgnore});
        spec.close = NoticeCommand::ClearLastIgnoreOutcome;
        spec.closeHelp = text(Key::DismissIgnoreOutcomeHelp, context);
        result.append(spec);
    }
    // Empty when no slot is eligible.
    return result;
}

} // namespace zelvo
