#pragma once

#include "kit/vocabulary/kit_text_context.h"

#include <QString>

namespace zelvo {

/// The texts of the identity island and the rail of spaces that the space presentation table does not hold. The
/// Chinese text is the lookup key in the core catalogs.
class RailLocalization final
{
public:
    RailLocalization() = delete;

    enum class Key {
        newSpaceEntry,      ///< "新建空间…"
        archivedSpaces,     ///< "已归档空间…"
        reorderFailed,      ///< "无法保存空间顺序，请重试。"
        closeWindow,        ///< "关闭"
        minimizeWindow,     ///< "最小化"
        zoomWindow,         ///< "缩放"
    };

    static const char *sourceText(Key key);
    static QString text(Key key, const KitTextContext &context = KitTextContext::current());
    static QList<const char *> sourceTexts();
};

} // namespace zelvo
