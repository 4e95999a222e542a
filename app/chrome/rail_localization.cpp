/*
 * Maps each key to its Chinese source text and looks that text up in the given context.
 * QT_TRANSLATE_NOOP only marks the literals for extraction; the translation happens in text(), at
 * each call.
 */
#include "app/chrome/rail_localization.h"

#include <QCoreApplication>

namespace zelvo {

const char *RailLocalization::sourceText(Key key)
{
    switch (key) {
    case Key::newSpaceEntry:
        return QT_TRANSLATE_NOOP("Kit", "新建空间…");
    case Key::archivedSpaces:
        return QT_TRANSLATE_NOOP("Kit", "已归档空间…");
    case Key::reorderFailed:
        return QT_TRANSLATE_NOOP("Kit", "无法保存空间顺序，请重试。");
    case Key::closeWindow:
        return QT_TRANSLATE_NOOP("Kit", "关闭");
    case Key::minimizeWindow:
        return QT_TRANSLATE_NOOP("Kit", "最小化");
    case Key::zoomWindow:
        return QT_TRANSLATE_NOOP("Kit", "缩放");
    }
    // A new key needs its own case above, as reaching this point is undefined behaviour.
    Q_UNREACHABLE();
}

QString RailLocalization::text(Key key, const KitTextContext &context)
{
    return context.text(sourceText(key));
}

// Listed by hand, so a new key has to be added here as well.
QList<const char *> RailLocalization::sourceTexts()
{
    return {sourceText(Key::newSpaceEntry), sourceText(Key::archivedSpaces), sourceText(Key::reorderFailed),
            sourceText(Key::closeWindow),   sourceText(Key::minimizeWindow), sourceText(Key::zoomWindow)};
}

} // namespace zelvo
