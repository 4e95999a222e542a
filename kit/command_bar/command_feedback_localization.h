#pragma once

#include "kit/vocabulary/kit_text_argument.h"
#include "kit/vocabulary/kit_text_context.h"

#include <QList>
#include <QString>

namespace zelvo {

/// What the space reports after it applied a command, or why it did not: stowing and collapsing groups, renames,
/// organizing, placing into stages, searching, opening, revealing and previewing files. The Chinese source texts are
/// the catalog keys.
class CommandFeedbackLocalization final
{
public:
    CommandFeedbackLocalization() = delete;

    enum class Key {
        ArchivedCannotStow,
        GroupsAlreadyStowed,
        NoGroupsToStow,
        StowFailed,
        ArchivedCannotRestore,
        NoGroupPositionsToRestore,
        RestoreFailed,
        AllGroupsAlreadyCollapsed,
        AllGroupsAlreadyExpanded,
        SelectedGroupsAlreadyCollapsed,
        SelectedGroupsAlreadyExpanded,
        ArchivedCannotCollapseGroups,
        ArchivedCannotExpandGroups,
        GroupStructureChanged,
        SessionMissing,
        CollapseZOrderExhausted,
        ExpandZOrderExhausted,
        GroupVisibilityFailed,
        RenameArchived,
        RenameBusy,
        RenameResultOpen,
        UnderstandingArchived,
        SearchNoMatches,
        SearchHighlighted,
        StaleSearch,
        OrganizeArchived,
        OrganizeInProgress,
        OrganizeProposalPending,
        OrganizeBusy,
        OrganizeEmptySpace,
        OrganizeEmptySelection,
        SubdivideNested,
        SubdivideMissing,
        SubdivideEmpty,
        SlotTargetChanged,
        SlotSubgroupMember,
        SlotPartiallyApplied,
        OrganizeStarted,
        SubdivideStarted,
        PartitionStarted,
        CanvasMutationBusy,
        AnchorUnavailable,
        ProposalTargetsMissing,
        NoFilesToOpen,
        NoFilesToReveal,
        OpenedFiles,
        RevealedFiles,
        NoFilesToPreview,
        PreviewTruncated,
        PreviewedSideBySide,
        PreviewBlockedByReview,
        PreviewUnavailable,
        PreviewHiddenInCollapsedGroup,
        PreviewedOne,
        RenameNoEligibleFiles,
    };

    static const QList<Key> &allKeys();
    static const char *sourceText(Key key);
    /// Whether the catalogs hold plural forms for the key (its one count chooses the form).
    static bool hasPluralForms(Key key);
    static QString localized(Key key, const KitTextContext &context = KitTextContext::current());
    /// The key's text with its placeholders filled under the context's locale; a text with plural forms takes the
    /// form of its first count.
    static QString format(Key key, const QList<KitTextArgument> &arguments,
                          const KitTextContext &context = KitTextContext::current());
};

} // namespace zelvo
