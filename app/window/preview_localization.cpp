/*
 * Keeps one table that ties each preview text key to its Chinese source text and answers the
 * lookups from it. The key list and the source texts are read straight from the table; a
 * translated text first fetches the source text and then asks the given context for it.
 */
#include "app/window/preview_localization.h"

#include "kit/vocabulary/kit_text_table.h"

#include <array>

namespace zelvo {
namespace {

using PreviewKey = PreviewLocalization::Key;
using PreviewEntry = KitTextEntry<PreviewKey>;

// The source texts are the lookup keys; lupdate collects them from here.
constexpr std::array previewTextTable{
    PreviewEntry{PreviewKey::DocumentUnavailable, QT_TRANSLATE_NOOP("Kit", "无法预览此文档"), false},
    PreviewEntry{PreviewKey::ZoomOut, QT_TRANSLATE_NOOP("Kit", "缩小预览"), false},
    PreviewEntry{PreviewKey::Zoom, QT_TRANSLATE_NOOP("Kit", "预览缩放"), false},
    PreviewEntry{PreviewKey::ZoomIn, QT_TRANSLATE_NOOP("Kit", "放大预览"), false},
    PreviewEntry{PreviewKey::FitWidth, QT_TRANSLATE_NOOP("Kit", "适合宽度"), false},
    PreviewEntry{PreviewKey::FitPage, QT_TRANSLATE_NOOP("Kit", "适合整页"), false},
    PreviewEntry{PreviewKey::ActualSize, QT_TRANSLATE_NOOP("Kit", "实际大小"), false},
    PreviewEntry{PreviewKey::BackToFileList, QT_TRANSLATE_NOOP("Kit", "返回文件列表"), false},
    PreviewEntry{PreviewKey::PreviousFile, QT_TRANSLATE_NOOP("Kit", "上一个文件"), false},
    PreviewEntry{PreviewKey::NextFile, QT_TRANSLATE_NOOP("Kit", "下一个文件"), false},
};
// The rows have to follow the order of the enum; one out of place stops the build here.
static_assert(followsDeclarationOrder(previewTextTable));

} // namespace

const QList<PreviewKey> &PreviewLocalization::allKeys()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // returned reference.
    static const QList<PreviewKey> keys = kitTextKeys(previewTextTable);
    return keys;
}

const char *PreviewLocalization::sourceText(Key key)
{
    return kitTextEntry(previewTextTable, key).source;
}

QString PreviewLocalization::text(Key key, const Context &context)
{
    return context.text(sourceText(key));
}

} // namespace zelvo
