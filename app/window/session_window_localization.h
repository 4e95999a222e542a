#pragma once

#include "kit/vocabulary/kit_text_context.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace zelvo {

/// Texts of the notices floating over the canvas and of the export receipt. The Chinese source text of each key is
/// its lookup key in the catalogs; counts are formatted in the context's locale.
class SessionWindowLocalization final
{
public:
    SessionWindowLocalization() = delete;

    enum class Key {
        NewFiles,
        Merge,
        View,
        ViewNewFilesHelp,
        DismissNewFilesHelp,
        ScanTruncated,
        Undo,
        FinishCurrentResultBeforeUndo,
        UndoThisMove,
        RevertFailures,
        Retry,
        FinishCurrentResultBeforeRetry,
        RetryRevertFailures,
        CopySucceeded,
        MoveSucceeded,
        TrashSucceeded,
        TrashFailures,
        CombinedOutcome,
        MultipleDirectories,
        IgnoredFilesOutcome,
        IgnoredDirectoriesOutcome,
        IgnoredCountJoiner,
        FilesCountFragment,
        UndoThisIgnore,
        IgnoreRevertFailed,
        DismissIgnoreOutcomeHelp,
        Exported,
        ExportedToDestination,
        RevealInFinder,
        Close,
        OpeningSpace,
        TrashStopped,
        ExportStopped,
        ExportFailures,
    };
    using Context = KitTextContext;

    /// The keys in declaration order.
    static const QList<Key> &allKeys();
    /// The Chinese source text of a key: its lookup key.
    static const char *sourceText(Key key);
    /// Whether the catalogs hold plural forms for the key (texts with a count).
    static bool hasPluralForms(Key key);

    /// The key's text in the context, without arguments.
    static QString text(Key key, const Context &context = Context::current());
    /// The key's text with one count filled in (its plural form chosen by the count).
    static QString format(Key key, qint64 count, const Context &context = Context::current());

    /// The message of the ignore receipt: the files alone when no folder was ignored (also for 0 files), the folders
    /// alone when no file was, otherwise "folders · files".
    static QString ignoreOutcome(qint64 directories, qint64 files, const Context &context = Context::current());
    /// The folder that exported files went to, by the names of their parent folders: that name when there is one
    /// (folders of the same name in different places count once), the folder count for more, empty for none.
    static QString destinationLabel(const QStringList &destinationPaths, const Context &context = Context::current());
};

} // namespace zelvo
