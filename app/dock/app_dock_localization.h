#pragma once

#include "kit/vocabulary/kit_text_argument.h"
#include "kit/vocabulary/kit_text_context.h"

#include <QList>
#include <QString>

namespace zelvo {

/// The texts of the tool dock: its row, the item and overflow menus, the per-application file lists, the drop
/// placeholder and label, and the confirmation before many files are opened with one application. Each key stands
/// for one Chinese source text, the lookup key in the core catalogs and the text shown when no catalog has it.
/// Placeholders ("%@" a text, "%lld" a count, "%1$@" and "%2$lld" positional) are filled under the context's locale.
class AppDockLocalization final
{
public:
    AppDockLocalization() = delete;

    enum class Key {
        toolDock,
        pinToToolDock,
        removeFromToolDock,
        unavailableApplication,
        applicationHelp,
        applicationHelpWithoutFiles,
        moreApplications,
        activateApplication,
        pinApplication,
        finderPinHelp,
        archivedModificationHelp,
        bulkOpenTitle,
        bulkOpenAction,
        bulkOpenMessage,
        dropOpenLabel,
        emptyStatePinDropHint,
        openableFilesSection,
        openAllFiles,
        noOpenableFiles,
    };
    using Context = KitTextContext;

    /// The keys in declaration order.
    static const QList<Key> &allKeys();
    /// The key's name as written in code ("toolDock"): for dumps of the table.
    static QString keyName(Key key);
    /// The Chinese source text of a key: its lookup key.
    static const char *sourceText(Key key);

    /// The text of a key as the context looks it up, placeholders left as they are.
    static QString text(Key key, const Context &context = Context::current());
    /// The text of a key with its placeholders filled; a key with a count takes the plural form of `count` when one
    /// is given.
    static QString format(Key key, const QList<KitTextArgument> &arguments, std::optional<qint64> count = std::nullopt,
                          const Context &context = Context::current());
};

} // namespace zelvo
