/*
 * Looks up the shelf panel's texts in one compile-time table and hands them out in the language of
 * the caller's context. The static functions of ShelfLocalization each pick a key and pass their
 * arguments to shelfText, which either translates the entry's source text directly or has it
 * formatted with the arguments. The key, the table and the arguments belong together: a new text
 * needs a Key value, an entry at the matching place and arguments that fit its placeholders in
 * number, type and order.
 */
#include "app/shelf/shelf_localization.h"

#include "kit/vocabulary/kit_text_table.h"

#include <array>

namespace zelvo {

namespace {

using ShelfTextKey = ShelfLocalization::Key;
using ShelfTextEntry = KitTextEntry<ShelfTextKey>;

// The source texts are the lookup keys; lupdate collects them from here into the core catalogs.
constexpr std::array shelfTextTable{
    ShelfTextEntry{ShelfTextKey::IngestPlacingRejection, QT_TRANSLATE_NOOP("Kit", "正在放到画布…"), false},
    ShelfTextEntry{ShelfTextKey::ImportFailedRejection,
                   QT_TRANSLATE_NOOP("Kit", "无法接收此项目，请先保存到 Finder 后重试"), false},
    ShelfTextEntry{ShelfTextKey::GroupMemberCount, QT_TRANSLATE_NOOP("Kit", "%lld 项"), false},
    ShelfTextEntry{ShelfTextKey::GroupAccessibilityLabel, QT_TRANSLATE_NOOP("Kit", "组“%1$@”，%2$lld 项"), false},
    ShelfTextEntry{ShelfTextKey::PutBack, QT_TRANSLATE_NOOP("Kit", "放回“%@”"), false},
    ShelfTextEntry{ShelfTextKey::PutBackArchived, QT_TRANSLATE_NOOP("Kit", "放回“%@”（已归档）"), false},
    ShelfTextEntry{ShelfTextKey::PutBackApplying, QT_TRANSLATE_NOOP("Kit", "放回“%@”（整理中）"), false},
    ShelfTextEntry{ShelfTextKey::PutBackUnavailable, QT_TRANSLATE_NOOP("Kit", "现在无法放回"), false},
};
// Checked while compiling, so a table that does not follow the order of the keys stops the build
// instead of mixing up texts at run time.
static_assert(followsDeclarationOrder(shelfTextTable));

QString shelfText(ShelfTextKey key, const QList<KitTextArgument> &arguments, const KitTextContext &context)
{
    // A text without arguments skips formatting and is returned as the catalog has it.
    if (arguments.isEmpty())
        return context.text(kitTextEntry(shelfTextTable, key).source);
    return formatKitText(shelfTextTable, context, key, arguments);
}

} // namespace

const QList<ShelfTextKey> &ShelfLocalization::allKeys()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QList<ShelfTextKey> keys = kitTextKeys(shelfTextTable);
    return keys;
}

const char *ShelfLocalization::sourceText(Key key)
{
    return kitTextEntry(shelfTextTable, key).source;
}

QString ShelfLocalization::dropRejectionMessage(ShelfExternalDropPolicy::Rejection rejection, const Context &context)
{
    switch (rejection) {
    // There is no default case, so the compiler can warn when a new rejection has no text here.
    case ShelfExternalDropPolicy::Rejection::IngestPlacing:
        return shelfText(Key::IngestPlacingRejection, {}, context);
    case ShelfExternalDropPolicy::Rejection::ImportFailed:
        return shelfText(Key::ImportFailedRejection, {}, context);
    }
    Q_UNREACHABLE();
    return {};
}

QString ShelfLocalization::groupMemberCount(qint64 count, const Context &context)
{
    return shelfText(Key::GroupMemberCount, {count}, context);
}

QString ShelfLocalization::groupAccessibilityLabel(const QString &name, qint64 count, const Context &context)
{
    // The order matters: the name fills %1$@ and the count %2$lld, and a translation may swap the
    // two by number.
    return shelfText(Key::GroupAccessibilityLabel, {name, count}, context);
}

QString ShelfLocalization::putBack(const QString &destinationName, const Context &context)
{
    return shelfText(Key::PutBack, {destinationName}, context);
}

QString ShelfLocalization::putBackArchived(const QString &destinationName, const Context &context)
{
    return shelfText(Key::PutBackArchived, {destinationName}, context);
}

QString ShelfLocalization::putBackApplying(const QString &destinationName, const Context &context)
{
    return shelfText(Key::PutBackApplying, {destinationName}, context);
}

QString ShelfLocalization::putBackUnavailable(const Context &context)
{
    return shelfText(Key::PutBackUnavailable, {}, context);
}

} // namespace zelvo
