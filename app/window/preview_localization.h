#pragma once

#include "kit/vocabulary/kit_text_context.h"

#include <QList>
#include <QString>

namespace zelvo {

/// Texts of the file preview views: the failure notice of a document, the PDF zoom toolbar, the preview island's
/// way back to a calendar's file list and the quick preview panel's steps. The Chinese source text of each key is its lookup key in the catalogs.
class PreviewLocalization final
{
public:
    PreviewLocalization() = delete;

    enum class Key {
        DocumentUnavailable,
        ZoomOut,
        Zoom,
        ZoomIn,
        FitWidth,
        FitPage,
        ActualSize,
        BackToFileList,
        PreviousFile,
        NextFile,
    };
    using Context = KitTextContext;

    static const QList<Key> &allKeys();
    static const char *sourceText(Key key);
    static QString text(Key key, const Context &context = Context::current());
};

} // namespace zelvo
