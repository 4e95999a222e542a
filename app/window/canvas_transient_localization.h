#pragma once

#include "kit/vocabulary/kit_text_context.h"

#include <QList>
#include <QString>

namespace zelvo {

/// Texts of the states shown over or instead of the canvas: the empty-canvas and folder-access prompts, the compare
/// header, the placeholder of a missing or trashed file's preview and the preview's close hint.
class CanvasTransientLocalization final
{
public:
    CanvasTransientLocalization() = delete;

    enum class Key {
        StartOrganizing,
        CanvasIsEmpty,
        FolderAccessRequired,
        ChooseSourceExplanation,
        EmptyCanvasExplanation,
        PermissionExplanation,
        ChooseSource,
        OpenSystemSettings,
        CompareTitle,
        CompareCloseHelp,
        PreviewCloseHelp,
        Missing,
        Deleted,
        MissingPreviewDetail,
        DeletedPreviewDetail,
    };
    using Context = KitTextContext;

    static const QList<Key> &allKeys();
    static const char *sourceText(Key key);
    static bool hasPluralForms(Key key);

    static QString text(Key key, const Context &context = Context::current());
    /// "并排对比 %lld 项" with the number of files compared.
    static QString compareTitle(qint64 count, const Context &context = Context::current());
};

} // namespace zelvo
