#pragma once

#include "kit/vocabulary/kit_text_argument.h"
#include "kit/vocabulary/kit_text_context.h"

#include <QList>
#include <QString>

namespace zelvo {

/// Texts of the selection move dialog, the inspector's move entry and the few texts of the audit dock that its own
/// table does not carry (the first-run hints, the folder chooser's button, the labels of the preflight's paths).
class AuditViewsLocalization final
{
public:
    AuditViewsLocalization() = delete;

    enum class Key {
        ProposalHint,
        ApplyHint,
        SetAsDestination,
        ScopeConstrained,
        AlreadyThere,
        From,
        To,
        MoveTitle,
        ConfirmTitle,
        ResultTitle,
        StepChoose,
        StepConfirm,
        CloseLabel,
        FileCount,
        SelectedFiles,
        Unstaged,
        Scope,
        SelectedItems,
        ScopePicker,
        WholeBlock,
        DuplicatesMerged,
        ShowFiles,
        WhereTo,
        ModeIndividual,
        ModeCommon,
        KeepGroupFolders,
        CommonNote,
        IndividualNote,
        EmptyScope,
        SkipThisTime,
        NotChosenSkipped,
        ChooseFolderEllipsis,
        ChooseFolder,
        RememberFolder,
        Checking,
        ConfirmPaths,
        RelatedFilesHint,
        NothingToMove,
        FolderNotWritable,
        SkippedByChoice,
        NoFolderChosen,
        SourceUnavailable,
        OnCollision,
        OverwriteToTrash,
        WillCreateThisFolder,
        MovedFiles,
        FilesNotMoved,
        CanvasUnchanged,
        PartialUndo,
        ShowMovedFiles,
        PreviewOnly,
        Cancel,
        Preview,
        UndoableAfter,
        PreviousStep,
        MoveFiles,
        Done,
        InspectorMoveEntry,
        InspectorMoveHelp,
        InspectorMoveBusy,
        SizeZero,
        SizeBytes,
        DirectFiles,
        HintClose,
    };
    using Context = KitTextContext;

    static const QList<Key> &allKeys();
    static const char *sourceText(Key key);
    static bool hasPluralForms(Key key);

    static QString text(Key key, const Context &context = Context::current());
    /// Fills the key's template; the first count among the arguments picks the plural form.
    static QString format(Key key, const QList<KitTextArgument> &arguments,
                          const Context &context = Context::current());
};

/// Texts of the operation history dock.
class HistoryDockLocalization final
{
public:
    HistoryDockLocalization() = delete;

    enum class Key {
        Title,
        CloseHelp,
        EmptyTitle,
        EmptySubtitle,
        LandedBadge,
        LandedHelp,
        LandedAccessibility,
        Baseline,
        CurrentStep,
        RedoToStep,
        JumpBackToStep,
        BaselineBeforeAll,
        BaselineCurrentAccessibility,
        BaselineHint,
        RedoAccessibility,
    };
    using Context = KitTextContext;

    static const QList<Key> &allKeys();
    static const char *sourceText(Key key);
    static QString text(Key key, const Context &context = Context::current());
    static QString format(Key key, const QList<KitTextArgument> &arguments,
                          const Context &context = Context::current());
    /// The spoken label of a canvas step: "%@，当前" when current, "%@，已撤销" when redoable, else the label.
    static QString stepAccessibility(const QString &label, bool isCurrent, bool isRedoable,
                                     const Context &context = Context::current());
};

} // namespace zelvo
