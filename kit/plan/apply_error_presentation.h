#pragma once

#include <QLocale>
#include <QString>

#include <functional>

namespace zelvo {

/// The fixed vocabulary of texts that the apply engine stores in a plan item's "error" column, and their translation
/// into the message shown to the user. Texts outside the vocabulary (a platform's error description) are shown
/// unchanged.
class ApplyErrorPresentation
{
public:
    ApplyErrorPresentation() = delete;

    enum class Key {
        RecoveredInTrash,
        SourceInTrash,
        SourceMissing,
        TrashFailed,
        RecoveredAtDestination,
        MissingTrashHandle,
        TargetChanged,
        OverwriteTrashFailed,
        TargetOccupied,
        RecoveredAtOriginal,
        RevertMissingTrashHandle,
        RevertFailed,
        PrecedingFailure,
        UnknownReason,
        OverwrittenTargetRestored,
        OverwrittenTargetInTrash,
        /// The file at the source is no longer the one the plan was made for (device, inode, size or time differ).
        SourceChanged,
        /// A revert found another file where the plan had put its file, and left both alone.
        RevertTargetChanged,
    };

    struct Context
    {
        QLocale locale;
        std::function<QString(Key)> localized;

        /// The interface language's locale ("zh-Hans" when none is known) and the built-in message lookup.
        static Context current();
    };

    /// What the engine stores for a key without a detail (for the prefix keys: the prefix alone; for the two note
    /// keys: the note's fixed opening).
    static QString storedText(Key key);
    /// What the engine stores for a key that carries a detail: `TrashFailed`, `OverwriteTrashFailed`, `RevertFailed`
    /// and `OverwrittenTargetInTrash` (the detail is the platform's description or the file name); any other key
    /// gives `storedText(key)`.
    static QString storedText(Key key, const QString &detail);

    static QString localized(const QString &stored);
    static QString localized(const QString &stored, const Context &context);
};

} // namespace zelvo
