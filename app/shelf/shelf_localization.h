#pragma once

#include "app/shelf/shelf_external_drop_policy.h"
#include "kit/vocabulary/kit_text_context.h"

#include <QList>
#include <QString>

namespace zelvo {

/// The texts of the shelf panel, looked up with the Chinese text as the key in the core catalogs for the current
/// interface language, then filled with their arguments.
class ShelfLocalization final
{
public:
    ShelfLocalization() = delete;

    enum class Key {
        IngestPlacingRejection,
        ImportFailedRejection,
        GroupMemberCount,
        GroupAccessibilityLabel,
        PutBack,
        PutBackArchived,
        PutBackApplying,
        PutBackUnavailable,
    };
    using Context = KitTextContext;

    static const QList<Key> &allKeys();
    /// The Chinese source text of a key: its lookup key and the text shown when a catalog lacks it.
    static const char *sourceText(Key key);

    /// The refusal notice of a drop and its accessibility announcement.
    static QString dropRejectionMessage(ShelfExternalDropPolicy::Rejection rejection,
                                        const Context &context = Context::current());
    /// "%lld 项": the member count on a group header row.
    static QString groupMemberCount(qint64 count, const Context &context = Context::current());
    /// The accessibility label of a group header row.
    static QString groupAccessibilityLabel(const QString &name, qint64 count,
                                           const Context &context = Context::current());
    /// The put-back menu entry while put back is offered, and its two disabled forms.
    static QString putBack(const QString &destinationName, const Context &context = Context::current());
    static QString putBackArchived(const QString &destinationName, const Context &context = Context::current());
    static QString putBackApplying(const QString &destinationName, const Context &context = Context::current());
    /// Announced when a put back is refused.
    static QString putBackUnavailable(const Context &context = Context::current());
};

} // namespace zelvo
