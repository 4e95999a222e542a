#pragma once

#include "kit/vocabulary/kit_text_context.h"

#include <QList>
#include <QString>

namespace zelvo {

/// Texts of the group, rename and trash prompts, of the space-removal prompts and of the dock's open confirmation.
/// Each source text is its own lookup key; the punctuation belongs to the text (some titles end in a full-width
/// question mark, others in an ASCII one).
class DialogLocalization final
{
public:
    DialogLocalization() = delete;
    using Context = KitTextContext;

    /// Every source text of this table, for the catalog checks.
    static QList<const char *> sourceTexts();
    /// Whether the catalogs hold plural forms for the source text.
    static bool hasPluralForms(const char *sourceText);

    struct WorkspaceRemoval
    {
        static QString title(const QString &name, const Context &context = Context::current());
        static QString cardsMessage(qint64 count, const Context &context = Context::current());
        static QString sharedFilesMessage(qint64 count, const Context &context = Context::current());
        /// "移除未完成——本次操作未作任何更改。", each part looked up on its own.
        static QString failureInline(const Context &context = Context::current());
    };

    struct Trash
    {
        static QString title(qint64 count, const Context &context = Context::current());
        /// The short text without a number when no other space shows the files.
        static QString message(qint64 otherSpaceCardCount, const Context &context = Context::current());
        static QString confirm(const Context &context = Context::current());
    };

    struct Group
    {
        static QString dissolveTitle(const QString &name, const Context &context = Context::current());
        static QString dissolveMessage(const Context &context = Context::current());
        static QString dissolveConfirm(const Context &context = Context::current());
        static QString removeTitle(const QString &name, qint64 memberCount, const Context &context = Context::current());
        static QString removeMessage(qint64 memberCount, const Context &context = Context::current());
        static QString removeConfirm(const Context &context = Context::current());
        static QString renameTitle(const Context &context = Context::current());
        static QString nameField(const Context &context = Context::current());
        /// What a group that cannot be found is called.
        static QString fallbackName(const Context &context = Context::current());
    };

    struct AppDockOpen
    {
        static QString title(const QString &applicationName, qint64 fileCount,
                             const Context &context = Context::current());
        static QString confirm(qint64 fileCount, const Context &context = Context::current());
        static QString message(const QString &applicationName, const Context &context = Context::current());
    };

    static QString cancel(const Context &context = Context::current());
    static QString ok(const Context &context = Context::current());
};

} // namespace zelvo
