#pragma once

// The rules of the audit dock, the selection move dialog, the selected file's detail and the history dock, apart
// from any widget: what each view shows for the coordinator's state. Pure; the views read the coordinator and call
// these.

#include "app/audit/audit_views_localization.h"
#include "app/window/audit_dock_localization.h"
#include "kit/coordinator/core/audit_outcome_records.h"
#include "kit/coordinator/core/selection_move.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/group_record.h"
#include "kit/history/landed_timeline_step.h"
#include "kit/history/operation_history_entry.h"
#include "kit/planner/plan_builder.h"
#include "kit/relations/relation_precheck.h"
#include "kit/vocabulary/canvas_operation_kind.h"

#include <QHash>
#include <QList>
#include <QLocale>
#include <QSet>
#include <QString>
#include <QTimeZone>

#include <functional>
#include <optional>

namespace zelvo {

struct CanvasSnapshot;
struct CardRecord;

/// Where the selected file would go, as the detail under the plan page tells it.
struct AuditSelectedDetailPresentation
{
    struct Destination
    {
        enum class Kind { Keep, ExplicitDest, DefaultDest };
        Kind kind = Kind::Keep;
        QString groupName;
        /// The folder's last path component; empty for `Keep`.
        QString dest;

        static Destination keep(const QString &groupName) { return {Kind::Keep, groupName, {}}; }
        static Destination explicitDest(const QString &groupName, const QString &dest)
        {
            return {Kind::ExplicitDest, groupName, dest};
        }
        static Destination defaultDest(const QString &groupName, const QString &dest)
        {
            return {Kind::DefaultDest, groupName, dest};
        }
        friend bool operator==(const Destination &, const Destination &) = default;
    };

    /// Decimal units, zero as a word; nothing without a count.
    static std::optional<QString> sizeDisplay(std::optional<qint64> bytes, const QLocale &locale);
    /// The abbreviated date of a time in nanoseconds since 1970, in the zone; nothing without a time.
    static std::optional<QString> modifiedDisplay(std::optional<qint64> mtimeNs, const QLocale &locale,
                                                  const QTimeZone &timeZone);
    /// "group · 不移动", "group → folder", "group → folder · 默认".
    static QString destinationText(const Destination &destination,
                                   const AuditDockLocalization::Context &context = AuditDockLocalization::Context::current());
    /// The key of the thumbnail load: id, path, status, mtime (-1 when unknown) and scale, joined by "|".
    static QString thumbnailTaskID(const FileRefRecord &ref, qreal displayScale);
    /// The scale a thumbnail is asked at: 2 when the display reports none.
    static qreal effectiveScale(qreal displayScale) { return displayScale > 0 ? displayScale : 2; }
};

/// The plan page, the footer and the result page of the audit dock.
class AuditDockPresentation final
{
public:
    AuditDockPresentation() = delete;
    using Key = AuditDockLocalization::Key;

    /// One line of the plan page.
    struct PlanRow
    {
        QString id;
        QString name;
        int count = 0;
        std::optional<QString> dest;
        std::optional<QString> defaultDest;
        GroupRecord::Action action = GroupRecord::Action::Move;
        bool isChild = false;
        bool directOnly = false;

        bool hasDestination() const { return dest && !dest->isEmpty(); }
        friend bool operator==(const PlanRow &, const PlanRow &) = default;
    };

    /// Top-level groups and their direct children; a container's own row only when it holds cards directly.
    static QList<PlanRow> planRows(const CanvasSnapshot &snapshot, const QHash<QString, QString> &defaults);
    /// The note above the rows, if any (`GroupsNeedDestination` or `GroupsUseDefaultDestination`).
    static std::optional<Key> planNote(const QList<PlanRow> &rows);

    struct HeaderState
    {
        AuditPage page = AuditPage::Plan;
        bool lastAuditWasDirectoryMove = false;
        bool isDirectMoveReview = false;
        bool organizing = false;
        bool proposal = false;
    };
    static Key headerTitle(const HeaderState &state);

    /// The destination button of a plan row; none for a group the clean-up suggested.
    struct DestinationButton
    {
        enum class Tone { Secondary, Tertiary, Accent };
        enum class Action { RestoreMove, PickFolder };
        QString label;
        Tone tone = Tone::Accent;
        QString help;
        Action action = Action::PickFolder;
        friend bool operator==(const DestinationButton &, const DestinationButton &) = default;
    };
    static std::optional<DestinationButton> destinationButton(const PlanRow &row,
                                                              const AuditDockLocalization::Context &context =
                                                                  AuditDockLocalization::Context::current());

    /// Where the selected card's file would go; nothing for a missing, excluded or trashed file, a card outside any
    /// group, or a group the clean-up suggested.
    static std::optional<AuditSelectedDetailPresentation::Destination>
    selectedDestination(const CardRecord &card, const FileRefRecord &ref, const QList<GroupRecord> &groups,
                        const QHash<QString, QString> &defaults, const std::function<bool(const QString &)> &isInTrash);

    /// Groups a plan would move: relocation targets whose action is move and that have a folder.
    static int movableGroupCount(const CanvasSnapshot &snapshot, const QHash<QString, QString> &defaults);

    enum class Footer { None, Plan, Preflight, Result };
    static Footer footer(AuditPage page, bool organizeActive, bool hasDraft, bool preflightLoading);

    /// The note under the check button.
    static Key planFooterNote(int movableGroupCount, const QList<GroupRecord> &groups);

    /// The note under the preflight buttons: directories to create, then the undo sentence, joined by "；".
    static QString overwriteNote(const PlanBuilder::Draft &draft,
                                 const AuditDockLocalization::Context &context = AuditDockLocalization::Context::current());
    /// The main preflight button may run: some item is not blocked (and the gate allows edits, checked by the
    /// caller).
    static bool draftHasExecutableItems(const PlanBuilder::Draft &draft);

    /// The buttons of the result footer.
    struct ResultFooter
    {
        enum class Left { RetryRollback, RetryUndo, RollbackAndRetryFailed, Undo, Nothing };
        Left left = Left::Nothing;
        /// "保持现状" rather than "完成".
        bool keepCurrentState = false;
        friend bool operator==(const ResultFooter &, const ResultFooter &) = default;
    };
    static ResultFooter resultFooter(const std::optional<ApplyResultSummary> &summary, qint64 rollbackFailedCount,
                                     qint64 undoFailedCount, bool canUndoAudit);

    /// The result page's headline.
    static QString resultHint(const ApplyResultSummary &summary, qint64 rollbackFailedCount, qint64 undoFailedCount,
                              const AuditDockLocalization::Context &context = AuditDockLocalization::Context::current());

    /// One row of the preflight list.
    struct PreflightRowModel
    {
        PlanBuilder::DraftItem item;
        bool isSkipped = false;
        bool isAlreadyAtDestination = false;

        QString sourceName() const;
        QString targetName() const;
        /// The names differ (canonically equivalent names count as equal).
        bool nameChanges() const;
        /// The item overwrites or was renamed to avoid a collision.
        bool isCollision() const;
        /// Whether the row offers the collision choice.
        bool offersCollisionChoice() const { return !isAlreadyAtDestination && (isSkipped || isCollision()); }
        friend bool operator==(const PreflightRowModel &, const PreflightRowModel &) = default;
    };
    /// Items, skipped items, then items already in place, stably sorted by source path (NFC, by code point).
    static QList<PreflightRowModel> preflightRows(const PlanBuilder::Draft &draft);
    /// The sentence under a file-set banner.
    static QString fileSetDisposition(const RelationPrecheck::FileSetNotice &notice,
                                      const AuditDockLocalization::Context &context = AuditDockLocalization::Context::current());
    /// A path with the home folder shown as "~".
    static QString abbreviatedPath(const QString &path);
    /// The last path component ("/" for the root).
    static QString lastComponent(const QString &path);
};

/// The selection move dialog's derived values.
class SelectionMovePresentation final
{
public:
    SelectionMovePresentation() = delete;
    using Key = AuditViewsLocalization::Key;

    static Key title(bool hasResult, bool reviewing);
    /// The destination's name; "所选文件" for loose files and "未分阶段" for any other unnamed row.
    static QString destinationName(const SelectionMove::Destination &destination,
                                   const AuditViewsLocalization::Context &context = AuditViewsLocalization::Context::current());
    /// The body's largest height: never negative.
    static qreal bodyMaxHeight(qreal availableHeight, qreal headerHeight, qreal footerHeight);
    /// What the scope section names: the one selected group, or "已选 %lld 项".
    static QString scopeTitle(const SelectionMove &move,
                              const AuditViewsLocalization::Context &context = AuditViewsLocalization::Context::current());
    /// Where the file's card sits: group names from the outermost in, a flow block adding its stage (or "未分阶段");
    /// a cycle of parents stops the walk. Nothing when no scoped card holds the file.
    static std::optional<QString> fileContext(const SelectionMove &move, const QString &fileRefId,
                                              const AuditViewsLocalization::Context &context =
                                                  AuditViewsLocalization::Context::current());
    /// Whether a review row offers the collision picker.
    static bool isConflict(const PlanBuilder::DraftItem &item,
                           const QHash<QString, PlanBuilder::ConflictPolicy> &policies);
    /// The scope's files that the move leaves out, in the order of the scoped cards.
    static QList<FileRefRecord> skippedRefs(const std::optional<SelectionMove> &move,
                                            const std::optional<SelectionMove::Resolution> &pending,
                                            const PlanBuilder::Draft &draft,
                                            const QHash<QString, FileRefRecord> &refsById);
    /// Executable items of a draft: those not blocked.
    static int executableCount(const std::optional<PlanBuilder::Draft> &draft);

    /// One entry of the confirm list: an item with its reason, or a left-out file.
    struct ReviewEntry
    {
        std::optional<PlanBuilder::DraftItem> item;
        std::optional<FileRefRecord> skippedRef;
        std::optional<Key> reason;
        friend bool operator==(const ReviewEntry &, const ReviewEntry &) = default;
    };
    static QList<ReviewEntry> reviewEntries(const PlanBuilder::Draft &draft, const QList<FileRefRecord> &skipped,
                                            const std::optional<SelectionMove::Resolution> &pending);
    /// Where a left-out file would have gone: the folder of its first scoped card joined with its name.
    static std::optional<QString> skippedDestination(const SelectionMove &move,
                                                     const std::optional<SelectionMove::Resolution> &pending,
                                                     const FileRefRecord &ref);

    /// The recovery control of the result step.
    enum class Recovery { RetryRollback, RetryUndo, RollbackOrRetry, Nothing };
    static Recovery recovery(const ApplyResultSummary &summary, qint64 rollbackFailedCount, qint64 undoFailedCount);
};

/// The history dock's symbols and scroll target.
class HistoryDockPresentation final
{
public:
    HistoryDockPresentation() = delete;

    static QString symbol(CanvasOperationKind kind);
    static QString landedSymbol(LandedTimelineStep::Kind kind);
    /// "当前", "前进到这一步" or "退回这一步".
    static HistoryDockLocalization::Key actionDescription(bool isCurrent, bool isRedoable);

    struct ScrollTarget
    {
        OperationHistoryEntry::ID id = OperationHistoryEntry::ID::baseline();
        /// The canvas stands at its newest step: nothing is scrolled when the list appears.
        bool atLatest = true;
        friend bool operator==(const ScrollTarget &, const ScrollTarget &) = default;
    };
    static ScrollTarget scrollTarget(const QList<OperationHistoryEntry> &entries, qsizetype timelineCount,
                                     std::optional<qsizetype> currentIndex);

    /// What a landed row offers for its plan, as the audit dock's result page does for the plan it shows.
    struct LandedAction
    {
        enum class Kind { Undo, Retry, Rollback };
        Kind kind = Kind::Undo;
        QString planId;
        /// The registry's command that carries it out, with the plan as its "plan" argument.
        QString commandId() const;
        /// "撤销本次移动", "重试失败项" or "全部搬回".
        QString title() const;
        friend bool operator==(const LandedAction &, const LandedAction &) = default;
    };
    /// The actions of the row of `step`, the first being what a double-click does: undo while its plan is among the
    /// applied plans that can still be undone (`undoable`, their ids); retry and roll back while the plan's newest
    /// run (in `landed`) left files that failed; retry for an undo that left some; roll back again after a roll back
    /// that left some. None for exports and for plans whose outcome is final.
    static QList<LandedAction> landedActions(const LandedTimelineStep &step, const QList<LandedTimelineStep> &landed,
                                             const QSet<QString> &undoable);
};

} // namespace zelvo
