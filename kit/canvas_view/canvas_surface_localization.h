#pragma once

#include <QString>

namespace zelvo {

/// The two texts drawn on the canvas itself rather than in a view.
namespace CanvasSurfaceLocalization {

/// A group chip's destination: "→ " and the name alone without pending moves (a count below 1), else
/// "→ %@ · %lld 待移动" filled with the name and the count.
QString destination(const QString &name, qint64 pendingCount);
/// "未分组 · %lld": the label under the loose cards.
QString ungroupedCount(qint64 count);

} // namespace CanvasSurfaceLocalization

} // namespace zelvo
