#pragma once

#include "kit/vocabulary/kit_text_context.h"

#include <QList>
#include <QString>

namespace zelvo {

/// The fixed texts of the shelf panel's views: its title, its empty hint and the rows' menu entries, tool tips and
/// accessibility actions. Looked up with the Chinese text as the key in the core catalogs, under the current
/// interface language.
class ShelfViewLocalization final
{
public:
    ShelfViewLocalization() = delete;

    enum class Key {
        PanelTitle,
        EmptyHint,
        RevealInFileManager,
        RemoveFromShelf,
        RemoveGroupFromShelf,
        DragToFileManagerHint,
        DragGroupToCanvasHint,
    };
    using Context = KitTextContext;

    static const QList<Key> &allKeys();
    /// The Chinese source text of a key.
    static const char *sourceText(Key key);
    static QString text(Key key, const Context &context = Context::current());
};

} // namespace zelvo
