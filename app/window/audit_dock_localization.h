#pragma once

#include "kit/vocabulary/kit_text_argument.h"
#include "kit/vocabulary/kit_text_context.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace zelvo {

/// Texts of the audit dock, the organize progress and the organize proposal. Keys that share a source text (for
/// example `Cancel`, `ProgressCancel` and `ProposalCancel`) stay distinct keys but share one catalog entry.
class AuditDockLocalization final
{
public:
    AuditDockLocalization() = delete;

    enum class Key {
        HeaderOrganizing,
        HeaderPlan,
        HeaderDirectoryMoveReview,
        HeaderPreflight,
        HeaderMoveResult,
        HeaderOrganizeResult,
        CollapseHelp,
        OrganizingExplanation,
        PreflightLoading,
        NoGroups,
        SectionSelectedDetail,
        SectionPlanOverview,
        DetailSizeLabel,
        DetailModifiedLabel,
        DetailDestinationLabel,
        DetailDestinationKeep,
        DetailDestinationArrow,
        DetailDestinationDefault,
        GroupsNeedDestination,
        GroupsUseDefaultDestination,
        RevealGroupHelp,
        KeepInPlace,
        DefaultDestination,
        ChooseDestination,
        RestoreMoveTo,
        RestoreMove,
        ChangeDestination,
        DefaultMoveTo,
        ChooseDestinationHelp,
        SummaryMove,
        SummaryRename,
        SummaryConflict,
        SummarySkip,
        UngroupedKept,
        DuplicateGroups,
        RestoreFileSet,
        SplitFileSet,
        RestoreFileSetHelp,
        SplitFileSetHelp,
        FileSetDescription,
        FileSetSplit,
        FileSetFollowing,
        FileSetRetracted,
        FileSetPartiallySplit,
        VersionNotice,
        VersionNoticeWithLatest,
        NotExecuted,
        ConflictingReferenceDestinations,
        WillCreateDirectory,
        AppendIndex,
        Skip,
        Overwrite,
        ResultCompletedSection,
        ResultNotExecuted,
        CheckChanges,
        KeptGroupsExcluded,
        DestinationRequired,
        ReviewBeforeMove,
        Cancel,
        Back,
        SelectedGroupOnly,
        SelectedGroupOnlyHelp,
        SelectedGroupOnlyDisabledHelp,
        Move,
        ApplyAll,
        RollbackAgain,
        RollbackAgainHelp,
        UndoAgain,
        UndoAgainHelp,
        RollbackAll,
        RollbackAllHelp,
        RetryFailures,
        RetryFailuresHelp,
        UndoMove,
        KeepCurrentState,
        KeepCurrentStateHelp,
        Done,
        ResultBackFailures,
        ResultMoveFailures,
        ResultNothingExecuted,
        ResultSuccess,
        CreateDestinationDirectories,
        OverwriteUndoNote,
        UndoNote,
        NoteSeparator,
        ProgressPaused,
        ProgressUnderstanding,
        ProgressClassifying,
        ProgressResume,
        ProgressPause,
        ProgressCancel,
        ProgressUnderstandingSpace,
        ProgressClassifyingFiles,
        ProgressPrivacy,
        ProposalSubdivisionTitle,
        ProposalPartitionTitle,
        ProposalTitle,
        ProposalGroupName,
        ProposalUnsortedSubdivision,
        ProposalUnsortedInPlace,
        ProposalDissolveChildren,
        ProposalDissolveGroups,
        ProposalDissolveChildrenNamed,
        ProposalDissolveGroupsNamed,
        ProgressUnderstandingSelection,
        ProposalTruncated,
        ProposalMultiReferenceSkipped,
        ProposalMultiReferenceSkippedSubdivision,
        ProposalFallbackNotConfigured,
        ProposalFallbackModelFailed,
        ProposalFallbackReason,
        ProposalFallbackUnparsable,
        ProposalAcceptAll,
        ProposalCancel,
    };
    using Context = KitTextContext;

    static const QList<Key> &allKeys();
    static const char *sourceText(Key key);
    static bool hasPluralForms(Key key);

    static QString text(Key key, const Context &context = Context::current());
    /// Fills the key's template in one pass ("%@" a text, "%lld" a count, positional forms as written); the first
    /// count among the arguments picks the plural form.
    static QString format(Key key, const QList<KitTextArgument> &arguments, const Context &context = Context::current());
    /// Joins names in the list style of the context's language ("a、b和c", "a, b, and c"); ", " when the list
    /// formatter gives nothing, and the empty text for no names.
    static QString list(const QStringList &items, const Context &context = Context::current());
};

} // namespace zelvo
