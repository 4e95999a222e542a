#pragma once

#include "kit/store/session_store.h"
#include "kit/vocabulary/kit_text_context.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace zelvo {

/// The texts of the archived-spaces sheet and of a space's removal confirmation.
class ArchivedSpacesSheetTexts final
{
public:
    ArchivedSpacesSheetTexts() = delete;
    using Context = KitTextContext;

    enum class Key {
        Title,
        Close,
        UndoFailed,
        ReactivateFailed,
        NoArchivedSpaces,
        NoArchivedSpacesDetail,
        UndoApply,
        UndoApplyHelp,
        Reactivate,
        ReactivateHelp,
        Remove,
        RemoveHelp,
        RemoveConfirm,
        Cancel,
    };

    static QString text(Key key, const Context &context = Context::current());
    /// "归档于 %@" with the date formatted from the template "MMMd jm" in the context's locale and the local time
    /// zone.
    static QString archivedAt(const QDateTime &at, const Context &context = Context::current());
    /// Every source text of this table, for the catalog checks.
    static QList<const char *> sourceTexts();
};

/// The message of a space's removal confirmation, one line per fact: what is deleted (the card count when there are
/// cards), the files shared with other spaces, applied moves that can no longer be undone, and that removal is final.
struct WorkspaceRemovalPrompt
{
    static QString message(const std::optional<SessionStore::DeletionImpact> &impact, bool canUndo,
                           const KitTextContext &context = KitTextContext::current());
};

} // namespace zelvo
