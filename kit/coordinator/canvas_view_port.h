#pragma once

#include "kit/coordinator/card_layer_ref.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace zelvo {

struct CanvasSnapshot;

/// The operations of the canvas view that the coordinator calls. The canvas view implements it; the coordinator
/// holds the attached view weakly and never reaches into it otherwise.
class CanvasViewPort : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    /// Draws the snapshot: cards with pending moves marked, `invalidatedRefIds` redrawn, prepared layers adopted.
    virtual void apply(const CanvasSnapshot &snapshot, const QSet<QString> &pendingCardIds,
                       const QSet<QString> &invalidatedRefIds, bool animate,
                       const PreparedCardLayers &preparedCardLayers) = 0;
    /// Highlights the selected association edge, or none.
    virtual void setAssociationSelection(const std::optional<QString> &associationId) = 0;
    virtual void setPreferredCalendarPanelGroupId(const std::optional<QString> &groupId) = 0;
};

} // namespace zelvo
