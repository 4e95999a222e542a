/*
 * Keeps the Chinese source text of each key in one compile-time table and translates on demand. A
 * key selects its table entry, and the entry's source text goes to the context, which supplies the
 * text to show. No translated text is stored here, so a lookup depends only on the key and the
 * context passed in.
 */
#include "app/shelf/shelf_view_localization.h"

#include "kit/vocabulary/kit_text_table.h"

#include <array>

namespace zelvo {

namespace {

using ShelfViewTextKey = ShelfViewLocalization::Key;
using ShelfViewTextEntry = KitTextEntry<ShelfViewTextKey>;

// QT_TRANSLATE_NOOP only marks a literal for extraction and leaves it unchanged, so the table
// holds untranslated text.
constexpr std::array shelfViewTextTable{
    ShelfViewTextEntry{ShelfViewTextKey::PanelTitle, QT_TRANSLATE_NOOP("Kit", "暂存架"), false},
    ShelfViewTextEntry{ShelfViewTextKey::EmptyHint, QT_TRANSLATE_NOOP("Kit", "把文件拖到这里"), false},
    ShelfViewTextEntry{ShelfViewTextKey::RevealInFileManager, QT_TRANSLATE_NOOP("Kit", "在 Finder 中显示"), false},
    ShelfViewTextEntry{ShelfViewTextKey::RemoveFromShelf, QT_TRANSLATE_NOOP("Kit", "移出暂存架"), false},
    ShelfViewTextEntry{ShelfViewTextKey::RemoveGroupFromShelf, QT_TRANSLATE_NOOP("Kit", "整组移出暂存架"), false},
    ShelfViewTextEntry{ShelfViewTextKey::DragToFileManagerHint, QT_TRANSLATE_NOOP("Kit", "拖到 Finder"), false},
    ShelfViewTextEntry{ShelfViewTextKey::DragGroupToCanvasHint, QT_TRANSLATE_NOOP("Kit", "拖回画布恢复成组"), false},
};
static_assert(followsDeclarationOrder(shelfViewTextTable));

} // namespace

const QList<ShelfViewTextKey> &ShelfViewLocalization::allKeys()
{
    static const QList<ShelfViewTextKey> keys = kitTextKeys(shelfViewTextTable);
    return keys;
}

const char *ShelfViewLocalization::sourceText(Key key)
{
    return kitTextEntry(shelfViewTextTable, key).source;
}

QString ShelfViewLocalization::text(Key key, const Context &context)
{
    return context.text(sourceText(key));
}

} // namespace zelvo
