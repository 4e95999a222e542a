/*
 * Fills marked text templates with names and counts for labels on the canvas.
 */
#include "kit/canvas_view/canvas_surface_localization.h"

#include "kit/vocabulary/kit_localization.h"

#include <QCoreApplication>

namespace zelvo::CanvasSurfaceLocalization {

QString destination(const QString &name, qint64 pendingCount)
{
    if (pendingCount < 1)
        return QStringLiteral("→ ") + name;
    // The macro only marks the literal for extraction, so format receives it unchanged.
    return KitLocalization::format(QT_TRANSLATE_NOOP("Kit", "→ %@ · %lld 待移动"), {name, pendingCount});
}

QString ungroupedCount(qint64 count)
{
    // showGhostLabel passes at least 1, as it hides the label at zero.
    return KitLocalization::format(QT_TRANSLATE_NOOP("Kit", "未分组 · %lld"), {count});
}

} // namespace zelvo::CanvasSurfaceLocalization
